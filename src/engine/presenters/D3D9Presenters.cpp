/*
 * Makes one of two presenters by class id, and searches a graph for a filter that offers the VMR-9
 * windowless control.
 */
#include "engine/presenters/D3D9Presenters.h"

#include "engine/presenters/DXRAllocatorPresenter.h"
#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/graph/GraphInterfaces.h"

namespace DSObjects {

Result<ComPtr<ISubPicAllocatorPresenter>> CreateD3D9AllocatorPresenter(const CLSID& clsid, QWidget* window)
{
    // The constructors report through this reference, so an object can exist although its set-up
    // failed. The code decides: on failure the presenter is released on return.
    HRESULT result = E_FAIL;
    ComPtr<ISubPicAllocatorPresenter> presenter;
    if (clsid == CLSID_VMR9AllocatorPresenter)
        presenter = MakeCom<CVMR9AllocatorPresenter>(window, result);
    else if (clsid == CLSID_DXRAllocatorPresenter)
        presenter = MakeCom<CDXRAllocatorPresenter>(window, result);
    else
        return Failure{E_FAIL};
    if (Failed(result))
        return Failure{result};
    return presenter;
}

bool IsVMR9InGraph(IFilterGraph* graph)
{
    // No graph counts as a graph without the renderer.
    if (!graph)
        return false;
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
        if (ComQuery<IVMRWindowlessControl9>(filter.Get()))
            return true;
    }
    return false;
}

} // namespace DSObjects
