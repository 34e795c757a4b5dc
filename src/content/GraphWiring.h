#pragma once

// Putting the product's small graphs together by hand.

#include "platform/graph/GraphInterfaces.h"

#include <QStringList>

/// Borrowed from the filter; null when it has no such pin.
IPin* GetInPin(IBaseFilter& filter, int index);
IPin* GetOutPin(IBaseFilter& filter, int index);
int CountPins(IBaseFilter& filter, PinDirection direction);

/// Connects to the first free input that can be reached; else gives the last failure.
HRESULT ConnectPinToFilter(IGraphBuilder& graph, IPin& output, IBaseFilter& downstream);
/// Likewise from the first free output that succeeds.
HRESULT ConnectFilters(IGraphBuilder& graph, IBaseFilter& upstream, IBaseFilter& downstream);

/// The friendly names of a category's devices.
QStringList ListCaptureDevices(const CLSID& category);
/// Null when no device of the category has that name, or it cannot be opened.
ComPtr<IBaseFilter> FindDeviceFilter(const CLSID& category, const QString& friendlyName);
