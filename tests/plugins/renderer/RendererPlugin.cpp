/*
 * Builds a plug-in library whose one filter takes a single type of video and drops each sample.
 * Registering writes a key and enters the filter with the filter mapper together with the
 * library's path; a host that then asks for the class id gets a factory for the filter.
 */
#include "RendererPlugin.h"

#include "platform/base/KeyStore.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Plugin.h"

namespace {

class CSampleRenderer final : public CBaseRenderer {
public:
    CSampleRenderer() : CBaseRenderer(kSampleRendererClsid) {}

private:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // Compares only the major type and the subtype, so any format block will do.
        return type.Pair() == kRendererPluginType ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }
};

} // namespace

HRESULT DllGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>& factory)
{
    if (clsid != kSampleRendererClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    factory = MakeCom<CClassFactory<CSampleRenderer>>();
    return S_OK;
}

HRESULT DllRegisterServer()
{
    // Written first: if the key cannot be stored, the function returns and no filter is
    // registered.
    RETURN_IF_FAILED(KeyStore::Current().Set(kRendererPluginKey, "Installed", 1u));
    return FilterMapper().RegisterFilter({.clsid = kSampleRendererClsid,
                                          .name = "Sample Renderer",
                                          .merit = MERIT_NORMAL,
                                          .inputTypes = {kRendererPluginType},
                                          .hasOutput = false,
                                          .library = RendererPluginPath()});
}

HRESULT DllUnregisterServer()
{
    return FilterMapper().UnregisterFilter(CLSID_LegacyAmFilterCategory, kSampleRendererClsid);
}
