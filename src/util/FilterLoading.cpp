/*
 * Creates filters and other objects, either through the class registry or straight from a library
 * file. `CreateObjectFromDll` notes in `g_loadedModules` which library made each class.
 * `CreatePropertyPageFromDll` depends on that note, so it fails for a filter whose class was not
 * made that way earlier in the process.
 */
#include "util/FilterLoading.h"

#include "platform/base/SharedLibrary.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/Plugin.h"
#include "util/Files.h"
#include "util/GuidText.h"

#include <map>
#include <mutex>

namespace {

/// The library that each class was first made with.
class LoadedModuleList {
public:
    void Add(const CLSID& clsid, const SharedLibrary& library)
    {
        std::lock_guard lock(m_mutex);
        // `emplace` leaves an existing entry alone, so a class made later from another library
        // keeps its first one.
        m_libraries.emplace(clsid, library);
    }

    std::optional<SharedLibrary> Find(const CLSID& clsid)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_libraries.find(clsid);
        // Returned by value, so the caller does not touch the map after the lock is released.
        return found != m_libraries.end() ? std::optional(found->second) : std::nullopt;
    }

private:
    std::mutex m_mutex;
    std::map<CLSID, SharedLibrary> m_libraries;
};

LoadedModuleList g_loadedModules;

} // namespace

std::optional<BoundFilter> BindFilterMoniker(const QString& displayName)
{
    const auto entry = FindByDisplayName(displayName);
    if (!entry)
        return std::nullopt;
    // The entry's own name goes along with the filter, sparing the caller a second lookup.
    const auto filter = entry->CreateFilter();
    return filter ? std::optional(BoundFilter{*filter, entry->name}) : std::nullopt;
}

QString MonikerFriendlyName(const QString& displayName)
{
    const auto entry = FindByDisplayName(displayName);
    return entry ? entry->name : QString();
}

bool IsRegisteredDirectShowFilter(const CLSID& clsid)
{
    return FindClass(clsid).has_value();
}

bool IsRegisteredDirectShowFilter(const QString& clsid)
{
    // Text that is not a GUID counts as not registered.
    const auto parsed = TryParseGuid(clsid);
    return parsed && IsRegisteredDirectShowFilter(*parsed);
}

Result<ComPtr<IUnknown>> CreateObjectFromDll(const QString& path, const CLSID& clsid)
{
    // A relative path is looked up below the program's folders, not the current one.
    const auto library = SharedLibrary::Load(ResolveProgramPath(path));
    if (!library)
        return Failure{E_FAIL};
    auto object = CreateObjectFromLibrary(*library, clsid);
    // Only a library that really made the object is remembered; a failure is returned to the
    // caller as it is.
    if (object)
        g_loadedModules.Add(clsid, *library);
    return object;
}

Result<ComPtr<IBaseFilter>> CreateFilterFromDll(const QString& path, const CLSID& clsid)
{
    const auto object = CreateObjectFromDll(path, clsid);
    if (auto filter = ComQuery<IBaseFilter>(object.ValueOr(nullptr)))
        return filter;
    // Tells two failures apart: the object was made but is not a filter, or it was not made, in
    // which case the original error is passed on.
    return object ? Failure{E_NOINTERFACE} : object.Error();
}

Result<ComPtr<IUnknown>> CreatePropertyPageFromDll(IPersist& filter, const CLSID& page)
{
    // The page comes from the library recorded for the filter's class, found by the class ID that
    // the filter itself reports.
    const auto library = g_loadedModules.Find(filter.GetClassID());
    return library ? CreateObjectFromLibrary(*library, page) : Failure{E_FAIL};
}
