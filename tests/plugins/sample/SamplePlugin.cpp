/*
 * Hands out a factory for two filters without pins and for a page that is a bare `CUnknown`,
 * chosen by class id, and refuses other ids.
 */
#include "SamplePlugin.h"

#include "platform/graph/BaseFilter.h"
#include "platform/graph/Plugin.h"

namespace {

// The class id is a template argument, so one body gives two distinct filter classes whose
// constructors need no arguments.
template <const CLSID& Clsid>
class PinlessFilter final : public CBaseFilter {
public:
    PinlessFilter() : CBaseFilter(Clsid) {}

    std::vector<CBasePin*> Pins() override { return {}; }
};

} // namespace

HRESULT DllGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>& factory)
{
    if (clsid == kFirstSampleFilter)
        factory = MakeCom<CClassFactory<PinlessFilter<kFirstSampleFilter>>>();
    else if (clsid == kSecondSampleFilter)
        factory = MakeCom<CClassFactory<PinlessFilter<kSecondSampleFilter>>>();
    else if (clsid == kSamplePage)
        factory = MakeCom<CClassFactory<CUnknown>>();
    return factory ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}
