#include "platform/audio/AudioOutput.h"

#include "platform/base/Notice.h"
#include "platform/base/Thread.h"

#include <portaudio.h>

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

AudioOutput::AudioOutput(int wishedRate, int wishedChannels)
    : m_sampleRate(std::clamp(wishedRate, kLowestRate, kHighestRate)), m_channels(kStereo)
{
    for (const int channels : {ChannelsFor(wishedChannels), kStereo}) {
        if (m_session && (Open(m_sampleRate, channels) || Open(kUsualRate, channels)))
            return;
    }
}

AudioOutput::~AudioOutput()
{
    m_closing.Set();
    if (m_stream) {
        const auto lock = PortAudioSession::Lock();
        Pa_StopStream(m_stream);
        Pa_CloseStream(m_stream);
    }
    m_deviceGone.Set();
    if (m_standIn.joinable())
        m_standIn.join();
}

bool AudioOutput::Open(int sampleRate, int channels)
{
    const auto fill = [](const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                         PaStreamCallbackFlags, void* user) {
        auto& self = *static_cast<AudioOutput*>(user);
        self.Fill({static_cast<float*>(out), frames * self.m_channels}, time->outputBufferDacTime - time->currentTime);
        return int(self.m_closing.IsSet() ? paAbort : paContinue);
    };

    const auto lock = PortAudioSession::Lock();
    const PaStreamParameters parameters{Pa_GetDefaultOutputDevice(), channels, paFloat32, kWishedLatencySeconds};
    if (parameters.device == paNoDevice ||
        Pa_IsFormatSupported(nullptr, &parameters, sampleRate) != paFormatIsSupported ||
        Pa_OpenStream(&m_stream, nullptr, &parameters, sampleRate, paFramesPerBufferUnspecified, paDitherOff, fill,
                      this) != paNoError) {
        m_stream = nullptr;
        return false;
    }
    Pa_SetStreamFinishedCallback(m_stream, [](void* user) { static_cast<AudioOutput*>(user)->m_deviceGone.Set(); });
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_latencySeconds = Pa_GetStreamInfo(m_stream)->outputLatency;
    return true;
}

void AudioOutput::Start(Source source)
{
    m_source = std::move(source);
    if (const auto lock = PortAudioSession::Lock(); !m_stream || Pa_StartStream(m_stream) != paNoError)
        m_deviceGone.Set();
    m_standIn = std::thread([this] { PaceWithoutDevice(); });
}

void AudioOutput::Fill(std::span<float> samples, double delaySeconds)
{
    constexpr double kLongestCredibleDelay = 2;
    if (!(delaySeconds >= 0 && delaySeconds < kLongestCredibleDelay))
        delaySeconds = m_latencySeconds;
    m_source(samples, REFERENCE_TIME(delaySeconds * kUnitsPerSecond));
    if (m_channels > kStereo)
        ReorderForAlsa(samples, m_channels);
}

void AudioOutput::PaceWithoutDevice()
{
    SetThreadName("silent output");
    m_deviceGone.Wait();
    if (m_closing.IsSet())
        return;
    NoticeOnce("No sound device is available. Playback continues without sound.");

    std::vector<float> samples;
    const REFERENCE_TIME origin = SteadyTime();
    int64_t framesTaken = 0;
    do {
        const REFERENCE_TIME elapsed = SteadyTime() - origin;
        const int64_t framesDue = MulDiv(elapsed + RefDuration(kStandInPeriod).count(), m_sampleRate, kUnitsPerSecond);
        samples.resize(size_t(std::min<int64_t>(framesDue - framesTaken, m_sampleRate) * m_channels));
        m_source(samples, MulDiv(framesTaken, kUnitsPerSecond, m_sampleRate) - elapsed);
        framesTaken = framesDue;
    } while (!m_closing.Wait(kStandInPeriod));
}
