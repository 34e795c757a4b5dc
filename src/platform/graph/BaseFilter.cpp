/*
 * Keeps a filter's state and tells its connected pins when it leaves or enters the stopped state.
 * State changes run one at a time under the state lock, while the state itself is atomic, so
 * streaming threads read it without that lock. Clock, graph and name sit behind a separate mutex
 * that is held just long enough to copy or swap them.
 */
#include "platform/graph/BaseFilter.h"

#include "platform/graph/BasePin.h"

void* CBaseFilter::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IBaseFilter, IMediaFilter, IPersist>(this, iid);
}

HRESULT CBaseFilter::Stop()
{
    CAutoLock lock(m_stateLock);
    // The state changes before the pins hear of it, so a streaming thread already sees the stop
    // while they shut down. A second `Stop` leaves the pins alone.
    if (m_state.exchange(FilterState::Stopped) != FilterState::Stopped)
        DeactivatePins();
    return S_OK;
}

HRESULT CBaseFilter::Pause()
{
    CAutoLock lock(m_stateLock);
    // Coming from running or paused, the pins are active already.
    if (m_state.exchange(FilterState::Paused) != FilterState::Stopped)
        return S_OK;

    for (CBasePin* pin : Pins()) {
        const HRESULT result = pin->IsConnected() ? pin->Active() : S_OK;
        if (Failed(result)) {
            // Pins that were not reached yet get `Inactive` as well, so it must cope without an
            // earlier `Active`.
            m_state = FilterState::Stopped;
            DeactivatePins();
            return result;
        }
    }
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_stateLock);
    if (IsStopped())
        RETURN_IF_FAILED(Pause());
    // Set before the state, so that `StreamTime` does not pair the running state with the start of
    // an earlier run.
    m_startTime = start;
    m_state = FilterState::Running;
    return S_OK;
}

void CBaseFilter::DeactivatePins()
{
    for (CBasePin* pin : Pins()) {
        if (pin->IsConnected())
            pin->Inactive();
    }
}

StateReport CBaseFilter::GetState(std::chrono::milliseconds)
{
    return {m_state};
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    const bool isOwn = IsSameObject(clock, this);
    // Declared before the lock, so the old clock that the swap puts here is released after the
    // mutex is free.
    ComPtr<IReferenceClock> held = isOwn ? nullptr : clock;
    std::lock_guard lock(m_placeMutex);
    std::swap(m_clock, held);
    m_ownClock = isOwn ? clock : nullptr;
    return S_OK;
}

ComPtr<IReferenceClock> CBaseFilter::GetSyncSource() const
{
    std::lock_guard lock(m_placeMutex);
    return m_ownClock ? m_ownClock : m_clock.Get();
}

std::optional<REFERENCE_TIME> CBaseFilter::StreamTime() const
{
    const auto clock = GetSyncSource();
    if (!clock || m_state != FilterState::Running)
        return std::nullopt;
    // With a start of 1000 and a clock at 1500 the stream time is 500; before the start it is
    // negative.
    return clock->GetTime() - m_startTime;
}

std::vector<ComPtr<IPin>> CBaseFilter::EnumPins()
{
    std::vector<ComPtr<IPin>> pins;
    for (IPin* pin : Pins())
        pins.emplace_back(pin);
    return pins;
}

QString CBaseFilter::Name() const
{
    std::lock_guard lock(m_placeMutex);
    return m_name;
}

IFilterGraph* CBaseFilter::Graph() const
{
    std::lock_guard lock(m_placeMutex);
    return m_graph;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const QString& name)
{
    std::lock_guard lock(m_placeMutex);
    m_graph = graph;
    m_name = name;
    return S_OK;
}

void CBaseFilter::NotifyEvent(GraphEventCode code, int64_t param1, int64_t param2)
{
    // No reference is taken: the graph may be stopping its filters in its last moments, and outlives their threads.
    IFilterGraph* graph = Graph();
    if (auto* sink = graph ? static_cast<IMediaEventSink*>(graph->QueryInterface(IMediaEventSink::kIid)) : nullptr)
        sink->Notify({code, param1, param2, this});
}

HRESULT CBaseFilter::ReconnectPin(IPin& pin, const CMediaType* type)
{
    IFilterGraph* graph = Graph();
    return graph ? graph->Reconnect(pin, type) : VFW_E_NOT_IN_GRAPH;
}
