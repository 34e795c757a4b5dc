#include "platform/audio/AudioOutput.h"

#include "platform/base/Notice.h"
#include "platform/base/Thread.h"

#include <portaudio.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int kStereo = 2;
constexpr int kSurround51 = 6;
constexpr int kSurround71 = 8;
constexpr int kUsualRate = 48000;
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 192000;
/// Long enough to ride out a busy machine, and short enough for a pause or a new volume to seem immediate.
constexpr double kWishedLatencySeconds = 0.08;
constexpr auto kStandInPeriod = 10ms;
/// How long the owner waits for the device to close before it leaves the closing to finish on its own.
constexpr auto kLongestClose = 500ms;

int ChannelsFor(int wished)
{
    if (wished <= kStereo)
        return kStereo;
    return wished <= kSurround51 ? kSurround51 : kSurround71;
}

/// ALSA has the rear pair before the centre and the bass.
void ReorderForAlsa(std::span<float> samples, int channels)
{
    constexpr int kCentre = 2;
    constexpr int kRear = 4;
    for (auto frame = samples.begin(); frame != samples.end(); frame += channels)
        std::swap_ranges(frame + kCentre, frame + kRear, frame + kRear);
}

} // namespace

struct AudioOutput::Feed {
    /// Held while the source is called; the device's thread never waits for it.
    std::mutex mutex;
    Source source;
    bool closing = false;
    int channels = kStereo;
    double latencySeconds = 0;
    CAMEvent deviceGone;
    CAMEvent closed{CAMEvent::Reset::Manual};

    /// On the device's thread. False once the owner is closing.
    bool Fill(std::span<float> samples, double delaySeconds)
    {
        const std::unique_lock lock(mutex, std::try_to_lock);
        if (!lock.owns_lock() || closing || !source) {
            std::fill(samples.begin(), samples.end(), 0.0f);
            return lock.owns_lock() ? !closing : true;
        }
        constexpr double kLongestCredibleDelay = 2;
        if (!(delaySeconds >= 0 && delaySeconds < kLongestCredibleDelay))
            delaySeconds = latencySeconds;
        source(samples, REFERENCE_TIME(delaySeconds * kUnitsPerSecond));
        if (channels > kStereo)
            ReorderForAlsa(samples, channels);
        return true;
    }
};

AudioOutput::AudioOutput(int wishedRate, int wishedChannels)
    : m_feed(std::make_shared<Feed>()),
      m_sampleRate(std::clamp(wishedRate, kLowestRate, kHighestRate)),
      m_channels(kStereo)
{
    for (const int channels : {ChannelsFor(wishedChannels), kStereo}) {
        if (*m_session && (Open(m_sampleRate, channels) || Open(kUsualRate, channels)))
            return;
    }
}

AudioOutput::~AudioOutput()
{
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->closing = true;
    }
    m_feed->closed.Set();
    // The device's thread may still look at the feed until the stream has closed.
    using Kept = std::pair<std::shared_ptr<Feed>, std::shared_ptr<PortAudioSession>>;
    if (m_stream)
        CloseStreamWithin(m_stream, std::make_shared<Kept>(m_feed, m_session), kLongestClose);
    m_feed->deviceGone.Set();
    if (m_standIn.joinable())
        m_standIn.join();
}

bool AudioOutput::Open(int sampleRate, int channels)
{
    const auto fill = [](const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                         PaStreamCallbackFlags, void* user) {
        auto& feed = *static_cast<Feed*>(user);
        const bool going = feed.Fill({static_cast<float*>(out), frames * size_t(feed.channels)},
                                     time->outputBufferDacTime - time->currentTime);
        return int(going ? paContinue : paAbort);
    };

    const auto lock = PortAudioSession::Lock();
    const PaStreamParameters parameters{Pa_GetDefaultOutputDevice(), channels, paFloat32, kWishedLatencySeconds};
    if (parameters.device == paNoDevice ||
        Pa_IsFormatSupported(nullptr, &parameters, sampleRate) != paFormatIsSupported ||
        Pa_OpenStream(&m_stream, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified, paDitherOff, fill,
                      m_feed.get()) != paNoError) {
        m_stream = nullptr;
        return false;
    }
    Pa_SetStreamFinishedCallback(m_stream, [](void* user) { static_cast<Feed*>(user)->deviceGone.Set(); });
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_feed->channels = channels;
    m_feed->latencySeconds = Pa_GetStreamInfo(m_stream)->outputLatency;
    return true;
}

void AudioOutput::Start(Source source)
{
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->source = std::move(source);
    }
    // Starting touches this stream alone.
    if (!m_stream || Pa_StartStream(m_stream) != paNoError)
        m_feed->deviceGone.Set();
    m_standIn = std::thread([this] { PaceWithoutDevice(); });
}

void AudioOutput::PaceWithoutDevice()
{
    SetThreadName("silent output");
    m_feed->deviceGone.Wait();
    if (m_feed->closed.IsSet())
        return;
    NoticeOnce("No sound device is available. Playback continues without sound.");

    std::vector<float> samples;
    const REFERENCE_TIME origin = SteadyTime();
    int64_t framesTaken = 0;
    do {
        const REFERENCE_TIME elapsed = SteadyTime() - origin;
        const int64_t framesDue = MulDiv(elapsed + RefDuration(kStandInPeriod).count(), m_sampleRate, kUnitsPerSecond);
        samples.resize(size_t(std::min<int64_t>(framesDue - framesTaken, m_sampleRate) * m_channels));
        m_feed->source(samples, MulDiv(framesTaken, kUnitsPerSecond, m_sampleRate) - elapsed);
        framesTaken = framesDue;
    } while (!m_feed->closed.Wait(kStandInPeriod));
}
