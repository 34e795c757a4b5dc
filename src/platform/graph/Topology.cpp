/*
 * Walks the graph through its pin connections: a filter's pins lead to their peers, and the peers
 * to the filters that own them. The upstream search and the downstream ordering both recurse over
 * NeighboursOf, so they rely on the connections forming no loop.
 */
#include "platform/graph/Topology.h"

namespace {

// A filter is added only after all it feeds. For a source A feeding B, which feeds C, the result
// is C, B, A, whichever comes first in the input.
void AppendAfterConsumers(const ComPtr<IBaseFilter>& filter, FilterList& ordered)
{
    if (std::ranges::count(ordered, filter.Get(), &ComPtr<IBaseFilter>::Get))
        return;
    for (const auto& consumer : NeighboursOf(*filter, PinDirection::Output))
        AppendAfterConsumers(consumer, ordered);
    ordered.push_back(filter);
}

} // namespace

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter& filter, PinDirection direction)
{
    std::vector<ComPtr<IPin>> pins = filter.EnumPins();
    std::erase_if(pins, [&](IPin* pin) { return pin->Direction() != direction; });
    return pins;
}

std::vector<ComPtr<IPin>> OpenPinsOf(IBaseFilter& filter, PinDirection direction)
{
    std::vector<ComPtr<IPin>> pins = PinsOf(filter, direction);
    std::erase_if(pins, [](IPin* pin) { return pin->ConnectedTo() || pin->Name().startsWith(u'~'); });
    return pins;
}

// A filter joined by two pins appears twice; unconnected pins add nothing.
FilterList NeighboursOf(IBaseFilter& filter, PinDirection direction)
{
    FilterList neighbours;
    for (const auto& pin : PinsOf(filter, direction)) {
        if (const auto peer = pin->ConnectedTo())
            neighbours.emplace_back(&peer->Filter());
    }
    return neighbours;
}

// Tests the filter itself first and stops at the first match, so a feeder reached by two paths may
// be tested twice.
bool AnyUpstream(IBaseFilter& filter, const std::function<bool(IBaseFilter&)>& test)
{
    return test(filter) || std::ranges::any_of(NeighboursOf(filter, PinDirection::Input),
                                               [&](IBaseFilter* feeder) { return AnyUpstream(*feeder, test); });
}

bool IsRenderer(IBaseFilter& filter)
{
    const auto flags = ComQuery<IAMFilterMiscFlags>(&filter);
    return flags && (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER);
}

bool IsFedLive(IBaseFilter& filter)
{
    // A file's source calls itself a source too, so that a graph keeps it; only a device reads no file.
    return AnyUpstream(filter, [](IBaseFilter& feeder) {
        const auto flags = ComQuery<IAMFilterMiscFlags>(&feeder);
        return flags && (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_SOURCE) &&
               !ComQuery<IFileSourceFilter>(&feeder);
    });
}

FilterList DownstreamFirst(const FilterList& filters)
{
    FilterList ordered;
    for (const auto& filter : filters)
        AppendAfterConsumers(filter, ordered);
    return ordered;
}
