/*
 * Collects sound until a block is full, then takes each channel through a Fourier transform, picks
 * and smooths its bands, and stores them as one record of the ring. A record is the bands followed
 * by the block's time, and that time also decides which record may be overwritten. What does not
 * fill a block waits in m_block, so the data has to arrive in stream order and in the format given
 * at construction.
 */
#include "filters/decoders/switcher/SpectrumSampler.h"

#include "platform/base/Random.h"
#include "util/PcmSamples.h"

#include <numbers>

namespace {

constexpr size_t kBlockBits = 9;
constexpr size_t kBlockFrames = 1 << kBlockBits;
constexpr size_t kUsedBins = 64;
constexpr double kLevelPerPower = 18.0 / 8'388'610;

using Block = std::array<float, kBlockFrames>;
using Levels = std::array<float, kUsedBins>;
using Bands = std::array<float, SpectrumRing::kMostBands>;

struct SpectrumTables {
    SpectrumTables()
    {
        // The index with its 9 bits in reverse order, built from the entry for half of it: 1 gives
        // 256, and 3 gives 128 | 256 = 384.
        for (size_t i = 1; i < kBlockFrames; ++i)
            reversed[i] = uint16_t(reversed[i / 2] / 2 | (i % 2) << (kBlockBits - 1));
        for (size_t i = 0; i < kBlockFrames / 2; ++i) {
            const float angle = 2 * std::numbers::pi_v<float> * float(i) / kBlockFrames;
            sines[i] = std::sin(angle);
            cosines[i] = std::cos(angle);
        }
    }

    std::array<uint16_t, kBlockFrames> reversed{};
    std::array<float, kBlockFrames / 2> sines{};
    std::array<float, kBlockFrames / 2> cosines{};
};

/// The top 16 bits of one channel's samples.
Block ChannelOf(ByteSpan frames, const PcmFormat& format, int channel)
{
    Block samples{};
    WithIntegerSample(format.bitsPerSample, [&]<class Sample>(Sample) {
        for (size_t i = 0; i < kBlockFrames; ++i) {
            const int32_t value = Sample::Load(&frames[(i * format.channels + channel) * Sample::kSize]);
            // Shifting up to 32 bits and back down by 16 brings the widths to one scale: an 8-bit
            // value is multiplied by 256, and a 24-bit one loses its low byte.
            samples[i] = float(value << (32 - 8 * Sample::kSize) >> 16);
        }
    });
    return samples;
}

/// The power of the lowest bins of a radix-2 Fourier transform, as whole numbers of 15 bits.
Levels LevelsOf(const Block& samples)
{
    static const SpectrumTables tables;
    Block re;
    Block im{};
    for (size_t i = 0; i < kBlockFrames; ++i)
        re[i] = samples[tables.reversed[i]];

    // Each pass joins pairs of transforms of `half` points into one of twice the size, which needs
    // the input in bit-reversed order. The positive sign of the sine yields the complex conjugate
    // of the usual transform, which has the same power.
    for (size_t half = 1; half < kBlockFrames; half *= 2) {
        for (size_t j = 0; j < half; ++j) {
            const float cosine = tables.cosines[j * kBlockFrames / (2 * half)];
            const float sine = tables.sines[j * kBlockFrames / (2 * half)];
            for (size_t k = j; k < kBlockFrames; k += 2 * half) {
                const float x = cosine * re[k + half] - sine * im[k + half];
                const float y = cosine * im[k + half] + sine * re[k + half];
                re[k + half] = re[k] - x;
                im[k + half] = im[k] - y;
                re[k] += x;
                im[k] += y;
            }
        }
    }

    // The constant part has no mirror image to share its power with.
    re[0] /= 2;
    Levels levels;
    for (size_t k = 0; k < kUsedBins; ++k)
        levels[k] = float(std::min<double>(std::trunc((re[k] * re[k] + im[k] * im[k]) * kLevelPerPower), INT16_MAX));
    return levels;
}

Bands SmoothedBandsOf(const Levels& levels, size_t count)
{
    Bands bands{};
    // Takes the loudest bin of each band. With 20 bands, band 0 covers bins 0 to 2 and band 19
    // covers 60 to 63. More than 64 bands would leave some without a bin, and the smoothing below
    // needs at least two.
    for (size_t i = 0; i < count; ++i)
        bands[i] = *std::max_element(&levels[kUsedBins * i / count], levels.data() + kUsedBins * (i + 1) / count);

    bands[0] = (bands[0] + bands[1]) / 2;
    // Works in place, so the lower neighbour is already smoothed and the upper one is not: 0, 0,
    // 100, 0, 0 becomes 0, 25, 56.25, about 14 and about 7.
    for (size_t i = 1; i + 1 < count; ++i)
        bands[i] = (bands[i - 1] / 2 + bands[i] + bands[i + 1] / 2) / 2;
    bands[count - 1] = (bands[count - 2] + bands[count - 1]) / 2;
    return bands;
}

/// The first record that is free or lies ahead, as after a seek backwards; failing that, any.
std::span<float> FindSpectrumSlot(const SpectrumRing& ring, float time)
{
    const auto record = [&](size_t index) {
        return ring.records.subspan(index * SpectrumRing::kRecordStride, ring.bandCount + 1);
    };
    for (size_t i = 0; i < ring.RecordCount(); ++i) {
        // The last value of a record is its time, and zero there marks it as free.
        const float stored = std::trunc(std::atomic_ref(record(i).back()).load(std::memory_order_relaxed));
        if (stored == 0 || stored > time)
            return record(i);
    }
    return record(RandomGenerator::Shared().Next() % ring.RecordCount());
}

} // namespace

void SpectrumSampler::Accumulate(ByteSpan data, int64_t milliseconds, const SpectrumRing& ring)
{
    const size_t blockSize = kBlockFrames * m_format.FrameSize();
    // The block began before `data` did, by the length of what is still waiting: 480 frames at 48
    // kHz put it 10 ms earlier.
    int64_t blockTime = milliseconds - m_format.DurationOf(m_block.size()) / kUnitsPerMillisecond;
    while (m_block.size() + data.size() >= blockSize) {
        const size_t missing = blockSize - m_block.size();
        Append(m_block, data.first(missing));
        data = data.subspan(missing);
        AnalyzeBlock(blockTime, ring);
        m_block.clear();
        // Whole milliseconds only: 512 frames at 48 kHz last 10.67 ms and count as 10. The next
        // call starts from its own time again, so the error does not build up across calls.
        blockTime += m_format.DurationOf(blockSize) / kUnitsPerMillisecond;
    }
    Append(m_block, data);
}

void SpectrumSampler::AnalyzeBlock(int64_t milliseconds, const SpectrumRing& ring) const
{
    for (int channel = 0; channel < m_format.channels; ++channel) {
        const Bands bands = SmoothedBandsOf(LevelsOf(ChannelOf(m_block, m_format, channel)), ring.bandCount);
        const std::span<float> record = FindSpectrumSlot(ring, float(milliseconds));
        // The relaxed stores keep each value whole, but not the record: a concurrent reader may
        // see bands of one block beside the time of another.
        for (size_t i = 0; i < record.size(); ++i)
            std::atomic_ref(record[i]).store(i < ring.bandCount ? bands[i] : float(milliseconds),
                                             std::memory_order_relaxed);
    }
}
