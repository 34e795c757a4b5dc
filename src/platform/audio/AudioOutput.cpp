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
/// How often an output that the server held up without a device tries to open one again.
constexpr auto kRetryPeriod = 2000ms;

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
    /// While a device that opened late plays, under `mutex`: the stand-in leaves the source to it.
    bool onDevice = false;
    /// The session of a device that opened late, under `mutex`.
    std::shared_ptr<PortAudioSession> lateSession;
    /// The device, once open; null while the sound goes to the silent stand-in.
    std::atomic<void*> stream = nullptr;
    /// Set while a device is being opened beside the owner.
    std::atomic<bool> opening = false;
    /// Set when the server held the device up, until a try finds that it answers without one; and when the device
    /// was lost, until one takes over.
    std::atomic<bool> retry = false;
    /// Set when the device was lost: the server that served it may come back, so a try that finds no device does not
    /// end the tries.
    std::atomic<bool> hadDevice = false;
    int channels = kStereo;
    /// The output's name; empty for the default one. Set before any thread sees the feed.
    std::string device;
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

AudioOutput::AudioOutput(int wishedRate, int wishedChannels, MissingDevice missing, std::string device)
    : m_feed(std::make_shared<Feed>()),
      m_sampleRate(std::clamp(wishedRate, kLowestRate, kHighestRate)),
      m_channels(kStereo),
      m_missing(missing)
{
    m_feed->device = std::move(device);
    if (!*m_session) {
        // A library that the server holds up may start once it answers again.
        m_feed->retry = true;
        return;
    }
    // Opening waits for the sound server. One that does not answer holds up only the thread that opens, and this
    // output plays to its silent stand-in; the device, when it opens at last, takes over from it.
    auto opening = std::make_shared<Opening>();
    m_feed->opening = true;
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
                    // Once the owner has given up, only the stand-in's format is worth a try.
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
                feed->opening = false;
                return;
            }
            lock.unlock();
            // The owner plays to its stand-in, in its own format: a device that opened late in another is opened
            // again in that one.
            if (stream && (openRate != rate || openChannels != kStereo)) {
                {
                    const auto held = PortAudioSession::Lock();
                    Pa_CloseStream(stream);
                }
                stream = Open(*feed, rate, kStereo);
            }
            if (stream)
                TakeOver(feed, session, stream);
            feed->opening = false;
        });
    std::unique_lock lock(opening->mutex);
    if (!opening->done.wait_for(lock, kLongestOpen, [&] { return opening->finished; })) {
        opening->givenUp = true;
        call->GiveUp();
        m_feed->retry = true;
        return;
    }
    if (!opening->stream)
        return;
    m_sampleRate = opening->sampleRate;
    m_channels = opening->channels;
    m_feed->channels = m_channels;
    m_feed->latencySeconds = Pa_GetStreamInfo(opening->stream)->outputLatency;
    m_feed->stream = opening->stream;
}

void AudioOutput::TakeOver(const std::shared_ptr<Feed>& feed, std::shared_ptr<PortAudioSession> session, void* stream)
{
    feed->latencySeconds = Pa_GetStreamInfo(stream)->outputLatency;
    bool taken = false;
    {
        const std::lock_guard lock(feed->mutex);
        if (!feed->closing && !feed->source) {
            // Not started yet: `Start` starts it as a device that opened in time.
            feed->lateSession = std::move(session);
            feed->stream = stream;
            feed->retry = false;
            return;
        }
        taken = !feed->closing;
    }
    // A device that was lost closes before its successor starts: it then tells the feed nothing more.
    if (void* gone = taken ? feed->stream.exchange(nullptr) : nullptr) {
        std::shared_ptr<PortAudioSession> goneSession;
        {
            const std::lock_guard lock(feed->mutex);
            goneSession = std::move(feed->lateSession);
        }
        if (!CloseStreamWithin(gone, std::make_shared<Kept>(feed, std::move(goneSession)), kLongestClose)) {
            CloseStreamWithin(stream, std::make_shared<Kept>(feed, std::move(session)), 0ms);
            return;
        }
    }
    {
        const std::lock_guard lock(feed->mutex);
        taken = feed->onDevice = !feed->closing;
    }
    // Starting waits for the server, so it happens without the feed's lock; the stand-in no longer calls the source.
    const StreamStart start = taken ? StartStream(stream, std::make_shared<Kept>(feed, session)) : StreamStart::Failed;
    const bool started = start == StreamStart::Started;
    {
        const std::lock_guard lock(feed->mutex);
        if (started && !feed->closing) {
            feed->lateSession = std::move(session);
            feed->lost = false;
            feed->stream = stream;
            // Should it go, it goes as a device that opened in time.
            feed->retry = false;
            return;
        }
        feed->onDevice = false;
    }
    if (start != StreamStart::LeftOpen)
        CloseStreamWithin(stream, std::make_shared<Kept>(feed, std::move(session)), 0ms);
}

void AudioOutput::TryAgain()
{
    m_feed->opening = true;
    const std::shared_ptr<BesideCall> call = RunBeside([feed = m_feed, rate = m_sampleRate] {
        auto session = std::make_shared<PortAudioSession>();
        void* stream = *session ? Open(*feed, rate, kStereo) : nullptr;
        // A server that answers and has no device for this output is not asked again, unless it served one before.
        if (*session && !stream && !feed->hadDevice)
            feed->retry = false;
        if (stream)
            TakeOver(feed, std::move(session), stream);
        feed->opening = false;
    });
    // Nobody waits for it: should the server stop answering again meanwhile, it holds the library up.
    call->GiveUp();
}

AudioOutput::~AudioOutput()
{
    void* stream = nullptr;
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->closing = true;
        stream = m_feed->stream.exchange(nullptr);
    }
    m_feed->closed.Set();
    // The device's thread may still look at the feed, and so at a late device's session, until the stream has closed.
    if (stream)
        CloseStreamWithin(stream, std::make_shared<Kept>(m_feed, m_session), kLongestClose);
    m_feed->deviceGone.Set();
    if (m_standIn.joinable())
        m_standIn.join();
}

namespace {

/// Under the library's lock, with the library started: the output of that name, else the default one.
PaDeviceIndex NamedOutputDevice(const std::string& name)
{
    for (PaDeviceIndex i = 0; !name.empty() && i < Pa_GetDeviceCount(); ++i)
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(i); info && info->maxOutputChannels > 0 && info->name == name)
            return i;
    return Pa_GetDefaultOutputDevice();
}

} // namespace

void* AudioOutput::Open(Feed& feed, int sampleRate, int channels)
{
    const auto fill = [](const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                         PaStreamCallbackFlags, void* user) {
        PortAudioSession::NoteAnswered();
        auto& feed = *static_cast<Feed*>(user);
        const bool going = feed.Fill({static_cast<float*>(out), frames * size_t(feed.channels)},
                                     time->outputBufferDacTime - time->currentTime);
        return int(going ? paContinue : paAbort);
    };

    const auto lock = PortAudioSession::Lock();
    const PaStreamParameters parameters{NamedOutputDevice(feed.device), channels, paFloat32, kWishedLatencySeconds};
    void* stream = nullptr;
    if (parameters.device == paNoDevice ||
        Pa_IsFormatSupported(nullptr, &parameters, sampleRate) != paFormatIsSupported ||
        Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified, paDitherOff, fill,
                      &feed) != paNoError)
        return nullptr;
    Pa_SetStreamFinishedCallback(stream, [](void* user) {
        auto& feed = *static_cast<Feed*>(user);
        feed.lost = !feed.closed.IsSet();
        if (feed.lost) {
            // A device that took over from the stand-in gives the source back to it, which tries the device again.
            const std::lock_guard lock(feed.mutex);
            feed.onDevice = false;
            feed.hadDevice = true;
            feed.retry = true;
        }
        feed.deviceGone.Set();
    });
    return stream;
}

void AudioOutput::Start(Source source)
{
    void* stream = nullptr;
    {
        const std::lock_guard lock(m_feed->mutex);
        m_feed->source = std::move(source);
        stream = m_feed->stream;
    }
    // Starting touches this stream alone.
    const StreamStart start =
        stream ? StartStream(stream, std::make_shared<Kept>(m_feed, m_session)) : StreamStart::Failed;
    if (start != StreamStart::Started) {
        if (start == StreamStart::LeftOpen)
            m_feed->stream = nullptr;
        m_feed->lost = true;
        m_feed->deviceGone.Set();
    }
    m_standIn = std::thread([this] { PaceWithoutDevice(); });
}

bool AudioOutput::HasDevice() const
{
    return m_feed->stream && !m_feed->lost;
}

void AudioOutput::PaceWithoutDevice()
{
    SetThreadName("silent output");
    m_feed->deviceGone.Wait();
    if (m_feed->closed.IsSet())
        return;
    if (m_missing == MissingDevice::Told)
        NoticeOnce(MachineLack::SoundDevice);

    std::vector<float> samples;
    REFERENCE_TIME origin = SteadyTime();
    int64_t framesTaken = 0;
    bool pacing = true;
    auto nextTry = std::chrono::steady_clock::now() + kRetryPeriod;
    do {
        {
            const std::lock_guard lock(m_feed->mutex);
            if (m_feed->onDevice) {
                pacing = false;
                continue;
            }
            if (!pacing) {
                // The device that took over has gone: the pace starts again from here.
                origin = SteadyTime();
                framesTaken = 0;
                pacing = true;
            }
            const REFERENCE_TIME elapsed = SteadyTime() - origin;
            const int64_t framesDue =
                MulDiv(elapsed + RefDuration(kStandInPeriod).count(), m_sampleRate, kUnitsPerSecond);
            samples.resize(size_t(std::min<int64_t>(framesDue - framesTaken, m_sampleRate) * m_channels));
            m_feed->source(samples, MulDiv(framesTaken, kUnitsPerSecond, m_sampleRate) - elapsed);
            framesTaken = framesDue;
        }
        // A server that held the device up may have answered again meanwhile.
        if (m_feed->retry && !m_feed->opening && std::chrono::steady_clock::now() >= nextTry &&
            !PortAudioSession::HeldUp()) {
            nextTry = std::chrono::steady_clock::now() + kRetryPeriod;
            TryAgain();
        }
    } while (!m_feed->closed.Wait(kStandInPeriod));
}
