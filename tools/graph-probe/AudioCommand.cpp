/*
 * Plays the first decoded PCM stream of a file into a WAV file. `WriteAudio` finds the output that
 * feeds a renderer with PCM, puts a sink there in the renderer's place, and `WaveWriter::Write`
 * then receives each sample during `Play`. The header is written twice: before the first sample,
 * to take up its room, and after playback, when the size of the data is known.
 */
#include "Commands.h"
#include "Probe.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/base/ByteWriter.h"
#include "platform/graph/ClassIds.h"

namespace {

bool IsPcm(const CMediaType& type)
{
    return PcmFormat::Of(type).has_value();
}

Bytes WaveHeader(ByteSpan format, size_t dataSize)
{
    // Counts what follows the size field besides format and data: "WAVE" (4), the "fmt " tag and
    // size (8), the "data" tag and size (8). An 18-byte format with 1000 bytes of sound gives
    // 1038.
    constexpr size_t kRiffOverhead = 20;
    Bytes header;
    ByteWriter out(header);
    out.U32LE(FourCC("RIFF"));
    out.U32LE(uint32_t(kRiffOverhead + format.size() + dataSize));
    out.U32LE(FourCC("WAVE"));
    out.U32LE(FourCC("fmt "));
    out.U32LE(uint32_t(format.size()));
    out.Put(format);
    out.U32LE(FourCC("data"));
    out.U32LE(uint32_t(dataSize));
    return header;
}

class WaveWriter {
public:
    explicit WaveWriter(const QString& path) : m_file(path) {}

    /// The file has the layout of the first sample, and cannot follow a change.
    HRESULT Write(IMediaSample& sample, const CMediaType& type)
    {
        const PcmFormat format = *PcmFormat::Of(type);
        if (!m_format) {
            m_format = format;
            // With no data counted yet this writes a header of size 0, which leaves the file
            // position where the sound begins.
            RETURN_IF_FAILED(Finish());
        }
        if (format != m_format)
            return VFW_E_TYPE_NOT_ACCEPTED;
        m_dataSize += sample.Data().size();
        return m_file.Write(sample.Data());
    }

    HRESULT Finish()
    {
        // No sample ever came, so there is no format to describe and the command fails.
        if (!m_format)
            return VFW_E_UNSUPPORTED_AUDIO;
        return m_file.WriteAt(0, WaveHeader(m_format->ToMediaType().format, m_dataSize));
    }

private:
    OutputFile m_file;
    std::optional<PcmFormat> m_format;
    size_t m_dataSize = 0;
};

} // namespace

void WriteAudio(const Request& request)
{
    Probe probe(request.file);
    const ComPtr<IPin> output = probe.RenderedOutput(IsPcm);
    if (!output)
        throw ProbeError("no audio stream could be decoded");
    WaveWriter writer(request.output);
    // The audio switcher feeds only what it knows for an audio renderer.
    probe.Attach(*output, MakeCom<CProbeSink>(IsPcm, CProbeSink::Samples::Presented,
                                              std::bind_front(&WaveWriter::Write, &writer), CLSID_AudioRender));
    ApplyAudioSwitcherChannelMode(ChannelMode(request.channelMode), output->Filter().Graph());
    probe.Play(request.seek, request.duration);
    Check(writer.Finish(), "no sound was written");
}
