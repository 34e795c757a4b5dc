#include "engine/FilterMapper2.h"

#include "platform/base/KeyStore.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/Plugin.h"

void* CFilterMapper2::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IFilterMapper2>(this, iid);
}

void CFilterMapper2::Register(const QString& path)
{
    const Result<SharedLibrary> library = SharedLibrary::Load(path);
    const auto registerServer = library ? library->Find<decltype(DllRegisterServer)>("DllRegisterServer") : nullptr;
    if (!registerServer)
        return;

    KeyStore scratch;
    const KeyStoreRedirect keys(scratch);
    const ScopedMapperRedirect mapper(*this);
    m_capturedPath = path;
    registerServer();
    m_capturedPath.clear();
}

HRESULT CFilterMapper2::RegisterFilter(const FilterRegistration& registration)
{
    if (m_capturedPath.isEmpty())
        return SystemFilterMapper().RegisterFilter(registration);

    FilterOverride& entry = m_filters.emplace_back();
    entry.sourceType = FilterOverride::Source::File;
    entry.path = m_capturedPath;
    entry.name = registration.name;
    entry.clsid = registration.clsid;
    entry.mediaTypes = registration.inputTypes;
    entry.registeredMediaTypes = registration.inputTypes;
    entry.loadType = FilterOverride::Load::ByMerit;
    entry.merit = registration.merit;
    return S_OK;
}

HRESULT CFilterMapper2::UnregisterFilter(const CLSID& category, const CLSID& clsid)
{
    const bool passesOn = m_capturedPath.isEmpty() && m_allowUnregister;
    return passesOn ? SystemFilterMapper().UnregisterFilter(category, clsid) : S_OK;
}

std::vector<FilterRegistration> CFilterMapper2::EnumMatchingFilters(const FilterQuery& query)
{
    return SystemFilterMapper().EnumMatchingFilters(query);
}
