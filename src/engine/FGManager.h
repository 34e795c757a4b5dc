#pragma once

#include "engine/FilterTables.h"
#include "engine/GraphBuilder2.h"
#include "platform/graph/FilterGraph.h"

struct StreamPathStep {
    QString filterName;
    QString pinName;
};

/// From the source on.
using StreamPath = std::vector<StreamPathStep>;

struct DeadEnd {
    StreamPath path;
    std::vector<CMediaType> types;
};

/// A graph that builds from descriptors, which its subclasses supply, as well as from the registry, and remembers what
/// it could not render. Everything but building is the plain graph's, which it aggregates.
///
/// Lock order: the manager's lock, then the plain graph's. Listing filters and aborting take neither.
class CFGManager : public CUnknown, public IGraphBuilder2, public IGraphBuilderDeadEnd {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT AddFilter(IBaseFilter& filter, const QString& name) override;
    HRESULT RemoveFilter(IBaseFilter& filter) override { return m_graph.RemoveFilter(filter); }
    FilterList EnumFilters() override { return m_graph.EnumFilters(); }
    ComPtr<IBaseFilter> FindFilterByName(const QString& name) override { return m_graph.FindFilterByName(name); }
    /// Refuses a second filter of one class in a chain.
    HRESULT ConnectDirect(IPin& output, IPin& input, const CMediaType* type) override;
    HRESULT Reconnect(IPin& pin, const CMediaType* type) override { return m_graph.Reconnect(pin, type); }
    HRESULT Disconnect(IPin& pin) override { return m_graph.Disconnect(pin); }
    HRESULT SetDefaultSyncSource() override { return m_graph.SetDefaultSyncSource(); }

    HRESULT Connect(IPin& output, IPin& input) override { return BuildFrom(output, &input); }
    HRESULT Render(IPin& output) override { return RenderEx(output, RenderMode::AnyRenderer); }
    HRESULT RenderEx(IPin& output, RenderMode mode) override;
    HRESULT RenderFile(const QString& fileName) override;
    Result<ComPtr<IBaseFilter>> AddSourceFilter(const QString& fileName, const QString& filterName) override;
    void Abort() override { m_graph.Abort(); }
    bool ShouldOperationContinue() override { return m_graph.ShouldOperationContinue(); }

    HRESULT ConnectOutputToFilter(IPin& output, IBaseFilter& filter) override;
    HRESULT ConnectOutputToFilterDirect(IPin& output, IBaseFilter& filter, const CMediaType* type) override;
    HRESULT ConnectFilterOutputs(IBaseFilter& filter, IPin* input) override;
    HRESULT RemoveDownstream(IUnknown& filterOrPin) override;
    ComPtr<IUnknown> FindRetained(const IID& iid, bool remove) override;
    using IGraphBuilder2::FindRetained;

    size_t GetDeadEndCount() override;
    std::optional<DeadEndPath> GetDeadEndPath(size_t index) override;
    bool LoadedSource() override;

protected:
    void FinalRelease() override;

    CCritSec m_lock;
    FilterTables m_tables; ///< Filled by the constructors.

private:
    /// One output pin's search: towards `input`, or towards a renderer when that is null.
    struct Search {
        IPin& output;
        IPin* input;
        /// Some filter with outputs has taken the stream, so if it ends anywhere, it ends further down.
        bool wentFurther = false;
    };

    HRESULT BuildFrom(IPin& output, IPin* input);
    HRESULT TryShortcut(Search& search);
    HRESULT TryFiltersInGraph(Search& search);
    HRESULT TryNewFilters(Search& search);
    HRESULT TryFilter(Search& search, IBaseFilter& filter);
    std::vector<DescriptorPtr> CandidatesFor(const Search& search) const;
    void RecordDeadEnd(IPin& output);
    void PruneDeadEnds();

    Result<ComPtr<IBaseFilter>> AddSourceFilterInternal(const CFGFilter& descriptor, const QString& fileName,
                                                        const QString& filterName);
    ComPtr<IBaseFilter> TryOutsideSource(const QString& fileName, const QString& filterName);
    HRESULT AddAndLoad(IBaseFilter& filter, const QString& fileName, const QString& filterName, const CMediaType* type);

    CFilterGraph m_graph{this};
    StreamPath m_path;
    std::vector<DeadEnd> m_deadEnds;
    bool m_loadedSource = false;
    std::vector<ComPtr<IUnknown>> m_retained;
};
