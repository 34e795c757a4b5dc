#pragma once

#include "platform/base/Sync.h"
#include "platform/graph/GraphEvents.h"
#include "platform/graph/Timeline.h"
#include "platform/graph/Topology.h"

#include <thread>

/// The half of a graph that plays it: states, the clock, position, seeking, rate, frame steps and events.
///
/// Methods that change something take the graph's lock, whose holder waits for streaming threads. Those that only
/// ask do not, and any thread may call them.
class GraphPlayback final : public CUnknown,
                            public IMediaControl,
                            public IMediaFilter,
                            public IMediaSeeking,
                            public IVideoFrameStep,
                            public IMediaEventSink {
public:
    GraphPlayback(IFilterGraph& graph, CCritSec& graphLock);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    /// The position is kept.
    HRESULT Stop() override;
    StateReport GetState(std::chrono::milliseconds timeout) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    ComPtr<IReferenceClock> GetSyncSource() const override { return m_timeline.Clock(); }

    uint32_t GetCapabilities() override;
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override;
    Result<REFERENCE_TIME> GetCurrentPosition() override;
    HRESULT SetPositions(SeekPosition current, SeekPosition stop) override;
    HRESULT SetRate(double rate) override;
    double GetRate() override { return m_timeline.Rate(); }

    HRESULT Step(int frames) override;
    bool CanStep() override { return Stepper() != nullptr; }
    void CancelStep() override;

    void Notify(GraphEvent event) override;

    HRESULT SetDefaultSyncSource();
    /// A filter is about to leave the graph, perhaps with the clock.
    void OnFilterRemoved(IBaseFilter& filter);
    /// Stops the graph for `change`, then returns to the state and the position that it had.
    HRESULT WhileStopped(const std::function<HRESULT()>& change);
    /// Stops for good, and lets go of every filter.
    void Shutdown();

private:
    FilterList Renderers() const;
    std::vector<ComPtr<IMediaSeeking>> Seekers() const;
    ComPtr<IVideoFrameStep> Stepper() const;
    Result<REFERENCE_TIME> Latest(Result<REFERENCE_TIME> (IMediaSeeking::*question)());

    void UseClock(ComPtr<IReferenceClock> clock);
    void ChooseClock();
    HRESULT PauseFilters();
    void StopFilters();
    HRESULT StartClock();
    HRESULT RunWhenCued();
    bool WaitForCue(std::chrono::milliseconds timeout) const;
    void StarterThread(std::stop_token stop);
    HRESULT MoveStreams(SeekPosition current, SeekPosition stop, double rate);
    void Enter(FilterState wanted, FilterState actual);

    IFilterGraph& m_graph;
    CCritSec& m_lock;
    Timeline m_timeline;
    GraphEvents m_events;
    bool m_choosesClock = true;
    /// The rate that the sources have been given for their next segment.
    double m_nextRate = 1.0;
    /// Steps move the picture alone; the other streams are brought along when playing goes on.
    bool m_stepped = false;

    /// Both are written under the graph's lock and this mutex. They differ while a run waits for the renderers.
    mutable std::mutex m_stateMutex;
    std::condition_variable_any m_stateChanged;
    FilterState m_wanted = FilterState::Stopped;
    FilterState m_actual = FilterState::Stopped;
    std::chrono::steady_clock::time_point m_cueDeadline;
    std::jthread m_starter;
};
