#pragma once

// The registry of classes, of the filters that graphs are built from, and of devices.

#include "platform/graph/ClassIds.h"
#include "platform/graph/FilterInterfaces.h"

#include <functional>

inline constexpr uint32_t MERIT_PREFERRED = 0x800000;
inline constexpr uint32_t MERIT_NORMAL = 0x600000;
inline constexpr uint32_t MERIT_UNLIKELY = 0x400000;
/// A filter of this merit or less is never chosen by itself.
inline constexpr uint32_t MERIT_DO_NOT_USE = 0x200000;

/// Where the key store holds what plug-ins have registered.
inline constexpr QStringView kClassesRootKey = u"Software\\Classes";

/// One entry of a category: how to make a class or open a device, and what the result takes.
struct FilterRegistration {
    CLSID clsid;
    QString name;
    uint32_t merit = MERIT_DO_NOT_USE;
    std::vector<MediaTypePair> inputTypes;
    bool hasOutput = true;
    CLSID category = CLSID_LegacyAmFilterCategory;
    /// Tells apart the devices that share a class.
    QString instance;
    /// One of the two: a function of this process, or the path of a plug-in.
    std::function<ComPtr<IUnknown>()> factory;
    QString library;

    /// A text that names this entry for good, to be stored.
    QString DisplayName() const;
    Result<ComPtr<IUnknown>> Create() const;
    Result<ComPtr<IBaseFilter>> CreateFilter() const;
};

/// The `factory` of a class that is made without arguments.
template <class Class>
ComPtr<IUnknown> MakeObject()
{
    return MakeCom<Class>();
}

struct FilterQuery {
    /// The filter must take one of these.
    std::vector<MediaTypePair> inputTypes;
    uint32_t leastMerit = MERIT_DO_NOT_USE + 1;
    bool needsOutput = false;
};

struct IFilterMapper2 : virtual IUnknown {
    static constexpr IID kIid = "B79BB0B0-33C1-11D1-ABE1-00A0C905F375"_guid;

    /// Replaces an entry of the same display name. A plug-in's entry is stored, and other processes see it too.
    virtual HRESULT RegisterFilter(const FilterRegistration& registration) = 0;
    virtual HRESULT UnregisterFilter(const CLSID& category, const CLSID& clsid) = 0;
    /// The highest merit first; among equals, those that name a type exactly.
    virtual std::vector<FilterRegistration> EnumMatchingFilters(const FilterQuery& query) = 0;
};

/// The process's registry.
IFilterMapper2& SystemFilterMapper();
/// Where registrations go: the process's registry, unless this thread has redirected them.
IFilterMapper2& FilterMapper();

/// While it lives, `FilterMapper()` gives `target` on the thread that made it.
class ScopedMapperRedirect {
public:
    explicit ScopedMapperRedirect(IFilterMapper2& target);
    ScopedMapperRedirect(const ScopedMapperRedirect&) = delete;
    ~ScopedMapperRedirect();

private:
    IFilterMapper2* const m_previous;
};

/// Lists the devices of a category as they are at each call. Replaces the category's earlier provider.
void SetDeviceProvider(const CLSID& category, std::function<std::vector<FilterRegistration>()> provider);

/// The registered entries of a category, then its devices.
std::vector<FilterRegistration> EnumCategory(const CLSID& category);
std::optional<FilterRegistration> FindClass(const CLSID& clsid);
std::optional<FilterRegistration> FindByDisplayName(const QString& displayName);

/// REGDB_E_CLASSNOTREG for an unknown class.
Result<ComPtr<IBaseFilter>> CreateFilter(const CLSID& clsid);
