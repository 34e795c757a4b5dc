#pragma once

// What a loadable library of filters exports.

#include "platform/base/Com.h"

class SharedLibrary;

struct IClassFactory : virtual IUnknown {
    static constexpr IID kIid = "00000001-0000-0000-C000-000000000046"_guid;

    virtual Result<ComPtr<IUnknown>> CreateInstance() = 0;
};

/// The factory of a class that is made without arguments.
template <class Class>
class CClassFactory final : public CUnknown, public IClassFactory {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        return FindInterface<IUnknown, IClassFactory>(this, iid);
    }

    Result<ComPtr<IUnknown>> CreateInstance() override { return ComPtr<IUnknown>(MakeCom<Class>()); }
};

extern "C" {
/// CLASS_E_CLASSNOTAVAILABLE for a class that is not the library's.
HRESULT DllGetClassObject(const CLSID& clsid, ComPtr<IClassFactory>& factory);
/// Enter the library's classes in `FilterMapper()`, and take them out.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

Result<ComPtr<IUnknown>> CreateObjectFromLibrary(const SharedLibrary& library, const CLSID& clsid);
