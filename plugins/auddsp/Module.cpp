/*
 * Registers the plug-in's classes, makes their factories and keeps what its objects share. The
 * channel mode is one value for the whole library: DSPSetCH writes it, and the objects read it
 * through CurrentDspMode as they fill a buffer. Objects count themselves through a ModuleUse
 * member, and DllCanUnloadNow answers from that count. The scale factor lives in the key store,
 * under a key that carries the edition's name.
 */
#include "Module.h"

#include "QuelvoAud2.h"
#include "QuelvoAud2PropPage.h"
#include "platform/base/KeyStore.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Plugin.h"

namespace {

constexpr char kScaleFactorName[] = "ScaleFactor";
// Fixed point with 16 bits of fraction: 0.5 is stored as 32768 and 1.0 as 65536.
constexpr double kStoredScale = 65536;
constexpr uint32_t kPriority = 1;

std::atomic<DspMode> g_mode = DspMode::Unchanged;
std::atomic<int> g_liveObjects = 0;

QString SettingsKey()
{
    return QString("Software\\%1\\DSP Plugin").arg(kEdition.name);
}

/// The object as a player's plug-in, then both classes, which belong to no category.
std::vector<FilterRegistration> Registrations()
{
    // The address of a variable in this library leads to the library's own file, not to that of
    // the program that loaded it.
    const QString library = SharedLibrary::PathOf(&g_mode);
    FilterRegistration plugin{.clsid = kEdition.objectClsid,
                              .name = kEdition.pluginName,
                              .merit = kPriority,
                              .inputTypes = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}},
                              .category = WMP_PLUGINTYPE_DSP,
                              .library = library};
    // The list holds a copy, so changing the category below leaves this first entry as it was.
    std::vector<FilterRegistration> registrations{plugin};
    if (kEdition.registersOutOfProcess) {
        plugin.category = WMP_PLUGINTYPE_DSP_OUTOFPROC;
        registrations.push_back(plugin);
    }
    for (const auto& [clsid, name] :
         {std::pair(kEdition.objectClsid, "%1 Class"), std::pair(kEdition.pageClsid, "%1 PropertyPage Class")}) {
        registrations.push_back(
            {.clsid = clsid, .name = QString(name).arg(kEdition.name), .category = GUID_NULL, .library = library});
    }
    return registrations;
}

} // namespace

DspMode CurrentDspMode()
{
    return g_mode;
}

double LoadScaleFactor()
{
    const auto number = KeyStore::Current().Get<uint32_t>(SettingsKey(), kScaleFactorName);
    return number ? *number / kStoredScale : 1.0;
}

void SaveScaleFactor(double factor)
{
    // The fraction is cut, not rounded: 0.3 is stored as 19660 and loads as about 0.29999. The
    // factor must not be negative, as converting such a value to unsigned is undefined.
    KeyStore::Current().Set(SettingsKey(), kScaleFactorName, uint32_t(factor * kStoredScale));
}

ModuleUse::ModuleUse()
{
    ++g_liveObjects;
}

ModuleUse::~ModuleUse()
{
    --g_liveObjects;
}

extern "C" {

HRESULT AudRegisterServer()
{
    for (const FilterRegistration& registration : Registrations())
        RETURN_IF_FAILED(FilterMapper().RegisterFilter(registration));
    return S_OK;
}

HRESULT AudUnregisterServer()
{
    for (const FilterRegistration& registration : Registrations()) {
        const HRESULT result = FilterMapper().UnregisterFilter(registration.category, registration.clsid);
        // A class that is not registered is no failure, so unregistering also works after a
        // registration that stopped halfway.
        if (Failed(result) && result != VFW_E_NOT_FOUND)
            return result;
    }
    return S_OK;
}

/// Holds for every object of this library from its next buffer on. A negative mode counts as 0.
int DSPSetCH(int mode)
{
    g_mode = std::clamp(DspMode(mode), DspMode::Unchanged, DspMode::RemoveCentre);
    return 1;
}

HRESULT DllCanUnloadNow()
{
    return g_liveObjects == 0 ? S_OK : S_FALSE;
}

HRESULT DllGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>& factory)
{
    if (clsid == kEdition.objectClsid)
        factory = MakeCom<CClassFactory<CQuelvoAud2>>();
    else if (clsid == kEdition.pageClsid)
        factory = MakeCom<CClassFactory<CQuelvoAud2PropPage>>();
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    return S_OK;
}

} // extern "C"
