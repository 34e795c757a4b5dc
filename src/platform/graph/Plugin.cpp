/*
 * Looks up the library's exported entry point, gets the class's factory from it and lets that make
 * the object.
 */
#include "platform/graph/Plugin.h"

#include "platform/base/SharedLibrary.h"

Result<ComPtr<IUnknown>> CreateObjectFromLibrary(const SharedLibrary& library, const CLSID& clsid)
{
    const auto getClassObject = library.Find<decltype(DllGetClassObject)>("DllGetClassObject");
    if (!getClassObject)
        return Failure{E_FAIL};
    ComPtr<IClassFactory> factory;
    // Success with a null factory counts as an unavailable class.
    if (const HRESULT result = getClassObject(clsid, factory); Failed(result) || !factory)
        return Failure{Failed(result) ? result : CLASS_E_CLASSNOTAVAILABLE};
    return factory->CreateInstance();
}
