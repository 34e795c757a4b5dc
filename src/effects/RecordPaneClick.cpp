#include "effects/RecordPaneClick.h"

#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kSeconds = 0.012;
/// Well above the band of a voice, so that a recording hears it as a tick.
constexpr double kHertz = 2400;
constexpr double kLevel = 0.3;
/// How quickly it dies away, per second.
constexpr double kDecay = 400;
/// A device that takes longer than this to play it is not waited for.
constexpr auto kLongestWait = std::chrono::milliseconds(400);
/// A sound server may hold more than the device says it has queued, the more so while another stream plays.
constexpr auto kSoundServerMargin = std::chrono::milliseconds(150);

} // namespace

RecordPaneClick::RecordPaneClick()
{
    const auto count = size_t(kSeconds * kSampleRate);
    m_pcm.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / kSampleRate;
        const double level = kLevel * std::exp(-kDecay * t) * std::sin(2 * std::numbers::pi * kHertz * t);
        m_pcm.push_back(int16_t(std::lround(level * 32767)));
    }
}

void RecordPaneClick::Play() const
{
    AudioOutput output(kSampleRate, 1);
    const int rate = output.SampleRate();
    const int channels = output.Channels();
    const auto frames = int64_t(m_pcm.size()) * rate / kSampleRate;
    std::atomic<int64_t> handed = 0;
    std::atomic<REFERENCE_TIME> heardAfter = 0;
    CAMEvent done(CAMEvent::Reset::Manual);
    output.Start([&](std::span<float> samples, REFERENCE_TIME delay) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        int64_t next = handed.load();
        for (size_t at = 0; at < samples.size() && next < frames; at += size_t(channels), ++next) {
            const float value = float(m_pcm[size_t(next * kSampleRate / rate)]) / 32768.0f;
            std::fill_n(samples.begin() + ptrdiff_t(at), channels, value);
        }
        if (next >= frames && !done.IsSet()) {
            heardAfter = delay + REFERENCE_TIME(samples.size() / size_t(channels)) * kUnitsPerSecond / rate;
            done.Set();
        }
        handed = next;
    });
    if (done.Wait(kLongestWait))
        std::this_thread::sleep_for(std::clamp(RefDuration(heardAfter.load()) + RefDuration(kSoundServerMargin),
                                               RefDuration(0), RefDuration(kLongestWait)));
}
