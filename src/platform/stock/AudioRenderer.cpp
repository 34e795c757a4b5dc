#include "platform/stock/AudioRenderer.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/PictureCadence.h"
#include "platform/graph/Topology.h"

#include <cmath>

namespace {

constexpr REFERENCE_TIME kQueueLength = 300 * kUnitsPerMillisecond;
/// Enough to start with.
constexpr REFERENCE_TIME kCueLength = 100 * kUnitsPerMillisecond;
/// A sample this near to where the last one ended follows it without a seam.
constexpr REFERENCE_TIME kSeamTolerance = 30 * kUnitsPerMillisecond;
/// How far the sound may stray from another's clock.
constexpr REFERENCE_TIME kSlaveTolerance = 30 * kUnitsPerMillisecond;
/// Our own clock waits for the sound at most this long, beyond the device's delay; then the sound has to catch up.
constexpr REFERENCE_TIME kLongestStandstill = 500 * kUnitsPerMillisecond;
/// A device that has just started reports the delay of its filling buffer, not yet of its sound: each call in its first
/// burst adds the whole buffer that it takes to the delay. The first sound of a run waits for a call that adds less
/// than half of that, a delay that can be believed, and at most this long.
constexpr REFERENCE_TIME kDeviceSettling = 200 * kUnitsPerMillisecond;
/// Devices report their delay with jitter, so each report moves the estimate by this share of the difference.
constexpr int kSmoothing = 8;

float GainOf(int level)
{
    constexpr float kLevelsPerDecade = 2000;
    return level <= IBasicAudio::kSilence ? 0.0f : std::pow(10.0f, float(level) / kLevelsPerDecade);
}

} // namespace

CAudioRenderer::CAudioRenderer(std::string device) : CBaseRenderer(CLSID_DSoundRender), m_deviceName(std::move(device))
{}

void* CAudioRenderer::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBasicAudio>(this, iid))
        return found;
    if (void* found = FindInterface<IReferenceClock>(&m_clock, iid))
        return found;
    return CBaseRenderer::NonDelegatingQueryInterface(iid);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType& type)
{
    return PcmFormat::Of(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::SetVolume(int volume)
{
    if (volume < kSilence || volume > 0)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT CAudioRenderer::SetBalance(int balance)
{
    if (balance < kSilence || balance > -kSilence)
        return E_INVALIDARG;
    m_balance = balance;
    return S_OK;
}

HRESULT CAudioRenderer::Stop()
{
    CAutoLock stateLock(StateLock());
    CBaseRenderer::Stop();
    std::lock_guard lock(m_mutex);
    m_running.reset();
    return S_OK;
}

HRESULT CAudioRenderer::Pause()
{
    CAutoLock stateLock(StateLock());
    {
        std::lock_guard lock(m_mutex);
        m_running.reset();
    }
    return CBaseRenderer::Pause();
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME start)
{
    CAutoLock stateLock(StateLock());
    RETURN_IF_FAILED(CBaseRenderer::Run(start));
    const ComPtr<IReferenceClock> clock = GetSyncSource();
    std::lock_guard lock(m_mutex);
    m_running = Running{clock == &m_clock ? nullptr : clock, start};
    m_running->live = IsFedLive(*this);
    return S_OK;
}

void CAudioRenderer::OnInterrupt()
{
    std::lock_guard lock(m_mutex);
    m_roomMade.notify_all();
}

void CAudioRenderer::OnReset()
{
    if (IsStopped())
        m_device.reset();
    if (m_converter)
        m_converter->Reset();
    std::lock_guard lock(m_mutex);
    m_endTime.reset();
    if (m_queue)
        m_queue->Clear();
}

void CAudioRenderer::OnEndOfStream()
{
    if (!m_device)
        return CBaseRenderer::OnEndOfStream();
    std::lock_guard lock(m_mutex);
    m_endTime = m_queue->TailTime();
}

void CAudioRenderer::OpenDevice(const PcmFormat& format)
{
    m_device.emplace(format.sampleRate, format.channels, AudioOutput::MissingDevice::Told, m_deviceName);
    m_converter.emplace(m_device->SampleRate(), m_device->Channels());
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace(m_device->SampleRate(), m_device->Channels(), kQueueLength);
        m_deviceStarted = SteadyTime();
        m_settled = false;
        m_lastDelay.reset();
    }
    m_device->Start(std::bind_front(&CAudioRenderer::Play, this));
}

HRESULT CAudioRenderer::Receive(IMediaSample& sample)
{
    if (!GetSyncSource())
        return CBaseRenderer::Receive(sample);
    const SampleProperties& properties = sample.Properties();
    if (properties.preroll && properties.start.value_or(0) >= 0)
        return S_OK;

    const PcmFormat format = *PcmFormat::Of(Input().CurrentMediaType());
    if (!m_device)
        OpenDevice(format);
    const Segment segment = Input().CurrentSegment();
    const auto sound = m_converter->Convert(sample.Data(), format, segment.rate);
    {
        std::lock_guard lock(m_mutex);
        m_segment = segment;
    }
    return sound ? Enqueue(*sound, properties.start) : sound.Code();
}

/// From the end of the queue to a sample's start: positive for a gap, negative for a sample that comes late.
int64_t CAudioRenderer::FramesUntil(std::optional<REFERENCE_TIME> start) const
{
    const REFERENCE_TIME distance = start ? SubtractTimes(*start, m_queue->TailTime()) : 0;
    return m_queue->IsEmpty() || std::abs(distance) > kSeamTolerance ? m_queue->FramesIn(distance) : 0;
}

HRESULT CAudioRenderer::Enqueue(std::span<const float> sound, std::optional<REFERENCE_TIME> start)
{
    std::unique_lock lock(m_mutex);
    const auto drop = [&](int64_t frames) {
        sound = sound.subspan(size_t(std::min(frames, std::ssize(sound) / m_queue->Channels()) * m_queue->Channels()));
    };
    if (start && *start < 0) {
        drop(-m_queue->FramesIn(*start));
        start = 0;
    }

    const int64_t distance = FramesUntil(start);
    // The sound's own frame: while this waits for room, the device may skip the queue on to the clock, as it does
    // when a flush has taken the queue back to time 0 while the clock runs far on, and then less silence is owed.
    const int64_t soundFrame = m_queue->TailFrame() + distance;
    int64_t lateness = std::max<int64_t>(-distance, 0);
    while (!sound.empty()) {
        if (Input().CheckStreaming() != S_OK)
            return S_FALSE;
        m_queue->PushSilence(std::max<int64_t>(soundFrame - m_queue->TailFrame(), 0));
        drop(m_queue->Push(sound));
        if (m_queue->TailTime() - m_queue->HeadTime() >= kCueLength)
            MarkCued();
        // Late sound gives way only to a full queue: a source that can never catch up is still heard.
        drop(std::exchange(lateness, 0));
        if (!sound.empty())
            m_roomMade.wait(lock);
    }
    return S_OK;
}

void CAudioRenderer::Play(std::span<float> samples, REFERENCE_TIME delay)
{
    std::lock_guard lock(m_mutex);
    FollowDeviceSettling(samples.size(), delay);
    if (!m_running)
        return void(std::ranges::fill(samples, 0.0f));
    // While pictures are paced, the first sound of a run by our own clock waits for their cadence, so that each start
    // and seek puts a film's frames at the same place among the pictures shown.
    if (!m_running->otherClock && !m_running->heardOffset && m_segment.rate == 1.0 && CurrentPictureCadence()) {
        if (!m_settled)
            return void(std::ranges::fill(samples, 0.0f));
        const auto channels = size_t(m_queue->Channels());
        const REFERENCE_TIME wait = WaitForPictureCadence(m_segment.start + m_queue->HeadTime(), delay);
        const size_t silent = std::min(size_t(m_queue->FramesIn(wait)) * channels, samples.size());
        std::fill_n(samples.begin(), silent, 0.0f);
        if (silent == samples.size())
            return;
        samples = samples.subspan(silent);
        delay += wait;
    }
    if (!KeepInStep(delay))
        return void(std::ranges::fill(samples, 0.0f));
    if (m_endTime && m_queue->HeadTime() - delay >= *m_endTime)
        MarkFinished();
    m_queue->Take(samples);
    ApplyLevels(samples, size_t(m_queue->Channels()));
    m_roomMade.notify_all();
}

void CAudioRenderer::FollowDeviceSettling(size_t samples, REFERENCE_TIME delay)
{
    if (m_settled)
        return;
    const REFERENCE_TIME taken = m_queue->DurationOf(int64_t(samples) / m_queue->Channels());
    m_settled = (m_lastDelay && delay - *m_lastDelay < taken / 2) || SteadyTime() - m_deviceStarted >= kDeviceSettling;
    m_lastDelay = delay;
}

/// Moves our clock to the sound, or the sound to the clock. False when the head of the queue is not due yet.
bool CAudioRenderer::KeepInStep(REFERENCE_TIME delay)
{
    Running& running = *m_running;
    const REFERENCE_TIME now = SteadyTime();
    const REFERENCE_TIME reported = m_queue->HeadTime() - delay - now;
    REFERENCE_TIME& offset = running.heardOffset.emplace(running.heardOffset.value_or(reported));
    offset += (reported - offset) / kSmoothing;

    const REFERENCE_TIME clockTime = running.otherClock ? running.otherClock->GetTime() : m_clock.GetTime();
    const REFERENCE_TIME lead = (now + offset) - (clockTime - running.start);
    const bool inStep = std::abs(lead) <= (running.otherClock ? kSlaveTolerance : delay + kLongestStandstill);
    if (inStep) {
        // Live sound is heard as late as it came: moving the clock back to it would stand the times of the graph's
        // other live streams, a camera's, which already went by it.
        if (!running.otherClock && !running.live)
            m_clock.SetTime(running.start + now + offset);
        return true;
    }

    running.heardOffset.reset();
    const REFERENCE_TIME behind = (clockTime - running.start) - (now + reported);
    m_queue->Skip(m_queue->FramesIn(std::max<REFERENCE_TIME>(behind, 0)));
    return behind >= 0;
}

void CAudioRenderer::ApplyLevels(std::span<float> samples, size_t channels) const
{
    // The speakers come in pairs of left and right, but for the centre and the bass.
    constexpr size_t kCentrePair = 1;
    const int balance = m_balance;
    const float gain = GainOf(m_volume);
    const float sides[] = {GainOf(std::min(-balance, 0)), GainOf(std::min(balance, 0))};
    for (size_t channel = 0; channel < channels; ++channel) {
        const float level = channel / 2 == kCentrePair ? gain : gain * sides[channel % 2];
        for (size_t i = channel; i < samples.size(); i += channels)
            samples[i] *= level;
    }
}
