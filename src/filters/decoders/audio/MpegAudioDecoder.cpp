#include "filters/decoders/audio/FormatDecoder.h"

#include <mad.h>

namespace mpadec {
namespace {

class MpegAudioDecoder final : public FormatDecoder {
public:
    explicit MpegAudioDecoder(const WAVEFORMATEX& format) : m_format(format)
    {
        mad_stream_init(&m_stream);
        mad_frame_init(&m_frame);
        mad_synth_init(&m_synth);
    }

    ~MpegAudioDecoder() override
    {
        mad_frame_finish(&m_frame);
        mad_stream_finish(&m_stream);
    }

    HRESULT Decode(ByteReader& in, const MpaDecSettings&, Output& out) override { return DecodeFrames(in, out); }

    /// The library decodes a frame only when it can look a little past it.
    void Finish(ByteSpan rest, Output& out) override
    {
        Bytes padded = ToBytes(rest);
        padded.resize(rest.size() + MAD_BUFFER_GUARD);
        ByteReader in(padded);
        DecodeFrames(in, out);
    }

private:
    HRESULT DecodeFrames(ByteReader& in, Output& out)
    {
        if (in.AtEnd())
            return S_OK;
        mad_stream_buffer(&m_stream, in.Rest().data(), in.Remaining());
        HRESULT result = S_OK;
        while (result == S_OK) {
            if (mad_frame_decode(&m_frame, &m_stream) == 0)
                result = DeliverFrame(out);
            else if (m_stream.error == MAD_ERROR_BADDATAPTR)
                result = DeliverMutedFrame(out);
            else if (m_stream.error == MAD_ERROR_BUFLEN)
                break;
            else if (!MAD_RECOVERABLE(m_stream.error))
                result = E_FAIL;
        }
        in.Skip(m_stream.next_frame - m_stream.buffer);
        return result;
    }

    /// The first frames after a seek have their data in frames that never came. They still take their time, or all
    /// the sound after them would be early.
    HRESULT DeliverMutedFrame(Output& out)
    {
        mad_frame_mute(&m_frame);
        return DeliverFrame(out);
    }

    HRESULT DeliverFrame(Output& out)
    {
        mad_synth_frame(&m_synth, &m_frame);
        const mad_pcm& pcm = m_synth.pcm;
        // Such a frame is far more likely to be chance bytes that look like a header than a change of format.
        if (pcm.channels != m_format.nChannels || pcm.samplerate != m_format.nSamplesPerSec)
            return S_OK;

        const std::span<float> samples = Samples(size_t(pcm.length) * pcm.channels);
        for (size_t channel = 0; channel < pcm.channels; ++channel) {
            for (size_t i = 0; i < pcm.length; ++i)
                samples[i * pcm.channels + channel] = FromFixedPoint<MAD_F_FRACBITS>(pcm.samples[channel][i]);
        }
        return out.DeliverPcm({samples, int(pcm.samplerate), pcm.channels});
    }

    const WAVEFORMATEX m_format;
    mad_stream m_stream;
    mad_frame m_frame;
    mad_synth m_synth;
};

} // namespace

DecoderPtr MakeMpegAudioDecoder(const CMediaType& type)
{
    return std::make_unique<MpegAudioDecoder>(*type.Format<WAVEFORMATEX>());
}

} // namespace mpadec
