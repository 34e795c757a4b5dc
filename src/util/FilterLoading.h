#pragma once

// Making filters by a stored display name, or straight from a library that is not registered. From any thread.

#include "platform/graph/FilterInterfaces.h"

struct BoundFilter {
    ComPtr<IBaseFilter> filter;
    QString friendlyName;
};

/// Empty when the name is unknown or the filter cannot be made.
std::optional<BoundFilter> BindFilterMoniker(const QString& displayName);
/// Empty when the name is unknown.
QString MonikerFriendlyName(const QString& displayName);

bool IsRegisteredDirectShowFilter(const CLSID& clsid);
bool IsRegisteredDirectShowFilter(const QString& clsid);

/// `path` passes through `ResolveProgramPath`. E_FAIL when it is not a plug-in. The library stays loaded.
Result<ComPtr<IUnknown>> CreateObjectFromDll(const QString& path, const CLSID& clsid);
Result<ComPtr<IBaseFilter>> CreateFilterFromDll(const QString& path, const CLSID& clsid);
/// Makes a page with the library that made the filter's class; E_FAIL when none did.
Result<ComPtr<IUnknown>> CreatePropertyPageFromDll(IPersist& filter, const CLSID& page);
