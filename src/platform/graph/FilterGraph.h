#pragma once

#include "platform/graph/GraphControls.h"
#include "platform/graph/GraphPlayback.h"

/// The plain graph: it owns filters, connects them, and builds from the registry by merit. It answers for
/// `GraphPlayback` and `GraphControls` too.
///
/// Lock order: the graph's lock, a filter's state lock, everything else. The last reference to a graph is never
/// released on one of its streaming threads.
class CFilterGraph final : public CUnknown, public IFilterGraph2 {
public:
    explicit CFilterGraph(IUnknown* outer = nullptr);
    ~CFilterGraph() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT AddFilter(IBaseFilter& filter, const QString& name) override;
    HRESULT RemoveFilter(IBaseFilter& filter) override;
    FilterList EnumFilters() override;
    ComPtr<IBaseFilter> FindFilterByName(const QString& name) override;
    HRESULT ConnectDirect(IPin& output, IPin& input, const CMediaType* type) override;
    HRESULT Reconnect(IPin& pin, const CMediaType* type) override;
    HRESULT Disconnect(IPin& pin) override;
    HRESULT SetDefaultSyncSource() override { return m_playback.SetDefaultSyncSource(); }

    HRESULT Connect(IPin& output, IPin& input) override;
    HRESULT Render(IPin& output) override { return RenderEx(output, RenderMode::AnyRenderer); }
    HRESULT RenderEx(IPin& output, RenderMode mode) override;
    HRESULT RenderFile(const QString& fileName) override;
    Result<ComPtr<IBaseFilter>> AddSourceFilter(const QString& fileName, const QString& filterName) override;
    void Abort() override;
    bool ShouldOperationContinue() override { return !m_aborted; }

    /// Stops the graph and removes every filter. An outer object calls this from its `FinalRelease`.
    void Shutdown();

private:
    void FinalRelease() override { Shutdown(); }
    bool Contains(IBaseFilter& filter);
    HRESULT BreakConnection(IPin& pin);

    CCritSec m_lock;
    std::atomic<bool> m_aborted = false;
    std::mutex m_filtersMutex; ///< Innermost. The list is changed under both locks, and read under either.
    FilterList m_filters;
    GraphPlayback m_playback{*this, m_lock};
    GraphControls m_controls{*this};
};
