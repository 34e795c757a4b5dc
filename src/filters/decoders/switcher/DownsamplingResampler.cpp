/*
 * Slides a window of m_width input frames along the history and weights it with one of 256 sets of
 * taps, chosen by the fraction of the position. The constructor builds the sets once. Each
 * Resample call then appends its input, emits the frames whose window is complete, and leaves the
 * rest and the position for the next call, so calls must come in stream order.
 */
#include "filters/decoders/switcher/DownsamplingResampler.h"

#include "util/PcmSamples.h"

#include <numeric>

namespace {

constexpr int kPositionBits = 19;
constexpr int64_t kOneFrame = 1 << kPositionBits;
constexpr int kPhases = 256;
constexpr int64_t kOnePhase = kOneFrame / kPhases;
constexpr int kTapBits = 14;
constexpr int kTapSum = 1 << kTapBits;

} // namespace

DownsamplingResampler::DownsamplingResampler(int inputRate, const PcmFormat& output)
    : m_inputRate(inputRate),
      m_output(output),
      m_step((inputRate * kOneFrame + output.sampleRate / 2) / output.sampleRate),
      m_width((m_step + kOneFrame - 1) / kOneFrame * 4),
      m_bank(kPhases * m_width),
      m_history(m_width / 2 * output.channels)
{
    BuildFilterBank();
}

void DownsamplingResampler::BuildFilterBank()
{
    // The triangle reaches one output frame to either side, and has an area of one.
    const int64_t centre = kPhases / 2 * m_width;
    const double step = double(m_step);
    for (int64_t distance = 0; distance < centre && distance * kOnePhase < m_step; ++distance) {
        // From 88200 to 44100 Hz the step is two frames, so phase 0 gets 4096, 8192 and 4096,
        // which add up to kTapSum.
        const double height = (1 - double(distance * kOnePhase) / step) * double(kTapSum * kOneFrame) / step;
        for (const int64_t at : {centre - distance, centre + distance})
            m_bank[at % kPhases * m_width + m_width - 1 - at / kPhases] = int32_t(std::lround(height));
    }

    for (int phase = 0; phase < kPhases; ++phase) {
        const std::span taps = std::span(m_bank).subspan(phase * m_width, m_width);
        // Without this, phases whose taps add up to different sums would differ in loudness.
        const int32_t correction = (kTapSum - std::reduce(taps.begin(), taps.end())) / int32_t(m_width);
        for (int32_t& tap : taps)
            tap += correction;
    }
}

void DownsamplingResampler::Resample(ByteSpan input, Bytes& output)
{
    if (m_output.bitsPerSample == 8)
        ResampleAs<IntegerSample<1>>(input, output);
    else
        ResampleAs<IntegerSample<2>>(input, output);
}

template <class Sample>
void DownsamplingResampler::ResampleAs(ByteSpan input, Bytes& output)
{
    for (size_t at = 0; at < input.size(); at += Sample::kSize)
        m_history.push_back(int16_t(Sample::Load(&input[at])));

    const int64_t channels = m_output.channels;
    // A position below `end` has a full window: 104 frames of history and 8 taps leave 97 starts,
    // which a step of two frames turns into 49 output frames.
    const int64_t end = (std::ssize(m_history) / channels - m_width + 1) * kOneFrame;
    const int64_t frames = std::max<int64_t>((end - m_position + m_step - 1) / m_step, 0);
    output.resize(frames * m_output.FrameSize());

    uint8_t* to = output.data();
    for (; m_position < end; m_position += m_step) {
        const int32_t* taps = &m_bank[m_position / kOnePhase % kPhases * m_width];
        const int16_t* window = &m_history[m_position / kOneFrame * channels];
        for (int64_t channel = 0; channel < channels; ++channel, to += Sample::kSize) {
            int32_t sum = kTapSum / 2;
            for (int64_t tap = 0; tap < m_width; ++tap)
                sum += window[tap * channels + channel] * taps[tap];
            Sample::Store(to, sum >> kTapBits);
        }
    }

    // Only the whole frames before the next position go; its fraction stays, so the next call
    // picks the right phase.
    m_history.erase(m_history.begin(), m_history.begin() + m_position / kOneFrame * channels);
    m_position %= kOneFrame;
}
