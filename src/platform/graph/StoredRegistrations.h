#pragma once

// The registry's entries for plug-ins, which live in the key store.

#include "platform/graph/ClassRegistry.h"

HRESULT StoreRegistration(const FilterRegistration& registration);
/// VFW_E_NOT_FOUND when there was none.
HRESULT DeleteStoredRegistrations(const CLSID& category, const CLSID& clsid);
std::vector<FilterRegistration> LoadStoredRegistrations();
