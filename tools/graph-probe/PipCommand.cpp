/*
 * Runs a film's decoded video through the picture-in-picture filter and writes the first frames
 * that come out. `WritePip` takes the video output away from its renderer and builds a chain
 * behind it: colour converter, filter, sink. `TopDownWriter` receives the sink's samples, prints
 * the frame size once and writes the rows. The chain has to be complete before `Play`, which
 * removes filters that feed no attached sink.
 */
#include "Commands.h"
#include "Probe.h"
#include "content/GraphWiring.h"
#include "content/VCamConfig.h"
#include "filters/product/pip/PipTransformFilter.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/ffmpeg/PictureFormat.h"
#include "util/MediaTypes.h"

#include <cstdio>

namespace {

bool IsPicture(const CMediaType& type)
{
    return ffmpeg::PictureFormat::Of(type).has_value();
}

// The writer counts 4 bytes for each pixel, so the sink takes only this format.
bool IsArgb(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_ARGB32;
}

/// Writes the first `count` frames the right way up.
class TopDownWriter {
public:
    TopDownWriter(const QString& path, int count) : m_file(path), m_left(count) {}

    HRESULT Write(IMediaSample& sample, const CMediaType& type)
    {
        const auto bitmap = GetVideoBitmapHeader(type);
        if (!bitmap)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Once the count is used up, frames are accepted but not written, and playback goes on to
        // its usual end.
        if (m_left == 0)
            return S_OK;
        --m_left;
        const BITMAPINFOHEADER& header = *bitmap;
        const size_t rowBytes = size_t(header.biWidth) * 4;
        const int rows = std::abs(header.biHeight);
        const ByteSpan data = sample.Data();
        // Checked before anything is printed or written, so a short sample leaves no partial
        // frame.
        if (data.size() < rowBytes * size_t(rows))
            return VFW_E_BUFFER_OVERFLOW;
        if (!m_sizePrinted) {
            std::printf("%dx%d\n", header.biWidth, rows);
            std::fflush(stdout);
            m_sizePrinted = true;
        }
        for (int row = 0; row < rows; ++row) {
            // A positive height stores the bottom row first: with 480 rows, output row 0 is stored
            // row 479. With a negative height the rows are in order already.
            const int stored = header.biHeight < 0 ? row : rows - 1 - row;
            RETURN_IF_FAILED(m_file.Write(data.subspan(size_t(stored) * rowBytes, rowBytes)));
        }
        return S_OK;
    }

private:
    OutputFile m_file;
    int m_left;
    bool m_sizePrinted = false;
};

} // namespace

void WritePip(const Request& request)
{
    Probe probe(request.file);
    const ComPtr<IPin> output = probe.RenderedOutput(IsPicture);
    if (!output)
        throw ProbeError("no video stream could be decoded");
    const auto graph = ComQuery<IGraphBuilder>(output->Filter().Graph());

    // Static, so it outlives the filter made with it. The initialiser runs only once, hence the
    // separate assignment for each call.
    static std::atomic<int> removal = 0;
    removal = request.removeBackground ? -1 : 0;
    const auto filter = MakeCom<CPIPTransformFilter>(removal, VCamConfig::Load().frameRate);
    const auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = SourceKind::PictureInPicture;
    const auto settings = std::make_shared<PipSettings>();
    settings->SetMaskPath(request.maskFile);
    // The mask goes to the filter through the record, before any of its pins is connected.
    record->pKindData = settings;
    filter->SetSourceParam(record);

    const auto converter = CreateFilter(CLSID_Colour);
    Check(converter.Code(), "no colour converter");
    // The output can have only one connection, so its renderer is cut off before the converter
    // takes its place.
    graph->Disconnect(*output);
    Check(graph->AddFilter(**converter, "Colour Space Converter"), "cannot add the colour converter");
    Check(graph->AddFilter(*filter, CPIPTransformFilter::kName), "cannot add the filter");
    Check(graph->ConnectDirect(*output, *(*converter)->EnumPins().front(), nullptr), "cannot convert the video");
    // In both filters pin 0 is used as the input and pin 1 as the output.
    Check(graph->ConnectDirect(*(*converter)->EnumPins()[1], *filter->EnumPins()[0], nullptr),
          "cannot connect the filter");
    // Done after the connections above and before the first picture arrives.
    if (request.removeBackground)
        filter->ResetBackground();

    TopDownWriter writer(request.output, request.frames);
    const ComPtr<IPin> filterOutput = filter->EnumPins()[1];
    probe.Attach(*filterOutput, MakeCom<CProbeSink>(IsArgb, CProbeSink::Samples::WithPreroll,
                                                    std::bind_front(&TopDownWriter::Write, &writer)));
    probe.Play(request.seek, request.duration);
}
