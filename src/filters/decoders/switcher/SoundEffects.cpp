/*
 * Changes the sound in place, except for the speaker mix, which fills a separate buffer. The entry
 * points pick a sample type from the format and run the same loop for it. Only Leveller carries
 * something from buffer to buffer, its peak, so its buffers must come in stream order.
 */
#include "filters/decoders/switcher/SoundEffects.h"

#include "util/PcmSamples.h"

namespace {

/// How long the peak takes to fall by full scale.
constexpr double kRecoveryTime = 20.0 * kUnitsPerSecond;

template <class Sample>
void RemoveCentre(MutableByteSpan data)
{
    // 24-bit sound is cut to 16 bits.
    constexpr int kDroppedBits = Sample::kSize == 3 ? 8 : 0;
    for (size_t at = 0; at + 2 * Sample::kSize <= data.size(); at += 2 * Sample::kSize) {
        const int64_t left = Sample::Load(&data[at]) >> kDroppedBits;
        const int64_t right = Sample::Load(&data[at + Sample::kSize]) >> kDroppedBits;
        const int64_t centre = left / 2 + right / 2;
        // Only the top needs a limit: at 16 bits, 32767 and -32768 have the centre -1, which makes
        // the left 32768 but the right -32767.
        constexpr int64_t kHighest = Sample::kMax >> kDroppedBits;
        Sample::Store(&data[at], std::min(left - centre, kHighest) << kDroppedBits);
        Sample::Store(&data[at + Sample::kSize], std::min(right - centre, kHighest) << kDroppedBits);
    }
}

} // namespace

void ApplyChannelMode(ChannelMode mode, MutableByteSpan data, const PcmFormat& format)
{
    if (mode == ChannelMode::Stereo || format.channels != 2 || format.isFloat)
        return;
    WithIntegerSample(format.bitsPerSample, [&]<class Sample>(Sample) {
        if (mode >= ChannelMode::RemoveVocal)
            RemoveCentre<Sample>(data);
        else
            CopyStereoChannel<Sample>(data, mode == ChannelMode::Left ? 0 : 1);
    });
}

void MixIntoSpeakers(ByteSpan input, const PcmFormat& format, std::span<const uint32_t> sources, Bytes& output)
{
    WithSample(format, [&]<class Sample>(Sample) {
        const size_t frameSize = format.FrameSize();
        output.resize(input.size() / frameSize * sources.size() * Sample::kSize);
        uint8_t* to = output.data();
        for (size_t frame = 0; frame + frameSize <= input.size(); frame += frameSize) {
            for (const uint32_t channels : sources) {
                double sum = 0;
                // Each round clears the lowest set bit: 0b101 adds channels 0 and 2, and 0 gives a
                // silent speaker. A mask must only have bits of channels that the format has.
                for (uint32_t rest = channels; rest != 0; rest &= rest - 1)
                    sum += Sample::Load(&input[frame + std::countr_zero(rest) * Sample::kSize]);
                Sample::Store(to, sum);
                to += Sample::kSize;
            }
        }
    });
}

void Leveller::Apply(const LevelSettings& settings, MutableByteSpan data, const PcmFormat& format)
{
    if (!settings.normalize && !(settings.boost > 1))
        return;
    WithSample(format, [&]<class Sample>(Sample) {
        // The boost works on a logarithmic scale: 10 doubles the level and 100 triples it.
        double gain = settings.boost > 1 ? 1.0 + std::log10(settings.boost) : 1.0;
        if (settings.normalize) {
            // The whole buffer is searched before any of it is amplified, so a sudden loud passage
            // already lowers the gain for its own buffer.
            for (size_t at = 0; at < data.size(); at += Sample::kSize)
                m_peak = std::max(m_peak, std::min(std::abs(Sample::LoadLevel(&data[at])), 1.0));
            gain *= 1 / m_peak;
            // The peak falls only after the gain is set: a buffer of one second takes 0.05 off it
            // for the next one.
            if (settings.recover)
                m_peak = std::max(m_peak - double(format.DurationOf(data.size())) / kRecoveryTime, kLowestPeak);
        }
        for (size_t at = 0; at < data.size(); at += Sample::kSize)
            Sample::StoreLevel(&data[at], Sample::LoadLevel(&data[at]) * gain);
    });
}
