#include "engine/FGManager.h"

#include "engine/SourceCandidates.h"
#include "util/OutsideFilters.h"

namespace {

/// Whether a dead end lies on an attempt that was given up on the way to `connected`, rather than below another pin
/// of a filter that both paths share.
bool IsSuperseded(const StreamPath& deadEnd, const StreamPath& connected)
{
    for (size_t i = 0; i < std::min(deadEnd.size(), connected.size()); ++i) {
        if (deadEnd[i].filterName != connected[i].filterName)
            return true;
        if (deadEnd[i].pinName != connected[i].pinName)
            return false;
    }
    return true;
}

HRESULT ConnectToAnyInput(IPin& output, IBaseFilter& filter, const std::function<HRESULT(IPin&)>& connect)
{
    if (output.Direction() != PinDirection::Output)
        return VFW_E_INVALID_DIRECTION;
    for (IPin* input : OpenPinsOf(filter, PinDirection::Input)) {
        if (const HRESULT result = connect(*input); Succeeded(result))
            return result;
    }
    return VFW_E_CANNOT_CONNECT;
}

} // namespace

void* CFGManager::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found =
            FindInterface<IFilterGraph, IGraphBuilder, IFilterGraph2, IGraphBuilder2, IGraphBuilderDeadEnd, IUnknown>(
                this, iid))
        return found;
    return m_graph.NonDelegatingQueryInterface(iid);
}

void CFGManager::FinalRelease()
{
    m_graph.Shutdown();
}

HRESULT CFGManager::AddFilter(IBaseFilter& filter, const QString& name)
{
    CAutoLock lock(m_lock);
    RETURN_IF_FAILED(m_graph.AddFilter(filter, name));
    // A filter that builds or reconnects must reach the manager, not the graph inside it.
    return filter.JoinFilterGraph(this, filter.Name());
}

HRESULT CFGManager::ConnectDirect(IPin& output, IPin& input, const CMediaType* type)
{
    CAutoLock lock(m_lock);
    IBaseFilter& target = input.Filter();
    if (AnyUpstream(output.Filter(), [&](IBaseFilter& filter) { return &filter == &target; }))
        return VFW_E_CIRCULAR_GRAPH;
    if (AnyUpstream(output.Filter(), [&](IBaseFilter& filter) { return filter.GetClassID() == target.GetClassID(); }))
        return VFW_E_CANNOT_CONNECT;
    return m_graph.ConnectDirect(output, input, type);
}

HRESULT CFGManager::ConnectOutputToFilter(IPin& output, IBaseFilter& filter)
{
    CAutoLock lock(m_lock);
    return ConnectToAnyInput(output, filter, [&](IPin& input) { return BuildFrom(output, &input); });
}

HRESULT CFGManager::ConnectOutputToFilterDirect(IPin& output, IBaseFilter& filter, const CMediaType* type)
{
    CAutoLock lock(m_lock);
    return ConnectToAnyInput(output, filter, [&](IPin& input) { return ConnectDirect(output, input, type); });
}

// The search

HRESULT CFGManager::BuildFrom(IPin& output, IPin* input)
{
    CAutoLock lock(m_lock);
    if (!PinHasDirection(output, PinDirection::Output) || (input && !PinHasDirection(*input, PinDirection::Input)))
        return VFW_E_INVALID_DIRECTION;
    if (PinIsConnected(output) || (input && PinIsConnected(*input)))
        return VFW_E_ALREADY_CONNECTED;

    Search search{output, input};
    for (const auto attempt : {&CFGManager::TryShortcut, &CFGManager::TryFiltersInGraph, &CFGManager::TryNewFilters}) {
        if (const HRESULT result = (this->*attempt)(search); Succeeded(result))
            return result;
        if (!ShouldOperationContinue())
            return E_ABORT;
    }
    if (!search.wentFurther)
        RecordDeadEnd(output);
    return input ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

HRESULT CFGManager::TryShortcut(Search& search)
{
    if (search.input)
        return ConnectDirect(search.output, *search.input, nullptr);
    const auto builder = ComQuery<IStreamBuilder>(&search.output);
    if (!builder)
        return E_NOINTERFACE;
    const HRESULT result = builder->Render(search.output, *this);
    if (Failed(result))
        builder->Backout(search.output, *this);
    return result;
}

HRESULT CFGManager::TryFilter(Search& search, IBaseFilter& filter)
{
    RETURN_IF_FAILED(ConnectOutputToFilterDirect(search.output, filter, nullptr));
    const bool hasOutputs = !PinsOf(filter, PinDirection::Output).empty();
    search.wentFurther |= hasOutputs;

    HRESULT result = ConnectFilterOutputs(filter, search.input);
    // A filter with nothing left to connect ends a render, but it leads to no given input.
    if (search.input && !PinIsConnected(*search.input) && Succeeded(result))
        result = VFW_E_CANNOT_CONNECT;
    if (Failed(result))
        Disconnect(search.output);
    return result;
}

HRESULT CFGManager::TryFiltersInGraph(Search& search)
{
    IBaseFilter& owner = search.output.Filter();
    for (IBaseFilter* filter : EnumFilters()) {
        if (filter == &owner || (search.input && filter == &search.input->Filter()))
            continue;
        if (owner.GetClassID() == kGreedyDecoderClsid && filter->GetClassID() == CLSID_AudioRecord)
            continue;
        if (const HRESULT result = TryFilter(search, *filter); Succeeded(result))
            return result;
    }
    return VFW_E_CANNOT_CONNECT;
}

HRESULT CFGManager::TryNewFilters(Search& search)
{
    for (const DescriptorPtr& descriptor : CandidatesFor(search)) {
        if (!ShouldOperationContinue())
            break;
        const Result<CreatedFilter> created = descriptor->Create();
        if (!created || Failed(AddFilter(*created->filter, descriptor->GetName())))
            continue;
        if (const HRESULT result = TryFilter(search, *created->filter); Succeeded(result)) {
            std::ranges::copy(created->extras, std::back_inserter(m_retained));
            return result;
        }
        RemoveFilter(*created->filter);
    }
    return VFW_E_CANNOT_CONNECT;
}

std::vector<DescriptorPtr> CFGManager::CandidatesFor(const Search& search) const
{
    FilterQuery query{.needsOutput = search.input != nullptr};
    for (const CMediaType& type : search.output.EnumMediaTypes())
        query.inputTypes.push_back(type.Pair());

    CFGFilterList list;
    const auto add = [&](const DescriptorPtr& descriptor) {
        list.Add(descriptor, 0, descriptor->MatchesMediaTypes(query.inputTypes, true));
    };
    for (const auto* descriptors : {&m_tables.transforms, &m_tables.overrides}) {
        for (const DescriptorPtr& descriptor : *descriptors) {
            if (descriptor->GetMerit() < kMeritUse || descriptor->MatchesMediaTypes(query.inputTypes, false))
                add(descriptor);
        }
    }
    for (FilterRegistration& registration : SystemFilterMapper().EnumMatchingFilters(query))
        add(std::make_shared<CFGFilterRegistry>(std::move(registration)));
    return list.Sorted();
}

HRESULT CFGManager::ConnectFilterOutputs(IBaseFilter& filter, IPin* input)
{
    CAutoLock lock(m_lock);
    if (input && !PinHasDirection(*input, PinDirection::Input))
        return VFW_E_INVALID_DIRECTION;

    const auto outputs = OpenPinsOf(filter, PinDirection::Output);
    size_t rendered = 0;
    for (IPin* output : outputs) {
        m_path.push_back({filter.Name(), output->Name()});
        const HRESULT result = BuildFrom(*output, input);
        if (Succeeded(result)) {
            PruneDeadEnds();
            ++rendered;
        }
        m_path.pop_back();
        if (input && Succeeded(result))
            return S_OK;
    }
    if (outputs.empty())
        return S_FALSE;
    if (rendered == 0)
        return VFW_E_CANNOT_RENDER;
    return rendered == outputs.size() ? S_OK : VFW_S_PARTIAL_RENDER;
}

HRESULT CFGManager::RenderEx(IPin& output, RenderMode mode)
{
    CAutoLock lock(m_lock);
    m_path.clear();
    m_deadEnds.clear();
    if (mode == RenderMode::AnyRenderer)
        return BuildFrom(output, nullptr);

    for (IBaseFilter* filter : EnumFilters()) {
        const bool endsStreams =
            ComQuery<IAMFilterMiscFlags>(filter) ? IsRenderer(*filter) : PinsOf(*filter, PinDirection::Output).empty();
        if (const HRESULT result = endsStreams ? ConnectOutputToFilter(output, *filter) : E_FAIL; Succeeded(result))
            return result;
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFGManager::RenderFile(const QString& fileName)
{
    CAutoLock lock(m_lock);
    m_path.clear();
    m_deadEnds.clear();
    m_loadedSource = false;
    const auto candidates = FindSourceCandidates(fileName, m_tables.sources);
    if (!candidates)
        return candidates.Code();

    HRESULT result = VFW_E_CANNOT_RENDER;
    std::vector<DeadEnd> allDeadEnds;
    for (const DescriptorPtr& candidate : *candidates) {
        const auto source = AddSourceFilterInternal(*candidate, fileName, fileName);
        m_loadedSource |= bool(source);
        result = source ? ConnectFilterOutputs(**source, nullptr) : source.Code();
        if (Succeeded(result) && ShouldOperationContinue())
            return result;
        if (source) {
            RemoveDownstream(**source);
            RemoveFilter(**source);
        }
        if (!ShouldOperationContinue())
            return E_ABORT;
        std::ranges::move(std::exchange(m_deadEnds, {}), std::back_inserter(allDeadEnds));
    }
    m_deadEnds = std::move(allDeadEnds);
    return result;
}

HRESULT CFGManager::RemoveDownstream(IUnknown& filterOrPin)
{
    CAutoLock lock(m_lock);
    if (const auto filter = ComQuery<IBaseFilter>(&filterOrPin)) {
        for (IPin* pin : filter->EnumPins())
            RemoveDownstream(*pin);
        return S_OK;
    }
    const auto pin = ComQuery<IPin>(&filterOrPin);
    if (!pin)
        return E_INVALIDARG;
    if (const auto peer = pin->ConnectedTo(); peer && PinHasDirection(*pin, PinDirection::Output)) {
        RemoveDownstream(peer->Filter());
        RemoveFilter(peer->Filter());
    }
    return S_OK;
}

ComPtr<IUnknown> CFGManager::FindRetained(const IID& iid, bool remove)
{
    CAutoLock lock(m_lock);
    const auto found = std::ranges::find_if(m_retained, [&](IUnknown* object) { return object->QueryInterface(iid); });
    if (found == m_retained.end())
        return nullptr;
    ComPtr<IUnknown> object = *found;
    if (remove)
        m_retained.erase(found);
    return object;
}

// Dead ends

void CFGManager::RecordDeadEnd(IPin& output)
{
    // Bytes of no known kind say nothing worth reporting.
    std::vector<CMediaType> types = output.EnumMediaTypes();
    if (std::ranges::any_of(types,
                            [](const CMediaType& type) { return type.Pair() != MediaTypePair{MEDIATYPE_Stream}; }))
        m_deadEnds.push_back({m_path, std::move(types)});
}

void CFGManager::PruneDeadEnds()
{
    std::erase_if(m_deadEnds, [this](const DeadEnd& deadEnd) { return IsSuperseded(deadEnd.path, m_path); });
}

size_t CFGManager::GetDeadEndCount()
{
    CAutoLock lock(m_lock);
    return m_deadEnds.size();
}

bool CFGManager::LoadedSource()
{
    CAutoLock lock(m_lock);
    return m_loadedSource;
}

std::optional<DeadEndPath> CFGManager::GetDeadEndPath(size_t index)
{
    CAutoLock lock(m_lock);
    if (index >= m_deadEnds.size())
        return std::nullopt;
    DeadEndPath described{.types = m_deadEnds[index].types};
    for (const StreamPathStep& step : m_deadEnds[index].path)
        described.steps.append(step.filterName + "::" + step.pinName);
    return described;
}
