#include "content/GraphWiring.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Topology.h"

namespace {

IPin* PinAt(IBaseFilter& filter, PinDirection direction, int index)
{
    const std::vector<ComPtr<IPin>> pins = PinsOf(filter, direction);
    return size_t(index) < pins.size() ? pins[index].Get() : nullptr;
}

HRESULT TryFreePins(IBaseFilter& filter, PinDirection direction, const std::function<HRESULT(IPin&)>& connect)
{
    HRESULT result = VFW_E_CANNOT_CONNECT;
    for (const ComPtr<IPin>& pin : PinsOf(filter, direction)) {
        if (!pin->ConnectedTo() && Succeeded(result = connect(*pin)))
            return S_OK;
    }
    return result;
}

} // namespace

IPin* GetInPin(IBaseFilter& filter, int index)
{
    return PinAt(filter, PinDirection::Input, index);
}

IPin* GetOutPin(IBaseFilter& filter, int index)
{
    return PinAt(filter, PinDirection::Output, index);
}

int CountPins(IBaseFilter& filter, PinDirection direction)
{
    return int(PinsOf(filter, direction).size());
}

HRESULT ConnectPinToFilter(IGraphBuilder& graph, IPin& output, IBaseFilter& downstream)
{
    return TryFreePins(downstream, PinDirection::Input, [&](IPin& input) { return graph.Connect(output, input); });
}

HRESULT ConnectFilters(IGraphBuilder& graph, IBaseFilter& upstream, IBaseFilter& downstream)
{
    return TryFreePins(upstream, PinDirection::Output,
                       [&](IPin& output) { return ConnectPinToFilter(graph, output, downstream); });
}

QStringList ListCaptureDevices(const CLSID& category)
{
    QStringList names;
    for (const FilterRegistration& device : EnumCategory(category))
        names << device.name;
    return names;
}

ComPtr<IBaseFilter> FindDeviceFilter(const CLSID& category, const QString& friendlyName)
{
    const std::vector<FilterRegistration> devices = EnumCategory(category);
    const auto found = std::ranges::find(devices, friendlyName, &FilterRegistration::name);
    return found != devices.end() ? found->CreateFilter().ValueOr(nullptr) : nullptr;
}
