#include "filters/decoders/audio/FormatDecoder.h"
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "platform/stock/ffmpeg/CodecTypes.h"

#include <mad.h>

namespace mpadec {
namespace {

/// Decodes whole MPEG audio frames with libavcodec, for the streams that libmad refuses although they are sound:
/// Layer II in mono above 192 kbit/s, which encoders write although the standard does not list it.
class LibavcodecMpegAudio {
public:
    /// Null when libavcodec lacks the decoder.
    static std::unique_ptr<LibavcodecMpegAudio> Open(const WAVEFORMATEX& format)
    {
        Owned<AVCodecParameters> parameters(avcodec_parameters_alloc());
        parameters->codec_type = AVMEDIA_TYPE_AUDIO;
        parameters->codec_id = AV_CODEC_ID_MP2;
        parameters->sample_rate = int(format.nSamplesPerSec);
        parameters->ch_layout = ffmpeg::ChannelLayoutOf(format.nChannels, 0);
        Owned<AVCodecContext> decoder = ffmpeg::OpenDecoder(*parameters);
        return decoder ? std::unique_ptr<LibavcodecMpegAudio>(new LibavcodecMpegAudio(std::move(decoder))) : nullptr;
    }

    /// Leaves a frame that has not fully come in the reader.
    HRESULT DecodeFrames(ByteReader& in, const WAVEFORMATEX& format, Output& out, std::vector<float>& samples)
    {
        while (in.Remaining() >= mpeg::MpegAudioHeader::kSize) {
            const std::optional<mpeg::MpegAudioHeader> header = mpeg::ReadMpegAudioHeader(in.Rest());
            if (!header) {
                in.Skip(1);
                continue;
            }
            if (header->frameSize > in.Remaining())
                break;
            const ByteSpan frame = in.Take(header->frameSize);
            m_frameBytes.assign(frame.begin(), frame.end());
            m_frameBytes.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            av_packet_unref(m_packet.get());
            m_packet->data = m_frameBytes.data();
            m_packet->size = int(frame.size());
            if (avcodec_send_packet(m_decoder.get(), m_packet.get()) < 0)
                continue;
            while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0)
                RETURN_IF_FAILED(Deliver(*m_frame, format, out, samples));
        }
        return S_OK;
    }

private:
    template <class Object>
    using Owned = ffmpeg::Owned<Object>;

    explicit LibavcodecMpegAudio(Owned<AVCodecContext> decoder) : m_decoder(std::move(decoder)) {}

    static float SampleOf(const AVFrame& frame, int channel, int index)
    {
        const auto kind = AVSampleFormat(frame.format);
        const bool planar = av_sample_fmt_is_planar(kind);
        const int channels = frame.ch_layout.nb_channels;
        const size_t at = planar ? size_t(index) : size_t(index) * channels + channel;
        const uint8_t* plane = frame.extended_data[planar ? channel : 0];
        if (av_get_packed_sample_fmt(kind) == AV_SAMPLE_FMT_S16)
            return float(reinterpret_cast<const int16_t*>(plane)[at]) / 32768;
        return reinterpret_cast<const float*>(plane)[at];
    }

    HRESULT Deliver(const AVFrame& frame, const WAVEFORMATEX& format, Output& out, std::vector<float>& samples)
    {
        const int channels = frame.ch_layout.nb_channels;
        const auto packed = av_get_packed_sample_fmt(AVSampleFormat(frame.format));
        if (channels != format.nChannels || uint32_t(frame.sample_rate) != format.nSamplesPerSec ||
            (packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_FLT))
            return S_OK;
        samples.resize(size_t(frame.nb_samples) * size_t(channels));
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int channel = 0; channel < channels; ++channel)
                samples[size_t(i * channels + channel)] = SampleOf(frame, channel, i);
        }
        return out.DeliverPcm({samples, frame.sample_rate, channels});
    }

    Owned<AVCodecContext> m_decoder;
    Owned<AVPacket> m_packet{av_packet_alloc()};
    Owned<AVFrame> m_frame{av_frame_alloc()};
    Bytes m_frameBytes;
};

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

    HRESULT Decode(ByteReader& in, const MpaDecSettings&, Output& out) override
    {
        if (m_fallback)
            return m_fallback->DecodeFrames(in, m_format, out, m_fallbackSamples);
        return DecodeFrames(in, out);
    }

    /// The library decodes a frame only when it can look a little past it.
    void Finish(ByteSpan rest, Output& out) override
    {
        if (m_fallback) {
            ByteReader in(rest);
            m_fallback->DecodeFrames(in, m_format, out, m_fallbackSamples);
            return;
        }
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
            else if (m_stream.error == MAD_ERROR_BADMODE && TakeOverFromLibmad(in))
                return m_fallback->DecodeFrames(in, m_format, out, m_fallbackSamples);
            else if (!MAD_RECOVERABLE(m_stream.error))
                result = E_FAIL;
        }
        in.Skip(m_stream.next_frame - m_stream.buffer);
        return result;
    }

    /// libmad refuses a frame for its pair of bit rate and mode alone: from that frame on, the stream is libavcodec's.
    bool TakeOverFromLibmad(ByteReader& in)
    {
        m_fallback = LibavcodecMpegAudio::Open(m_format);
        if (m_fallback)
            in.Skip(m_stream.this_frame - m_stream.buffer);
        return m_fallback != nullptr;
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
    std::unique_ptr<LibavcodecMpegAudio> m_fallback;
    std::vector<float> m_fallbackSamples;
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
