/*
 * Holds each sample on the streaming thread until its time comes, then has the derived class
 * render it. `InputPin::Receive` keeps the receive lock throughout, while `WaitForTurn` sleeps on
 * a condition that state changes, steps and flushes signal. To end such a wait, the state or the
 * flushing flag changes first, then `Interrupt` wakes the thread, and `Reset` takes the receive
 * lock once the thread has left. The receive lock is taken before the schedule mutex, which guards
 * the cue, the steps left and the last sample's times.
 */
#include "platform/graph/BaseRenderer.h"

namespace {

/// A clock that follows a device can be put forward, so a long wait looks at it again this often.
constexpr REFERENCE_TIME kLongestWait = 50 * kUnitsPerMillisecond;

/// A sample from before the segment, unless it lasts into it.
bool LiesBeforeSegment(const SampleProperties& sample)
{
    // A sample from -20 to 10 is kept, even when marked as preroll, and one from -20 to 0 is
    // dropped. For other samples the preroll mark decides.
    if (sample.start && sample.stop && *sample.start < 0)
        return *sample.stop <= 0;
    return sample.preroll;
}

} // namespace

CBaseRenderer::InputPin::InputPin(CBaseRenderer& renderer) : CBaseInputPin(renderer, "In"), m_renderer(renderer)
{
    AllowReconnectionWhileActive();
}

HRESULT CBaseRenderer::InputPin::SetMediaType(const CMediaType& type)
{
    CBaseInputPin::SetMediaType(type);
    return m_renderer.SetMediaType(type);
}

void CBaseRenderer::InputPin::BreakConnect()
{
    m_renderer.BreakConnect();
    CBaseInputPin::BreakConnect();
}

HRESULT CBaseRenderer::InputPin::Receive(IMediaSample& sample)
{
    CAutoLock lock(m_renderer.m_receiveLock);
    if (const HRESULT result = CBaseInputPin::Receive(sample); result != S_OK)
        return result;
    const HRESULT result = m_renderer.Receive(sample);
    // A failure that coincides with a stop or a flush is not reported, as the stream is ending
    // anyway.
    if (Failed(result) && CheckStreaming() == S_OK)
        m_renderer.NotifyEvent(EC_ERRORABORT, result);
    return result;
}

HRESULT CBaseRenderer::InputPin::EndOfStream()
{
    CAutoLock lock(m_renderer.m_receiveLock);
    if (CheckStreaming() == S_OK) {
        // A stream that ends without a sample must still cue the renderer, or a pause would not
        // settle.
        m_renderer.MarkCued();
        m_renderer.OnEndOfStream();
    }
    return S_OK;
}

HRESULT CBaseRenderer::InputPin::BeginFlush()
{
    // The flag must be up before the wake, or the waiting thread would find nothing changed and
    // sleep again.
    CBaseInputPin::BeginFlush();
    m_renderer.Interrupt();
    return S_OK;
}

HRESULT CBaseRenderer::InputPin::EndFlush()
{
    // The flag stays up until `Reset` has the receive lock. Cleared earlier, it could let a
    // waiting sample go on waiting with that lock held.
    m_renderer.Reset();
    return CBaseInputPin::EndFlush();
}

Result<REFERENCE_TIME> CBaseRenderer::Seeking::GetCurrentPosition()
{
    std::lock_guard lock(m_renderer.m_scheduleMutex);
    if (!m_renderer.m_lastStart)
        return Failure{VFW_E_SAMPLE_TIME_NOT_SET};
    return m_renderer.m_input.CurrentSegment().ToPosition(*m_renderer.m_lastStart);
}

CBaseRenderer::CBaseRenderer(const CLSID& clsid, IUnknown* outer) : CBaseFilter(clsid, outer) {}

void* CBaseRenderer::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
        return found;
    if (void* found = m_seeking.NonDelegatingQueryInterface(iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CBaseRenderer::Stop()
{
    CAutoLock stateLock(StateLock());
    // Sets the stopped state first, so that the thread woken by `Interrupt` gives up its sample
    // and frees the receive lock for `Reset`.
    CBaseFilter::Stop();
    {
        std::lock_guard lock(m_scheduleMutex);
        m_running = false;
    }
    Interrupt();
    Reset();
    return S_OK;
}

HRESULT CBaseRenderer::Pause()
{
    CAutoLock stateLock(StateLock());
    {
        std::lock_guard lock(m_scheduleMutex);
        m_running = false;
        m_scheduleChanged.notify_all();
    }
    RETURN_IF_FAILED(CBaseFilter::Pause());
    // Asks without waiting: S_FALSE means that a connected input has brought nothing to show yet.
    return CBaseRenderer::GetState({}).settled ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    CAutoLock stateLock(StateLock());
    // Start time and state are in place before `m_running` lets the streaming thread compare
    // stream times.
    RETURN_IF_FAILED(CBaseFilter::Run(start));
    std::lock_guard lock(m_scheduleMutex);
    m_running = true;
    m_stepsLeft = 0;
    m_scheduleChanged.notify_all();
    // The stream ended during the pause, and `MarkFinished` left the completion event for this
    // moment.
    if (m_finished)
        NotifyEvent(EC_COMPLETE);
    return S_OK;
}

StateReport CBaseRenderer::GetState(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_scheduleMutex);
    const bool settled = m_scheduleChanged.wait_for(
        lock, timeout, [this] { return m_cued || State() != FilterState::Paused || !m_input.IsConnected(); });
    return {State(), settled};
}

void CBaseRenderer::Interrupt()
{
    {
        // The stop and flush flags change outside this mutex. Taking it here means that a thread
        // which has just checked them is already waiting, and so does not miss the signal.
        std::lock_guard lock(m_scheduleMutex);
        m_scheduleChanged.notify_all();
    }
    OnInterrupt();
}

void CBaseRenderer::Reset()
{
    CAutoLock receiveLock(m_receiveLock);
    OnReset();
    std::lock_guard lock(m_scheduleMutex);
    m_cued = false;
    m_finished = false;
    m_stepsLeft = 0;
    m_lastStart.reset();
    m_lastStop.reset();
}

void CBaseRenderer::MarkCued()
{
    std::lock_guard lock(m_scheduleMutex);
    if (!std::exchange(m_cued, true))
        m_scheduleChanged.notify_all();
}

void CBaseRenderer::MarkFinished()
{
    std::lock_guard lock(m_scheduleMutex);
    // Counts once until the next `Reset`, and not at all if a stop or a flush cut the stream
    // short.
    if (m_input.CheckStreaming() != S_OK || std::exchange(m_finished, true))
        return;
    // No more pictures will come, so a step in progress counts as done.
    if (std::exchange(m_stepsLeft, 0) > 0)
        NotifyEvent(EC_STEP_COMPLETE, m_lastStart.value_or(kNoTime));
    if (m_running)
        NotifyEvent(EC_COMPLETE);
}

void CBaseRenderer::SetStepsLeft(int steps)
{
    std::lock_guard lock(m_scheduleMutex);
    // After the end of the stream a step completes at once. Otherwise steps add up, 2 left and 3
    // more making 5, and a count of 0 cancels them.
    if (m_finished && steps > 0)
        NotifyEvent(EC_STEP_COMPLETE, m_lastStart.value_or(kNoTime));
    else
        m_stepsLeft = steps > 0 ? m_stepsLeft + steps : 0;
    m_scheduleChanged.notify_all();
}

HRESULT CBaseRenderer::Receive(IMediaSample& sample)
{
    const SampleProperties& properties = sample.Properties();
    if (LiesBeforeSegment(properties))
        return S_OK;

    // A picture shown during a pause stays in this loop with `shown` set, until running or a
    // further step lets it go. It is then not drawn a second time.
    for (bool shown = false;; shown = true) {
        switch (WaitForTurn(properties, shown)) {
        case Turn::Abandon:
            return S_FALSE;
        case Turn::PassOver:
            return S_OK;
        case Turn::Render:
            // Reports how late the picture is: a start of 1000 at stream time 1200 sends 200
            // upstream, and an early one gives a negative value.
            if (const auto now = StreamTime(); m_showsPictures && now && properties.start)
                m_input.PassNotify({SubtractTimes(*now, *properties.start), *properties.start});
            return shown ? S_OK : Present(sample);
        case Turn::ShowAndHold:
            RETURN_IF_FAILED(Present(sample));
            break;
        case Turn::ShowAsStep:
            RETURN_IF_FAILED(Present(sample));
            NotifyEvent(EC_STEP_COMPLETE, properties.start.value_or(kNoTime));
            break;
        }
    }
}

HRESULT CBaseRenderer::Present(IMediaSample& sample)
{
    const HRESULT result = DoRenderSample(sample);
    if (const SampleProperties& properties = sample.Properties(); properties.start) {
        std::lock_guard lock(m_scheduleMutex);
        m_lastStart = properties.start;
        m_lastStop = properties.stop;
    }
    MarkCued();
    return result;
}

CBaseRenderer::Turn CBaseRenderer::WaitForTurn(const SampleProperties& sample, bool shown)
{
    std::unique_lock lock(m_scheduleMutex);
    while (m_input.CheckStreaming() == S_OK) {
        if (m_running) {
            // With a start of 1000 and 200 to render ahead, the sample is due at 800. One without
            // a start is due at once.
            if (WaitTowards(lock,
                            sample.start ? std::optional(SubtractTimes(*sample.start, RenderAhead())) : std::nullopt))
                return Turn::Render;
        } else if (const std::optional<Turn> turn = TurnWhilePaused(shown)) {
            return *turn;
        } else {
            m_scheduleChanged.wait(lock);
        }
    }
    return Turn::Abandon;
}

std::optional<CBaseRenderer::Turn> CBaseRenderer::TurnWhilePaused(bool shown)
{
    // With two steps asked, the held picture is passed over, the next takes the count to 1 and is
    // held, is passed over in turn, and the one after takes it to 0 and reports the step.
    if (!m_cued && m_showsPictures)
        return Turn::ShowAndHold;
    if (!std::exchange(m_cued, true))
        m_scheduleChanged.notify_all();
    if (m_stepsLeft == 0)
        return std::nullopt;
    if (shown)
        return Turn::PassOver;
    return --m_stepsLeft == 0 ? Turn::ShowAsStep : Turn::ShowAndHold;
}

/// True when the stream time `due` has come; otherwise waits for a while, or until something changes.
bool CBaseRenderer::WaitTowards(std::unique_lock<std::mutex>& lock, std::optional<REFERENCE_TIME> due)
{
    const std::optional<REFERENCE_TIME> now = StreamTime();
    // Without a running clock nothing can be timed, so the sample counts as due.
    if (!now || !due || *due <= *now)
        return true;
    // With 120 ms to go and a steady clock, the caller's loop waits 50, 50 and 20 ms, reading the
    // clock again each time.
    m_scheduleChanged.wait_for(lock, RefDuration(std::min(SubtractTimes(*due, *now), kLongestWait)));
    return false;
}

void CBaseRenderer::OnEndOfStream()
{
    // The last sample stays until its stop time, so completion is not announced while it still
    // lasts.
    std::unique_lock lock(m_scheduleMutex);
    // A pause holds the last sample like any other; only a step cuts it short.
    while (m_lastStop && m_stepsLeft == 0 && m_input.CheckStreaming() == S_OK) {
        if (!m_running)
            m_scheduleChanged.wait(lock);
        else if (WaitTowards(lock, m_lastStop))
            break;
    }
    // `MarkFinished` locks the same mutex, which is not recursive.
    lock.unlock();
    MarkFinished();
}

CBaseVideoRenderer::CBaseVideoRenderer(const CLSID& clsid, IUnknown* outer) : CBaseRenderer(clsid, outer)
{
    ShowPicturesWhilePaused();
}

void* CBaseVideoRenderer::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IVideoFrameStep>(this, iid))
        return found;
    return CBaseRenderer::NonDelegatingQueryInterface(iid);
}

HRESULT CBaseVideoRenderer::Step(int frames)
{
    if (frames < 1)
        return E_INVALIDARG;
    // Steps are counted only by a paused renderer, and `Run` clears them.
    if (State() != FilterState::Paused)
        return VFW_E_WRONG_STATE;
    SetStepsLeft(frames);
    return S_OK;
}
