#pragma once

// Questions about how filters are joined.

#include "platform/graph/FilterInterfaces.h"

#include <functional>

using FilterList = std::vector<ComPtr<IBaseFilter>>;

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter& filter, PinDirection direction);

/// The unconnected pins that graph building may use: not those whose names begin with '~'.
std::vector<ComPtr<IPin>> OpenPinsOf(IBaseFilter& filter, PinDirection direction);

/// The filters connected to a filter's inputs or outputs.
FilterList NeighboursOf(IBaseFilter& filter, PinDirection direction);

/// Whether `filter` or any filter upstream of it satisfies the test.
bool AnyUpstream(IBaseFilter& filter, const std::function<bool(IBaseFilter&)>& test);

/// Whether the filter calls itself a renderer.
bool IsRenderer(IBaseFilter& filter);

/// Whether `filter` or one upstream of it is a live source, a capture device, which gives what it takes when it
/// takes it and nothing while the graph is paused.
bool IsFedLive(IBaseFilter& filter);

/// The same filters, each before all that feed it: the order in which states change.
FilterList DownstreamFirst(const FilterList& filters);
