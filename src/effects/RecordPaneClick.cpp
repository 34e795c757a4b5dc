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
    // Outlives the output, whose thread uses it until the output is gone.
    struct Progress {
        int rate = kSampleRate;
        int channels = 2;
        int64_t frames = 0;
        std::atomic<int64_t> handed = 0;
        std::atomic<REFERENCE_TIME> heardAfter = 0;
        CAMEvent done{CAMEvent::Reset::Manual};
    } progress;
    AudioOutput output(kSampleRate, 1);
    progress.rate = output.SampleRate();
    progress.channels = output.Channels();
    progress.frames = int64_t(m_pcm.size()) * progress.rate / kSampleRate;
    output.Start([this, &progress](std::span<float> samples, REFERENCE_TIME delay) {
        const auto channels = size_t(progress.channels);
        std::fill(samples.begin(), samples.end(), 0.0f);
        int64_t next = progress.handed.load();
        for (size_t at = 0; at < samples.size() && next < progress.frames; at += channels, ++next) {
            const float value = float(m_pcm[size_t(next * kSampleRate / progress.rate)]) / 32768.0f;
            std::fill_n(samples.begin() + ptrdiff_t(at), channels, value);
        }
        if (next >= progress.frames && !progress.done.IsSet()) {
            progress.heardAfter = delay + REFERENCE_TIME(samples.size() / channels) * kUnitsPerSecond / progress.rate;
            progress.done.Set();
        }
        progress.handed = next;
    });
    if (progress.done.Wait(kLongestWait))
        std::this_thread::sleep_for(
            std::clamp(RefDuration(progress.heardAfter.load()) + RefDuration(kSoundServerMargin), RefDuration(0),
                       RefDuration(kLongestWait)));
}
