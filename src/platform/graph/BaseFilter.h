#pragma once

#include "platform/base/Sync.h"
#include "platform/graph/GraphInterfaces.h"

class CBasePin;

/// A filter's state, clock and place in the graph. The derived class owns the pins and lists them in `Pins`.
class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    explicit CBaseFilter(const CLSID& clsid, IUnknown* outer = nullptr) : CUnknown(outer), m_clsid(clsid) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    CLSID GetClassID() const override { return m_clsid; }

    /// Leaving and entering the stopped state calls `Active` and `Inactive` on each connected pin.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    StateReport GetState(std::chrono::milliseconds timeout) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    ComPtr<IReferenceClock> GetSyncSource() const override;
    std::vector<ComPtr<IPin>> EnumPins() override;
    QString Name() const override;
    IFilterGraph* Graph() const override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const QString& name) override;

    /// Called from any thread. A filter whose pins come and go guards its list with a lock other than `StateLock`.
    virtual std::vector<CBasePin*> Pins() = 0;

    /// Serialises state changes, connections, flushes and seeks. Its holder may be waiting for a streaming thread, so
    /// a streaming thread never takes it.
    CCritSec& StateLock() const { return m_stateLock; }
    FilterState State() const { return m_state; }
    bool IsStopped() const { return m_state == FilterState::Stopped; }
    /// Empty unless the filter runs by a clock.
    std::optional<REFERENCE_TIME> StreamTime() const;

    void NotifyEvent(GraphEventCode code, int64_t param1 = 0, int64_t param2 = 0);
    HRESULT ReconnectPin(IPin& pin, const CMediaType* type);

protected:
    void SetClassID(const CLSID& clsid) { m_clsid = clsid; }

private:
    void DeactivatePins();

    CLSID m_clsid;
    mutable CCritSec m_stateLock;
    std::atomic<FilterState> m_state = FilterState::Stopped;
    std::atomic<REFERENCE_TIME> m_startTime = 0;

    mutable std::mutex m_placeMutex; ///< Innermost; guards the members below.
    IFilterGraph* m_graph = nullptr;
    QString m_name;
    ComPtr<IReferenceClock> m_clock;
    /// The clock when it is this filter itself, which must not keep itself alive.
    IReferenceClock* m_ownClock = nullptr;
};
