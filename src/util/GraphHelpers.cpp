/*
 * Answers questions about a filter graph by walking pins and filters and returning the first
 * match, a count or a plain value. Pin searches go through `FindPin`, and the questions about
 * outputs rest on `TallyPins`. Null is caught at the lowest level, so the functions built on top
 * can pass one result straight into the next.
 */
#include "util/GraphHelpers.h"

#include "platform/graph/ClassIds.h"
#include "platform/graph/Topology.h"
#include "util/GuidText.h"
#include "util/NullRenderers.h"

namespace {

// Classes that count as audio renderers by their id alone, whatever their pins or interfaces show.
constexpr CLSID kAudioRenderers[] = {
    CLSID_DSoundRender,         CLSID_AudioRender,           "9DC15360-914C-46B8-B9DF-BFE67FD36C6A"_guid,
    CNullAudioRenderer::kClsid, CNullUAudioRenderer::kClsid,
};

// Gives the first pin of that direction that passes the test, in the filter's own order. Null
// means either no filter or no match.
IPin* FindPin(IBaseFilter* filter, PinDirection direction, std::predicate<IPin&> auto test)
{
    if (!filter)
        return nullptr;
    for (IPin* pin : PinsOf(*filter, direction)) {
        if (test(*pin))
            return pin;
    }
    return nullptr;
}

} // namespace

IBaseFilter* PinOwnerFilter(IPin* pin)
{
    return pin ? &pin->Filter() : nullptr;
}

CLSID QueryFilterClsid(IBaseFilter* filter)
{
    return filter ? filter->GetClassID() : GUID_NULL;
}

CLSID QueryPinOwnerClsid(IPin* pin)
{
    // A null pin becomes a null filter and then `GUID_NULL`, so no check is needed here.
    return QueryFilterClsid(PinOwnerFilter(pin));
}

QString QueryFilterName(IBaseFilter* filter)
{
    return filter ? filter->Name() : QString();
}

QString QueryPinName(IPin* pin)
{
    return pin ? pin->Name() : QString();
}

PinTally TallyPins(IBaseFilter* filter)
{
    PinTally tally;
    if (!filter)
        return tally;
    for (IPin* pin : filter->EnumPins()) {
        const bool isInput = pin->Direction() == PinDirection::Input;
        // The conditional picks the counter itself, not a copy, so the increment lands in the
        // tally.
        ++(isInput ? tally.inputs : tally.outputs);
        if (pin->ConnectedTo())
            ++(isInput ? tally.connectedInputs : tally.connectedOutputs);
    }
    return tally;
}

bool HasSeveralOutputs(IBaseFilter* filter, bool connectedOnly)
{
    const PinTally tally = TallyPins(filter);
    return (connectedOnly ? tally.connectedOutputs : tally.outputs) > 1;
}

bool HasNoOutputs(IBaseFilter* filter)
{
    // True for a null filter as well, because its tally is all zeros.
    return TallyPins(filter).outputs == 0;
}

bool IsAudioSinkFilter(IBaseFilter* filter)
{
    if (ComQuery<IBasicAudio>(filter) && HasNoOutputs(filter)) {
        for (IPin* pin : filter->EnumPins()) {
            // The first pin that has a connection type settles the answer, even when it is not
            // audio; the list of known classes is then not consulted.
            if (const auto type = pin->ConnectionMediaType())
                return type->majortype == MEDIATYPE_Audio;
        }
    }
    // Reached when the filter failed the first test or none of its pins has a connection type yet.
    return std::ranges::count(kAudioRenderers, QueryFilterClsid(filter));
}

IPin* PeerOfInputPin(IBaseFilter* filter, IPin* input)
{
    // Without `input` any connected pin will do. A given `input` must belong to this filter and be
    // connected, else the result is null.
    const auto isWanted = [&](IPin& pin) { return (!input || input == &pin) && pin.ConnectedTo(); };
    IPin* pin = FindPin(filter, PinDirection::Input, isWanted);
    return pin ? pin->ConnectedTo().Get() : nullptr;
}

IBaseFilter* UpstreamFilterOf(IBaseFilter* filter, IPin* input)
{
    return PinOwnerFilter(PeerOfInputPin(filter, input));
}

IPin* FindPinByDirection(IBaseFilter* filter, PinDirection direction)
{
    return FindPin(filter, direction, [](IPin&) { return true; });
}

IPin* FindFreePin(IBaseFilter* filter, PinDirection direction)
{
    return FindPin(filter, direction, [](IPin& pin) { return !pin.ConnectedTo(); });
}

IBaseFilter* FindGraphFilterByClsid(const CLSID& clsid, IFilterGraph* graph)
{
    if (!graph)
        return nullptr;
    for (IBaseFilter* filter : graph->EnumFilters()) {
        if (filter->GetClassID() == clsid)
            return filter;
    }
    return nullptr;
}

IBaseFilter* FindGraphFilterByClsidString(const QString& clsid, IFilterGraph* graph)
{
    const auto parsed = TryParseGuid(clsid);
    // Malformed text ends the search here; turning it into `GUID_NULL` could match a filter that
    // reports that class.
    return parsed ? FindGraphFilterByClsid(*parsed, graph) : nullptr;
}

std::vector<MediaTypePair> CollectPinMediaTypes(IPin* pin)
{
    std::vector<MediaTypePair> pairs;
    if (!pin)
        return pairs;
    for (const CMediaType& type : pin->EnumMediaTypes()) {
        // A linear search keeps the pin's order of preference, which a sorted set would lose.
        if (!std::ranges::count(pairs, type.Pair()))
            pairs.push_back(type.Pair());
    }
    return pairs;
}
