#pragma once

#include "platform/graph/ClassRegistry.h"
#include "settings/FilterOverride.h"

/// Learns what a plug-in holds without installing it. While the plug-in registers itself, this mapper stands in for
/// the registry and a scratch store for the key store, on the calling thread only. At other times it passes calls on.
class CFilterMapper2 final : public CUnknown, public IFilterMapper2 {
public:
    explicit CFilterMapper2(bool allowUnregister = false) : m_allowUnregister(allowUnregister) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Adds to `Filters` whatever the library registers; nothing when it is not a plug-in.
    void Register(const QString& path);
    const std::vector<FilterOverride>& Filters() const { return m_filters; }

    HRESULT RegisterFilter(const FilterRegistration& registration) override;
    HRESULT UnregisterFilter(const CLSID& category, const CLSID& clsid) override;
    std::vector<FilterRegistration> EnumMatchingFilters(const FilterQuery& query) override;

private:
    const bool m_allowUnregister;
    QString m_capturedPath; ///< Empty except during `Register`.
    std::vector<FilterOverride> m_filters;
};
