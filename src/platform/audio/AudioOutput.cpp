#include "platform/audio/AudioOutput.h"

#include "platform/base/Notice.h"
#include "platform/base/Thread.h"

#include <portaudio.h>

#include <atomic>
#include <condition_variable>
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
/// How long the owner waits for the device to open; a live server opens it in a few tenths of a second.
constexpr auto kLongestOpen = 1000ms;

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
    /// Set with `deviceGone` when the device stops while the owner still wants it.
    std::atomic<bool> lost = false;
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

/// A device opening beside its owner, who may stop waiting for it.
struct AudioOutput::Opening {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool givenUp = false;
    void* stream = nullptr;
    int sampleRate = 0;
    int channels = 0;
};

AudioOutput::AudioOutput(int wishedRate, int wishedChannels, MissingDevice missing)
    : m_feed(std::make_shared<Feed>()),
      m_sampleRate(std::clamp(wishedRate, kLowestRate, kHighestRate)),
      m_channels(kStereo),
      m_missing(missing)
{
    if (!*m_session)
        return;
    // Opening waits for the sound server. One that does not answer holds up only the thread that opens, and this
    // output plays to its silent stand-in; the device, when it opens at last, is closed again unstarted.
    auto opening = std::make_shared<Opening>();
    const std::shared_ptr<BesideCall> call = RunBeside(
        [opening, feed = m_feed, session = m_session, rate = m_sampleRate, channels = ChannelsFor(wishedChannels)] {
            void* stream = nullptr;
            int openRate = 0;
            int openChannels = 0;
            const auto wanted = [&] {
                const std::lock_guard lock(opening->mutex);
                return !opening->givenUp;
            };
            for (const int tried : {channels, kStereo}) {
                for (const int triedRate : {rate, kUsualRate}) {
                    // A format that did not open before the owner gave up is not worth another try.
                    if (!wanted())
                        break;
                    if ((stream = Open(*feed, triedRate, tried))) {
                        openRate = triedRate;
                        openChannels = tried;
                        break;
                    }
                }
                if (stream)
                    break;
            }
            std::unique_lock lock(opening->mutex);
            opening->finished = true;
            if (!opening->givenUp) {
                opening->stream = stream;
                opening->sampleRate = openRate;
                opening->channels = openChannels;
                opening->done.notify_all();
                return;
            }
            lock.unlock();
            if (stream) {
                using Kept = std::pair<std::shared_ptr<Feed>, std::shared_ptr<PortAudioSession>>;
                CloseStreamWithin(stream, std::make_shared<Kept>(feed, session), 0ms);
            }
        });
    std::unique_lock lock(opening->mutex);
    if (!opening->done.wait_for(lock, kLongestOpen, [&] { return opening->finished; })) {
        opening->givenUp = true;
        call->GiveUp();
        return;
    }
    if (!opening->stream)
        return;
    m_stream = opening->stream;
    m_sampleRate = opening->sampleRate;
    m_channels = opening->channels;
    m_feed->channels = m_channels;
    m_feed->latencySeconds = Pa_GetStreamInfo(m_stream)->outputLatency;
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

void* AudioOutput::Open(Feed& feed, int sampleRate, int channels)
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
    void* stream = nullptr;
    if (parameters.device == paNoDevice ||
        Pa_IsFormatSupported(nullptr, &parameters, sampleRate) != paFormatIsSupported ||
        Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified, paDitherOff, fill,
                      &feed) != paNoError)
        return nullptr;
    Pa_SetStreamFinishedCallback(stream, [](void* user) {
        auto& feed = *static_cast<Feed*>(user);
        feed.lost = !feed.closed.IsSet();
        feed.deviceGone.Set();
    });
    return stream;
}

void AudioOutput::Start(Source source)
{
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->source = std::move(source);
    }
    // Starting touches this stream alone.
    if (!m_stream || Pa_StartStream(m_stream) != paNoError) {
        m_feed->lost = true;
        m_feed->deviceGone.Set();
    }
    m_standIn = std::thread([this] { PaceWithoutDevice(); });
}

bool AudioOutput::HasDevice() const
{
    return m_stream && !m_feed->lost;
}

void AudioOutput::PaceWithoutDevice()
{
    SetThreadName("silent output");
    m_feed->deviceGone.Wait();
    if (m_feed->closed.IsSet())
        return;
    if (m_missing == MissingDevice::Told)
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
