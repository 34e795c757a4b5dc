#include "MainProgram.h"
#include "VCam.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Plugin.h"

namespace {

HRESULT RegisterVirtualCameraFilter(bool enter)
{
    if (!enter)
        return FilterMapper().UnregisterFilter(CLSID_VideoInputDeviceCategory, CVCam::kClsid);
    const QString library = CameraLibraryPath();
    if (library.isEmpty())
        return E_FAIL;
    return FilterMapper().RegisterFilter({.clsid = CVCam::kClsid,
                                          .name = CameraFriendlyName(),
                                          .merit = MERIT_DO_NOT_USE,
                                          .category = CLSID_VideoInputDeviceCategory,
                                          .library = library});
}

} // namespace

HRESULT DllGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>& factory)
{
    if (clsid != CVCam::kClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    factory = MakeCom<CClassFactory<CVCam>>();
    return S_OK;
}

HRESULT DllRegisterServer()
{
    return RegisterVirtualCameraFilter(true);
}

HRESULT DllUnregisterServer()
{
    return RegisterVirtualCameraFilter(false);
}
