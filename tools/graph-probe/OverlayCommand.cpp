// The first frame of the effect overlay's source, with the kind of picture and the windows it reports.

#include "Commands.h"
#include "Probe.h"
#include "ProbeSink.h"

#include "content/ProductContext.h"
#include "filters/product/sources/GraphEffectSourceFilter.h"
#include "platform/graph/FilterGraph.h"

#include <QFile>

#include <mutex>

namespace {

// Bounds the wait for a source that runs but never sends a picture.
constexpr auto kFirstFrameWait = std::chrono::seconds(20);

// Handed from the thread that delivers samples to the one that waits in `WriteOverlay`. The event
// is reset by hand only, so it stays set once the frame is there, even if that happens before the
// wait begins.
struct FirstFrame {
    std::mutex mutex;
    Bytes rows; ///< Top-down.
    QSize size;
    CAMEvent arrived{CAMEvent::Reset::Manual};
};

// Copies the first sample top row first and signals its arrival; later samples are accepted and
// dropped.
HRESULT KeepFirst(FirstFrame& first, IMediaSample& sample, const CMediaType& type)
{
    const std::lock_guard lock(first.mutex);
    // Filled rows also serve as the mark that the first frame has been taken.
    if (!first.rows.empty())
        return S_OK;
    const BITMAPINFOHEADER& bitmap = type.Format<VIDEOINFOHEADER>()->bmiHeader;
    const int height = std::abs(bitmap.biHeight);
    // Four bytes for each pixel, so a width of 320 gives rows of 1280 bytes.
    const size_t pitch = size_t(bitmap.biWidth) * 4;
    const MutableByteSpan data = sample.Data();
    if (data.size() < pitch * size_t(height))
        return E_FAIL;
    first.size = QSize(bitmap.biWidth, height);
    first.rows.resize(pitch * size_t(height));
    for (int y = 0; y < height; ++y) {
        // A positive height means that the bottom row is stored first: with 240 rows, row 0 comes
        // from row 239. A negative height is already top-down.
        const int from = bitmap.biHeight > 0 ? height - 1 - y : y;
        std::memcpy(first.rows.data() + size_t(y) * pitch, data.data() + size_t(from) * pitch, pitch);
    }
    // Set last, when both size and rows are complete.
    first.arrived.Set();
    return S_OK;
}

} // namespace

void WriteOverlay(const Request& request)
{
    CProductContext context;
    const SourceRecord record = MakeSourceRecord(SourceKind::PackageImage, request.file);
    const auto source = MakeCom<CGraphEffectSourceFilter>();
    if (Failed(source->SetSourceParam(record)))
        throw ProbeError("the overlay source refused " + request.file);

    // Declared before the graph and the sink, whose callback refers to it, so that it outlives
    // them.
    FirstFrame first;
    const auto graph = MakeCom<CFilterGraph>();
    const auto sink = MakeCom<CProbeSink>(
        [](const CMediaType& type) { return type.majortype == MEDIATYPE_Video; }, CProbeSink::Samples::WithPreroll,
        [&first](IMediaSample& sample, const CMediaType& type) { return KeepFirst(first, sample, type); });
    graph->AddFilter(*source, "SourceEffectFilter");
    graph->AddFilter(*sink, "Sink");
    if (Failed(graph->ConnectDirect(source->OutputPin(), *sink->EnumPins().front(), nullptr)))
        throw ProbeError("the overlay source connects to nothing");
    ComQuery<IMediaControl>(graph)->Run();
    const bool arrived = first.arrived.Wait(kFirstFrameWait);
    // Stops the graph whether or not a frame came. The fields of `first` are read below without
    // the lock, after delivery has ended.
    ComQuery<IMediaControl>(graph)->Stop();
    if (!arrived)
        throw ProbeError("the overlay source sent no frame");

    QFile out(request.output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(first.rows.data()), qint64(first.rows.size())) !=
            qint64(first.rows.size()))
        throw ProbeError("cannot write " + request.output);
    std::printf("%dx%d\n", first.size.width(), first.size.height());
    // The kind is read after the run, from the same record that the source was given. For each
    // window, top and bottom change places: in a frame of 100 rows, a top of 10 and a bottom of 29
    // print as 70 and 89.
    std::printf("kind %d\n", int(record->nKind.load()));
    // The source counts rows from the bottom; the frame written has the top row first.
    for (const RECT& hole : record->holeRects.Get())
        std::printf("hole %d %d %d %d\n", hole.left, first.size.height() - 1 - hole.bottom, hole.right,
                    first.size.height() - 1 - hole.top);
}
