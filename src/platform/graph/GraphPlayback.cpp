/*
 * Drives the filters between stopped, paused and running, and keeps the timeline in step with the
 * streams. A run goes by way of paused: once the renderers are cued, or have had long enough, the
 * filters are all given one start time, by the caller if possible and otherwise by the starter
 * thread. m_wanted is the state asked for, m_actual the one the filters were put in. Seeks and
 * rate changes meet in MoveStreams, with a running graph paused first. Public methods call each
 * other with the graph's lock held, so that lock must be recursive.
 */
#include "platform/graph/GraphPlayback.h"

#include "platform/base/Thread.h"
#include "platform/graph/ReferenceClock.h"

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

/// A stream that is declared but brings nothing must not keep the others from playing.
constexpr auto kLongestCue = 5s;
/// How soon the starter notices that it is no longer needed.
constexpr auto kCueSlice = 20ms;

std::chrono::milliseconds TimeUntil(SteadyClock::time_point deadline)
{
    // Rounded up, so that 0.4 ms left gives a wait of 1 ms and not a mere poll. A deadline that
    // has passed gives 0.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()), 0ms);
}

/// Calls each seeker. Those that cannot seek do not count, unless none can.
HRESULT CallEach(const std::vector<ComPtr<IMediaSeeking>>& seekers, const std::function<HRESULT(IMediaSeeking&)>& call)
{
    HRESULT outcome = E_NOTIMPL;
    for (IMediaSeeking* seeker : seekers) {
        const HRESULT result = call(*seeker);
        // The first real failure sticks, but the remaining seekers are still called. E_NOTIMPL,
        // S_FALSE, E_FAIL and S_OK in turn give E_FAIL; without the E_FAIL they give S_OK.
        if (result != E_NOTIMPL && (outcome == E_NOTIMPL || Succeeded(outcome)))
            outcome = Failed(result) ? result : S_OK;
    }
    return outcome;
}

} // namespace

GraphPlayback::GraphPlayback(IFilterGraph& graph, CCritSec& graphLock)
    : CUnknown(&graph), m_graph(graph), m_lock(graphLock), m_events(graph)
{}

void* GraphPlayback::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaEventEx>(&m_events, iid))
        return found;
    return FindInterface<IMediaControl, IMediaFilter, IMediaSeeking, IVideoFrameStep, IMediaEventSink>(this, iid);
}

FilterList GraphPlayback::Renderers() const
{
    FilterList renderers = m_graph.EnumFilters();
    // A renderer with nothing connected to its input gets no samples, so waiting for its
    // completion would never end.
    std::erase_if(renderers, [](IBaseFilter* filter) {
        return !IsRenderer(*filter) || NeighboursOf(*filter, PinDirection::Input).empty();
    });
    return renderers;
}

std::vector<ComPtr<IMediaSeeking>> GraphPlayback::Seekers() const
{
    std::vector<ComPtr<IMediaSeeking>> seekers;
    for (IBaseFilter* renderer : Renderers()) {
        if (auto seeker = ComQuery<IMediaSeeking>(renderer))
            seekers.push_back(std::move(seeker));
    }
    return seekers;
}

ComPtr<IVideoFrameStep> GraphPlayback::Stepper() const
{
    for (IBaseFilter* renderer : Renderers()) {
        if (auto stepper = ComQuery<IVideoFrameStep>(renderer); stepper && stepper->CanStep())
            return stepper;
    }
    return nullptr;
}

// The clock

HRESULT GraphPlayback::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_lock);
    if (m_wanted != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    // Keeps PauseFilters from replacing this clock at the next start, even when it is null.
    m_choosesClock = false;
    UseClock(clock);
    return S_OK;
}

HRESULT GraphPlayback::SetDefaultSyncSource()
{
    CAutoLock lock(m_lock);
    if (m_wanted != FilterState::Stopped)
        return VFW_E_NOT_STOPPED;
    m_choosesClock = true;
    ChooseClock();
    return S_OK;
}

void GraphPlayback::UseClock(ComPtr<IReferenceClock> clock)
{
    for (IBaseFilter* filter : m_graph.EnumFilters())
        filter->SetSyncSource(clock);
    m_timeline.SetClock(std::move(clock));
}

void GraphPlayback::ChooseClock()
{
    for (IBaseFilter* renderer : Renderers()) {
        if (auto clock = ComQuery<IReferenceClock>(renderer))
            return UseClock(std::move(clock));
    }
    UseClock(MakeCom<CReferenceClock>());
}

void GraphPlayback::OnFilterRemoved(IBaseFilter& filter)
{
    // The clock leaves with its filter, so the others let go of it now, and PauseFilters chooses a
    // new one at the next start from stopped.
    if (IsSameObject(m_timeline.Clock(), &filter)) {
        m_choosesClock = true;
        UseClock(nullptr);
    }
    filter.SetSyncSource(nullptr);
}

// States

void GraphPlayback::Enter(FilterState wanted, FilterState actual)
{
    // GetState and the starter read the states under this mutex, without the graph's lock. The
    // deadline is set at each change but matters only while a run waits.
    std::lock_guard lock(m_stateMutex);
    m_wanted = wanted;
    m_actual = actual;
    m_cueDeadline = SteadyClock::now() + kLongestCue;
    m_stateChanged.notify_all();
}

HRESULT GraphPlayback::PauseFilters()
{
    if (m_actual == FilterState::Stopped) {
        m_events.ForgetOutcome();
        if (m_choosesClock)
            ChooseClock();
    }
    m_timeline.Hold();
    for (IBaseFilter* filter : DownstreamFirst(m_graph.EnumFilters())) {
        if (const HRESULT result = filter->Pause(); Failed(result)) {
            // Some filters are paused by now, so all are stopped and that state is recorded. After
            // a success, recording the state is left to the caller.
            StopFilters();
            return result;
        }
    }
    return S_OK;
}

void GraphPlayback::StopFilters()
{
    for (IBaseFilter* filter : DownstreamFirst(m_graph.EnumFilters()))
        filter->Stop();
    Enter(FilterState::Stopped, FilterState::Stopped);
}

HRESULT GraphPlayback::Pause()
{
    CAutoLock lock(m_lock);
    // While a run waits for its cue the filters are paused already, and Enter alone calls the run
    // off.
    if (m_actual != FilterState::Paused)
        RETURN_IF_FAILED(PauseFilters());
    Enter(FilterState::Paused, FilterState::Paused);
    return WaitForCue(0ms) ? S_OK : S_FALSE;
}

HRESULT GraphPlayback::Stop()
{
    CAutoLock lock(m_lock);
    if (m_wanted == FilterState::Stopped)
        return S_OK;
    // Holds the timeline before the position is read. A failure makes no difference, as the
    // filters are stopped next anyway.
    if (m_actual == FilterState::Running)
        PauseFilters();
    const REFERENCE_TIME position = GetCurrentPosition().ValueOr(0);
    StopFilters();

    // Streams that cannot be moved begin again at 0.
    if (Failed(MoveStreams(SeekPosition::At(position), {}, GetRate())))
        m_timeline.Rebase(0, GetRate());
    return S_OK;
}

HRESULT GraphPlayback::Run()
{
    CAutoLock lock(m_lock);
    if (m_wanted == FilterState::Running)
        return m_actual == FilterState::Running ? S_OK : S_FALSE;
    RETURN_IF_FAILED(Pause());
    // Notify has held the timeline at the picture last stepped to, and this seek brings the other
    // streams there. If it fails, the run still goes ahead.
    if (std::exchange(m_stepped, false))
        MoveStreams(SeekPosition::At(m_timeline.Position()), {}, GetRate());
    return RunWhenCued();
}

HRESULT GraphPlayback::RunWhenCued()
{
    if (WaitForCue(0ms))
        return StartClock();
    Enter(FilterState::Running, FilterState::Paused);
    // Made by the first run that has to wait, then kept for later ones until Shutdown.
    if (!m_starter.joinable())
        m_starter = std::jthread([this](std::stop_token stop) { StarterThread(stop); });
    return S_FALSE;
}

HRESULT GraphPlayback::StartClock()
{
    const FilterList renderers = Renderers();
    // Must come before the filters run: a renderer with little left may complete at once, and Post
    // drops a completion from a filter that is not listed.
    m_events.ExpectCompletionOf({renderers.begin(), renderers.end()});
    const REFERENCE_TIME start = m_timeline.Start();
    for (IBaseFilter* filter : DownstreamFirst(m_graph.EnumFilters())) {
        if (const HRESULT result = filter->Run(start); Failed(result)) {
            m_timeline.Hold();
            StopFilters();
            return result;
        }
    }
    Enter(FilterState::Running, FilterState::Running);
    return S_OK;
}

bool GraphPlayback::WaitForCue(std::chrono::milliseconds timeout) const
{
    const auto deadline = SteadyClock::now() + timeout;
    // What a live source feeds cannot be cued: it has nothing before the run.
    return std::ranges::all_of(m_graph.EnumFilters(), [&](IBaseFilter* filter) {
        // The filters share one deadline: of 20 ms, if the first takes 15, the next has 5. A
        // timeout of 0 only asks.
        return IsFedLive(*filter) || filter->GetState(TimeUntil(deadline)).settled;
    });
}

void GraphPlayback::StarterThread(std::stop_token stop)
{
    SetThreadName("graph starter");
    const auto runIsWaiting = [this] { return m_wanted != m_actual; };
    while (!stop.stop_requested()) {
        // The wait gives false only when a stop is requested and no run is waiting. The mutex is
        // released at the end of this statement.
        if (std::unique_lock lock(m_stateMutex); !m_stateChanged.wait(lock, stop, runIsWaiting))
            return;
        // Neither lock is held here, so Pause or Stop can call the run off meanwhile.
        WaitForCue(kCueSlice);

        CAutoLock lock(m_lock);
        // Checked again under the graph's lock, as the state may have changed during the wait.
        // Once 5 s have passed since Enter, the clock starts even if a renderer is still not cued.
        if (runIsWaiting() && (WaitForCue(0ms) || SteadyClock::now() >= m_cueDeadline)) {
            // Run has already returned S_FALSE, so a failure is reported as an event.
            if (const HRESULT result = StartClock(); Failed(result))
                m_events.Post({EC_ERRORABORT, result});
        }
    }
}

StateReport GraphPlayback::GetState(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_stateMutex);
    const FilterState wanted = m_wanted;
    if (wanted != FilterState::Paused) {
        const bool settled = m_stateChanged.wait_for(lock, timeout, [this] { return m_wanted == m_actual; });
        // Read again, because the wanted state can change during the wait.
        return {m_wanted, settled};
    }
    // Waiting for the cue can take the whole timeout, and Enter needs the mutex in that time.
    lock.unlock();
    return {wanted, WaitForCue(timeout)};
}

HRESULT GraphPlayback::WhileStopped(const std::function<HRESULT()>& change)
{
    CAutoLock lock(m_lock);
    // Taken from the wanted state, so that a run still waiting for its cue is resumed as a run.
    const FilterState before = m_wanted;
    Stop();
    const HRESULT result = change();
    // The state is restored even if the change failed. A failure to restore is returned in place
    // of the change's result.
    if (before != FilterState::Stopped)
        RETURN_IF_FAILED(before == FilterState::Running ? Run() : Pause());
    return result;
}

void GraphPlayback::Shutdown()
{
    // Requests a stop and joins. The thread takes the graph's lock, so this comes before locking,
    // and the caller must not hold that lock either.
    m_starter = {};
    CAutoLock lock(m_lock);
    m_events.SetNotifyCallback({});
    StopFilters();
    UseClock(nullptr);
    m_events.Clear();
}

// Position

uint32_t GraphPlayback::GetCapabilities()
{
    std::optional<uint32_t> common;
    for (IMediaSeeking* seeker : Seekers()) {
        // A seeker that reports 0 is left out, so that it does not clear the rest: 0x7, 0 and 0x5
        // give 0x5.
        if (const uint32_t capabilities = seeker->GetCapabilities())
            common = common.value_or(capabilities) & capabilities;
    }
    return common.value_or(0) | AM_SEEKING_CanGetCurrentPos;
}

Result<REFERENCE_TIME> GraphPlayback::Latest(Result<REFERENCE_TIME> (IMediaSeeking::*question)())
{
    Result<REFERENCE_TIME> latest = Failure{E_NOTIMPL};
    for (IMediaSeeking* seeker : Seekers()) {
        // Sound of 60 s with a picture of 58 s gives 60 s. Seekers that fail are passed over.
        if (const auto answer = (seeker->*question)(); answer && (!latest || *answer > *latest))
            latest = answer;
    }
    return latest;
}

Result<REFERENCE_TIME> GraphPlayback::GetDuration()
{
    return Latest(&IMediaSeeking::GetDuration);
}

Result<REFERENCE_TIME> GraphPlayback::GetStopPosition()
{
    return Latest(&IMediaSeeking::GetStopPosition);
}

Result<REFERENCE_TIME> GraphPlayback::GetCurrentPosition()
{
    REFERENCE_TIME position = m_timeline.Position();
    if (!m_timeline.Clock())
        position = std::max(position, Latest(&IMediaSeeking::GetCurrentPosition).ValueOr(0));
    const REFERENCE_TIME stop = GetStopPosition().ValueOr(0);
    // With a stop of 60 s, a timeline at 60.3 s reports 60 s. A stop that is 0 or unknown sets no
    // limit.
    return stop > 0 ? std::min(position, stop) : position;
}

HRESULT GraphPlayback::MoveStreams(SeekPosition current, SeekPosition stop, double rate)
{
    m_events.ForgetOutcome();
    RETURN_IF_FAILED(CallEach(Seekers(), [&](IMediaSeeking& seeker) { return seeker.SetPositions(current, stop); }));
    // Follows the seekers' success, so a failed seek leaves the timeline as it was. The time is
    // used as it stands, so callers must pass an absolute position.
    m_timeline.Rebase(current.time, rate);
    m_stepped = false;
    return S_OK;
}

HRESULT GraphPlayback::SetPositions(SeekPosition current, SeekPosition stop)
{
    CAutoLock lock(m_lock);
    if (current.positioning == Positioning::None && stop.positioning == Positioning::None)
        return S_OK;
    const bool wasRunning = m_wanted == FilterState::Running;
    if (wasRunning)
        RETURN_IF_FAILED(Pause());

    // The sources have read ahead, so only the graph can say what a relative position is relative to.
    const Segment now{GetCurrentPosition().ValueOr(0), GetStopPosition().ValueOr(kMaxTime)};
    // At 3 s, a relative move of -5 s leads to -2 s, which is raised to 0 below.
    const Segment target = now.Moved(current, stop);
    // A stop that the caller left alone stays None, so the fallback kMaxTime never reaches the
    // seekers.
    if (stop.positioning != Positioning::None)
        stop = SeekPosition::At(target.stop);
    const HRESULT result = MoveStreams(SeekPosition::At(std::max<REFERENCE_TIME>(target.start, 0)), stop, m_nextRate);

    // Playing goes on even if the move failed; the move's result is still returned.
    if (wasRunning)
        RETURN_IF_FAILED(RunWhenCued());
    return result;
}

HRESULT GraphPlayback::SetRate(double rate)
{
    CAutoLock lock(m_lock);
    const double before = GetRate();
    // Put this way round to reject NaN along with 0 and negative rates.
    if (!(rate > 0))
        return E_INVALIDARG;
    if (rate == before)
        return S_OK;

    const auto apply = [this](double value) {
        m_nextRate = value;
        return CallEach(Seekers(), [&](IMediaSeeking& seeker) { return seeker.SetRate(value); });
    };
    HRESULT result = apply(rate);
    // A seek to the present position brings the new rate into use: SetPositions hands m_nextRate
    // on to the timeline.
    if (Succeeded(result))
        result = SetPositions({Positioning::Relative, 0}, {});
    // Some seekers may have accepted the new rate, so all are given the old one again.
    if (Failed(result))
        apply(before);
    return result;
}

// Steps and events

HRESULT GraphPlayback::Step(int frames)
{
    CAutoLock lock(m_lock);
    // Looked up before pausing, so that a graph that cannot step plays on undisturbed.
    const auto stepper = Stepper();
    if (!stepper)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(Pause());
    RETURN_IF_FAILED(stepper->Step(frames));
    m_stepped = true;
    return S_OK;
}

void GraphPlayback::CancelStep()
{
    if (const auto stepper = Stepper())
        stepper->CancelStep();
}

// Takes no graph lock, since the lock's holder may be waiting for the very thread that sends the
// event. A finished step holds the timeline at its picture, which is where Run later sends the
// streams.
void GraphPlayback::Notify(GraphEvent event)
{
    if (event.code == EC_STEP_COMPLETE && event.param1 != kNoTime)
        m_timeline.HoldAt(std::max<REFERENCE_TIME>(event.param1, 0));
    m_events.Post(std::move(event));
}
