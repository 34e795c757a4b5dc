/*
 * Decodes AAC with the FAAD library, one whole frame per input, into float samples in the order of
 * the speaker bits. The configuration bytes after the WAVEFORMATEX open the library's decoder and
 * are kept, because a damaged frame is answered by opening a new decoder from them. For a decoded
 * frame, SpeakersOf yields the channel mask, and Deliver uses that mask to put each channel in its
 * place.
 */
#include "filters/decoders/audio/FormatDecoder.h"

#include <neaacdec.h>

namespace mpadec {
namespace {

/// 0 for a position that is not known.
uint32_t SpeakerAt(uint8_t position)
{
    constexpr std::pair<uint8_t, Speaker> kSpeakers[] = {
        {FRONT_CHANNEL_CENTER, SPEAKER_FRONT_CENTER}, {FRONT_CHANNEL_LEFT, SPEAKER_FRONT_LEFT},
        {FRONT_CHANNEL_RIGHT, SPEAKER_FRONT_RIGHT},   {SIDE_CHANNEL_LEFT, SPEAKER_SIDE_LEFT},
        {SIDE_CHANNEL_RIGHT, SPEAKER_SIDE_RIGHT},     {BACK_CHANNEL_LEFT, SPEAKER_BACK_LEFT},
        {BACK_CHANNEL_RIGHT, SPEAKER_BACK_RIGHT},     {BACK_CHANNEL_CENTER, SPEAKER_BACK_CENTER},
        {LFE_CHANNEL, SPEAKER_LOW_FREQUENCY},
    };
    for (const auto& [known, speaker] : kSpeakers) {
        if (known == position)
            return speaker;
    }
    return 0;
}

/// 0 when the position of any channel is not known.
uint32_t SpeakersOf(const NeAACDecFrameInfo& info)
{
    uint32_t mask = 0;
    for (const uint8_t position : std::span(info.channel_position).first(info.channels)) {
        if (SpeakerAt(position) == 0)
            return 0;
        mask |= SpeakerAt(position);
    }
    return mask;
}

/// Each input is one frame.
class AacDecoder final : public FormatDecoder {
public:
    explicit AacDecoder(ByteSpan config) : m_config(ToBytes(config)) {}

    bool Open()
    {
        // Replacing the handle closes the former one. A new decoder has to be primed again, so
        // m_hasStarted falls back as well, while m_hasPlayed keeps its value.
        m_decoder.reset(NeAACDecOpen());
        m_hasStarted = false;
        unsigned long sampleRate = 0;
        unsigned char channels = 0;
        return NeAACDecInit2(m_decoder.get(), m_config.data(), m_config.size(), &sampleRate, &channels) == 0;
    }

    HRESULT Decode(ByteReader& in, const MpaDecSettings& settings, Output& out) override
    {
        if (in.AtEnd())
            return S_OK;
        // Done for each frame, so that a changed speaker setting is handed over without a new
        // decoder.
        NeAACDecConfiguration* configuration = NeAACDecGetCurrentConfiguration(m_decoder.get());
        configuration->outputFormat = FAAD_FMT_FLOAT;
        configuration->downMatrix = settings.Of(SurroundFormat::Aac).layout != 0;
        NeAACDecSetConfiguration(m_decoder.get(), configuration);

        const ByteSpan frame = in.Take(in.Remaining());
        NeAACDecFrameInfo info{};
        const void* decoded = NeAACDecDecode(m_decoder.get(), &info, const_cast<uint8_t*>(frame.data()), frame.size());
        // The damaged frame is dropped and decoding goes on with a fresh decoder; only a failed
        // reopening is an error.
        if (info.error != 0)
            return Open() ? S_OK : E_FAIL;
        if ((!decoded || info.samples == 0) && !std::exchange(m_hasStarted, true))
            return DeliverFirstFrame(info, out);
        if (!decoded || info.samples == 0)
            return S_OK;
        // Without this, the unknown position would make SpeakersOf return 0, and the stereo frame
        // would be refused.
        if (info.channels == 2 && info.channel_position[1] == UNKNOWN_CHANNEL) {
            info.channel_position[0] = FRONT_CHANNEL_LEFT;
            info.channel_position[1] = FRONT_CHANNEL_RIGHT;
        }
        if (const uint32_t mask = SpeakersOf(info)) {
            m_hasPlayed = true;
            return Deliver(static_cast<const float*>(decoded), info, mask, out);
        }
        // In a stream that has had a known layout, this is one more damaged frame.
        return m_hasPlayed && Open() ? S_OK : E_FAIL;
    }

private:
    /// The library keeps back what the first frame decodes to, which only primes the decoder. Silence takes its place,
    /// so that the sound after it keeps the time of its own frame.
    HRESULT DeliverFirstFrame(NeAACDecFrameInfo& info, Output& out)
    {
        constexpr size_t kFrameLength = 1024;
        if (info.channels == 0 || info.samplerate == 0)
            return S_OK;
        // SBR doubles the length of a frame: in stereo, that makes 2 * 1024 * 2 = 4096 samples.
        const size_t length = info.sbr == NO_SBR ? kFrameLength : 2 * kFrameLength;
        const std::vector<float> silence(length * info.channels);
        info.samples = unsigned(silence.size());
        if (info.channels == 2 && info.channel_position[1] == UNKNOWN_CHANNEL) {
            info.channel_position[0] = FRONT_CHANNEL_LEFT;
            info.channel_position[1] = FRONT_CHANNEL_RIGHT;
        }
        const uint32_t mask = SpeakersOf(info);
        return mask ? Deliver(silence.data(), info, mask, out) : S_OK;
    }

    HRESULT Deliver(const float* decoded, const NeAACDecFrameInfo& info, uint32_t mask, Output& out)
    {
        const std::span<float> samples = Samples(info.samples);
        // Two channels with the same position share a slot. The slot that is then left over must
        // be silent, not hold samples of an earlier block.
        std::ranges::fill(samples, 0.0f);
        for (size_t channel = 0; channel < info.channels; ++channel) {
            // The slot is the count of mask bits below the speaker's own. With mask 0x3F, the
            // centre (0x4) has two lower bits and goes to slot 2, the low-frequency channel (0x8)
            // to slot 3.
            const int slot = std::popcount(mask & (SpeakerAt(info.channel_position[channel]) - 1));
            for (size_t at = 0; at + info.channels <= samples.size(); at += info.channels)
                samples[at + slot] = decoded[at + channel];
        }
        // Mono and stereo go out without a mask, which allows them a plain wave format.
        return out.DeliverPcm({samples, int(info.samplerate), info.channels, info.channels > 2 ? mask : 0});
    }

    Bytes m_config;
    // Set by the first decoded frame whose layout is known, and kept across Open.
    bool m_hasPlayed = false;
    bool m_hasStarted = false;
    std::unique_ptr<void, void (*)(NeAACDecHandle)> m_decoder{nullptr, NeAACDecClose};
};

} // namespace

DecoderPtr MakeAacDecoder(const CMediaType& type)
{
    const ByteSpan after = type.BytesAfter<WAVEFORMATEX>();
    // `cbSize` may claim more than the block holds, so the bytes that are there set the limit.
    auto decoder =
        std::make_unique<AacDecoder>(after.first(std::min<size_t>(after.size(), type.Format<WAVEFORMATEX>()->cbSize)));
    return decoder->Open() ? std::move(decoder) : nullptr;
}

} // namespace mpadec
