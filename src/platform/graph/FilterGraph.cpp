/*
 * Keeps the list of filters and guards each change to it and to the connections between pins.
 * Automatic building goes to `ChainBuilder`, and running and clocks go to `m_playback`, which
 * shares the graph's lock. Methods that change the graph hold `m_lock` and call one another, as
 * `RenderFile` does `AddSourceFilter` and that `AddFilter`, so the lock has to allow the same
 * thread in again. `m_filtersMutex` covers just the list, which lets `EnumFilters` and `Abort`
 * work while another thread builds.
 */
#include "platform/graph/FilterGraph.h"

#include "platform/base/Paths.h"
#include "platform/graph/ChainBuilder.h"
#include "platform/graph/ClassRegistry.h"

CFilterGraph::CFilterGraph(IUnknown* outer) : CUnknown(outer) {}

CFilterGraph::~CFilterGraph()
{
    Shutdown();
}

void CFilterGraph::Shutdown()
{
    m_playback.Shutdown();
    // The loop walks a copy, so `RemoveFilter` can erase from the real list meanwhile.
    for (IBaseFilter* filter : EnumFilters())
        RemoveFilter(*filter);
}

void* CFilterGraph::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = m_playback.NonDelegatingQueryInterface(iid))
        return found;
    if (void* found = m_controls.NonDelegatingQueryInterface(iid))
        return found;
    return FindInterface<IUnknown, IFilterGraph, IGraphBuilder, IFilterGraph2>(this, iid);
}

bool CFilterGraph::Contains(IBaseFilter& filter)
{
    return std::ranges::count(EnumFilters(), &filter, &ComPtr<IBaseFilter>::Get) != 0;
}

HRESULT CFilterGraph::AddFilter(IBaseFilter& filter, const QString& name)
{
    CAutoLock lock(m_lock);
    // A filter belongs to one graph at a time; adding it twice to this one fails here too.
    if (filter.Graph())
        return E_UNEXPECTED;
    // Each try starts again from the given name: a third "Decoder" finds "Decoder" and "Decoder
    // 0001" taken and becomes "Decoder 0002".
    QString unique = name;
    for (int number = 1; FindFilterByName(unique); ++number)
        unique = name + QString::asprintf(" %04d", number);

    // Joining comes before listing, so a filter that refuses leaves nothing to undo in the list.
    RETURN_IF_FAILED(filter.JoinFilterGraph(this, unique));
    filter.SetSyncSource(m_playback.GetSyncSource());
    std::lock_guard filtersLock(m_filtersMutex);
    // New filters go to the front, so the list runs from the newest to the oldest.
    m_filters.emplace(m_filters.begin(), &filter);
    return unique == name ? S_OK : VFW_S_DUPLICATE_NAME;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter& filter)
{
    CAutoLock lock(m_lock);
    if (!Contains(filter))
        return VFW_E_NOT_IN_GRAPH;

    // The list may hold the last reference, and the erase below would then destroy the filter
    // while it is still in use.
    const ComPtr<IBaseFilter> keptAlive = &filter;
    const auto remove = [&] {
        // Outputs first: a splitter drops its outputs when it loses its input.
        for (const PinDirection direction : {PinDirection::Output, PinDirection::Input}) {
            // An unconnected pin gives S_FALSE, which does not end the loop. A real failure does,
            // and the filter then stays listed.
            for (IPin* pin : PinsOf(filter, direction))
                RETURN_IF_FAILED(BreakConnection(*pin));
        }
        filter.Stop();
        m_playback.OnFilterRemoved(filter);
        filter.JoinFilterGraph(nullptr, {});
        std::lock_guard filtersLock(m_filtersMutex);
        std::erase_if(m_filters, [&](IBaseFilter* listed) { return listed == &filter; });
        return S_OK;
    };
    // A filter with no connections can leave without the rest of the graph being stopped.
    const bool connected = std::ranges::any_of(filter.EnumPins(), [](IPin* pin) { return bool(pin->ConnectedTo()); });
    return connected ? m_playback.WhileStopped(remove) : remove();
}

FilterList CFilterGraph::EnumFilters()
{
    // Returns a copy whose references keep the filters alive after the mutex is released.
    std::lock_guard lock(m_filtersMutex);
    return m_filters;
}

ComPtr<IBaseFilter> CFilterGraph::FindFilterByName(const QString& name)
{
    const FilterList filters = EnumFilters();
    const auto found = std::ranges::find(filters, name, [](IBaseFilter* filter) { return filter->Name(); });
    return found != filters.end() ? *found : nullptr;
}

HRESULT CFilterGraph::ConnectDirect(IPin& output, IPin& input, const CMediaType* type)
{
    CAutoLock lock(m_lock);
    if (output.Direction() != PinDirection::Output || input.Direction() != PinDirection::Input)
        return VFW_E_INVALID_DIRECTION;
    if (!Contains(output.Filter()) || !Contains(input.Filter()))
        return VFW_E_NOT_IN_GRAPH;
    // With A feeding B and B feeding C, joining C's output to A's input is refused, since A is
    // found upstream of C.
    if (AnyUpstream(output.Filter(), [&](IBaseFilter& filter) { return &filter == &input.Filter(); }))
        return VFW_E_CIRCULAR_GRAPH;
    return output.Connect(input, type);
}

HRESULT CFilterGraph::BreakConnection(IPin& pin)
{
    // Each `Disconnect` drops only its own end, so the peer must be fetched before the pin forgets
    // it. Callers hold `m_lock`.
    const ComPtr<IPin> peer = pin.ConnectedTo();
    if (!peer)
        return S_FALSE;
    RETURN_IF_FAILED(pin.Disconnect());
    RETURN_IF_FAILED(peer->Disconnect());
    return S_OK;
}

HRESULT CFilterGraph::Disconnect(IPin& pin)
{
    CAutoLock lock(m_lock);
    return BreakConnection(pin);
}

HRESULT CFilterGraph::Reconnect(IPin& pin, const CMediaType* type)
{
    CAutoLock lock(m_lock);
    // Either end may be given; the pin is taken for the output and swapped if it is the input.
    ComPtr<IPin> output = &pin;
    ComPtr<IPin> input = pin.ConnectedTo();
    if (!input)
        return VFW_E_NOT_CONNECTED;
    if (pin.Direction() == PinDirection::Input)
        std::swap(output, input);

    return m_playback.WhileStopped([&] {
        // Must be read before the break, as an unconnected pin has no type.
        const CMediaType before = output->ConnectionMediaType().value_or(CMediaType());
        RETURN_IF_FAILED(BreakConnection(*output));
        const HRESULT result = output->Connect(*input, type);
        // Tries to restore the old connection, but the caller still gets the first failure.
        if (Failed(result))
            output->Connect(*input, &before);
        return result;
    });
}

HRESULT CFilterGraph::Connect(IPin& output, IPin& input)
{
    CAutoLock lock(m_lock);
    return ChainBuilder(*this, RenderMode::AnyRenderer).Build(output, &input);
}

HRESULT CFilterGraph::RenderEx(IPin& output, RenderMode mode)
{
    CAutoLock lock(m_lock);
    return ChainBuilder(*this, mode).Build(output, nullptr);
}

HRESULT CFilterGraph::RenderFile(const QString& fileName)
{
    CAutoLock lock(m_lock);
    const auto source = AddSourceFilter(fileName, fileName);
    if (!source)
        return source.Code();
    const HRESULT result = ChainBuilder(*this, RenderMode::AnyRenderer).BuildOutputs(**source, nullptr);
    // Only failure codes undo the source; a success code other than S_OK keeps it and is passed
    // on.
    if (Failed(result))
        RemoveFilter(**source);
    return result;
}

Result<ComPtr<IBaseFilter>> CFilterGraph::AddSourceFilter(const QString& fileName, const QString& filterName)
{
    CAutoLock lock(m_lock);
    const auto filter = CreateFilter(IsUrl(fileName) ? CLSID_URLReader : CLSID_AsyncReader);
    const auto source = ComQuery<IFileSourceFilter>(filter.ValueOr(nullptr));
    if (!source)
        return Failure{VFW_E_CANNOT_LOAD_SOURCE_FILTER};

    // It joins before it loads, so that `Abort` reaches a load that waits.
    HRESULT result = AddFilter(**filter, filterName);
    // An abort that came before the filter was listed is seen in the flag; a later one finds the
    // filter in the list.
    if (Succeeded(result))
        result = ShouldOperationContinue() ? source->Load(fileName, nullptr) : E_ABORT;
    if (Succeeded(result))
        return filter;
    // If `AddFilter` itself failed, this finds nothing to remove, and its result is ignored.
    RemoveFilter(**filter);
    return Failure{result};
}

void CFilterGraph::Abort()
{
    // Takes no `m_lock`, because a thread waiting in `Load` holds it. The flag is set before the
    // walk, so a source added afterwards sees it. Nothing in this class clears it.
    m_aborted = true;
    for (IBaseFilter* filter : EnumFilters()) {
        if (const auto opening = ComQuery<IAMOpenProgress>(filter))
            opening->AbortOperation();
    }
}
