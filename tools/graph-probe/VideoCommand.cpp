/*
 * Writes the decoded video as bare I420 pictures, one after another. The pin that feeds a renderer
 * with a picture type is given a sink instead, and each sample presented in the requested span is
 * converted and appended to the file.
 */
#include "Commands.h"
#include "Probe.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

using ffmpeg::PictureFormat;

namespace {

bool IsPicture(const CMediaType& type)
{
    return PictureFormat::Of(type).has_value();
}

class I420Writer {
public:
    explicit I420Writer(const QString& path) : m_file(path) {}

    HRESULT Write(IMediaSample& sample, const CMediaType& type)
    {
        // Read anew for each sample, so a change of format or size is followed. There is a value
        // to dereference because the sink accepts only types that pass IsPicture.
        const PictureFormat format = *PictureFormat::Of(type);
        if (sample.Data().size() < format.ByteCount())
            return VFW_E_BUFFER_OVERFLOW;
        const PictureFormat packed{MEDIASUBTYPE_I420, format.size, format.size};
        m_picture.resize(packed.ByteCount() + IMediaSample::kAlignment);
        RETURN_IF_FAILED(m_converter.Convert(format.ViewOf(sample.Data()), packed.ViewOf(m_picture)));
        // The buffer is kAlignment bytes longer than the picture, so only the picture's own bytes
        // are written.
        return m_file.Write(ByteSpan(m_picture).first(packed.ByteCount()));
    }

private:
    OutputFile m_file;
    ffmpeg::PictureConverter m_converter;
    Bytes m_picture;
};

} // namespace

void WriteVideo(const Request& request)
{
    Probe probe(request.file);
    const ComPtr<IPin> output = probe.RenderedOutput(IsPicture);
    if (!output)
        throw ProbeError("no video stream could be decoded");
    I420Writer writer(request.output);
    probe.Attach(*output, MakeCom<CProbeSink>(IsPicture, CProbeSink::Samples::Presented,
                                              std::bind_front(&I420Writer::Write, &writer)));
    probe.Play(request.seek, request.duration);
}
