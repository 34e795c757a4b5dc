/*
 * Keeps the process's list of filter classes and devices and creates objects from it. Entries with
 * a factory live in memory, while those naming a library go to the key store and are read again at
 * each listing. Device providers are asked only when their category is enumerated. Lookups return
 * copies, so a caller can go on using an entry after it has been replaced or unregistered.
 */
#include "platform/graph/ClassRegistry.h"

#include "platform/base/SharedLibrary.h"
#include "platform/graph/Plugin.h"
#include "platform/graph/StoredRegistrations.h"

#include <map>
#include <mutex>

namespace {

using Registrations = std::vector<FilterRegistration>;
using DeviceProvider = std::function<Registrations()>;

constexpr QStringView kDisplayNamePrefix = u"@device:sw:";

// Asks each type of the filter whether it matches an offered one. An empty list on either side
// gives false.
bool TakesAnyOf(const FilterRegistration& filter, const std::vector<MediaTypePair>& offered)
{
    return std::ranges::find_first_of(filter.inputTypes, offered, &MediaTypePair::Matches) != filter.inputTypes.end();
}

// Demands equality where `TakesAnyOf` accepts a match; it serves only to rank entries.
bool NamesAnyOf(const FilterRegistration& filter, const std::vector<MediaTypePair>& offered)
{
    return std::ranges::find_first_of(filter.inputTypes, offered) != filter.inputTypes.end();
}

// The mutex guards the entries and providers in memory. Key store access happens before it is
// taken, so slow reads do not hold up other threads.
class Registry final : public CUnknown, public IFilterMapper2 {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        return FindInterface<IUnknown, IFilterMapper2>(this, iid);
    }

    // A factory is a function of this process and cannot be stored, so its presence decides where
    // the entry goes. Replacing in place keeps the entry's position, which settles ties in later
    // searches.
    HRESULT RegisterFilter(const FilterRegistration& registration) override
    {
        if (!registration.factory)
            return StoreRegistration(registration);
        std::lock_guard lock(m_mutex);
        const auto old = std::ranges::find(m_entries, registration.DisplayName(), &FilterRegistration::DisplayName);
        if (old != m_entries.end())
            *old = registration;
        else
            m_entries.push_back(registration);
        return S_OK;
    }

    // Does not compare `instance`, so all entries in memory sharing this category and class go at
    // once. Removing one there gives S_OK even if the store had nothing to delete; otherwise the
    // store's result is returned.
    HRESULT UnregisterFilter(const CLSID& category, const CLSID& clsid) override
    {
        const HRESULT stored = DeleteStoredRegistrations(category, clsid);
        std::lock_guard lock(m_mutex);
        const auto isIt = [&](const auto& entry) { return entry.category == category && entry.clsid == clsid; };
        return std::erase_if(m_entries, isIt) ? S_OK : stored;
    }

    Registrations EnumMatchingFilters(const FilterQuery& query) override
    {
        Registrations found = Entries();
        std::erase_if(found, [&](const FilterRegistration& entry) {
            return entry.merit < query.leastMerit || (query.needsOutput && !entry.hasOutput) ||
                   !TakesAnyOf(entry, query.inputTypes);
        });
        // Pairs compare merit first, then the exact match, with true above false. An entry of
        // 0x800000 thus precedes one of 0x600000 that names the type exactly, which precedes one
        // of 0x600000 that merely matches. The stable sort leaves full ties in the order of
        // `Entries`, the program's own first.
        std::ranges::stable_sort(found, std::greater(), [&](const FilterRegistration& entry) {
            return std::pair(entry.merit, NamesAnyOf(entry, query.inputTypes));
        });
        return found;
    }

    Registrations Entries()
    {
        Registrations entries = LoadStoredRegistrations();
        std::lock_guard lock(m_mutex);
        entries.insert(entries.begin(), m_entries.begin(), m_entries.end());
        return entries;
    }

    /// The first of the program's own registrations of the class, which come before the stored ones.
    std::optional<FilterRegistration> FindOwn(const CLSID& clsid)
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::ranges::find(m_entries, clsid, &FilterRegistration::clsid);
        return found != m_entries.end() ? std::optional(*found) : std::nullopt;
    }

    // Returns a copy so that the caller runs the provider without the lock; one that called back
    // into the registry would otherwise deadlock. An unknown category gets an empty function,
    // which callers must test.
    DeviceProvider Provider(const CLSID& category)
    {
        std::lock_guard lock(m_mutex);
        return m_providers[category];
    }

    void SetProvider(const CLSID& category, DeviceProvider provider)
    {
        std::lock_guard lock(m_mutex);
        m_providers[category] = std::move(provider);
    }

private:
    std::mutex m_mutex;
    Registrations m_entries;
    std::map<CLSID, DeviceProvider> m_providers;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// One pointer per thread, so a redirect on one thread leaves registrations made on others alone.
thread_local IFilterMapper2* t_redirect = nullptr;

template <class Key, class Projection>
std::optional<FilterRegistration> Find(const Registrations& entries, const Key& key, Projection projection)
{
    const auto found = std::ranges::find(entries, key, projection);
    return found != entries.end() ? std::optional(*found) : std::nullopt;
}

} // namespace

// Devices sharing a category and class need different `instance` texts, or registering the second
// replaces the first.
QString FilterRegistration::DisplayName() const
{
    return kDisplayNamePrefix.toString() + category.ToString() + u'\\' +
           (instance.isEmpty() ? clsid.ToString() : instance);
}

// A factory takes precedence over `library`. One that returns null is reported as E_FAIL, so a
// successful result from it holds an object.
Result<ComPtr<IUnknown>> FilterRegistration::Create() const
{
    if (factory) {
        if (ComPtr<IUnknown> object = factory())
            return object;
        return Failure{E_FAIL};
    }
    const Result<SharedLibrary> plugin = SharedLibrary::Load(library);
    return plugin ? CreateObjectFromLibrary(*plugin, clsid) : plugin.Error();
}

Result<ComPtr<IBaseFilter>> FilterRegistration::CreateFilter() const
{
    const auto object = Create();
    if (!object)
        return object.Error();
    if (auto filter = ComQuery<IBaseFilter>(*object))
        return filter;
    return Failure{E_NOINTERFACE};
}

IFilterMapper2& SystemFilterMapper()
{
    return TheRegistry();
}

IFilterMapper2& FilterMapper()
{
    return t_redirect ? *t_redirect : TheRegistry();
}

// Remembers the earlier target, so redirects can be nested. They must end in reverse order and on
// the thread that made them, as the destructor writes that thread's pointer.
ScopedMapperRedirect::ScopedMapperRedirect(IFilterMapper2& target) : m_previous(std::exchange(t_redirect, &target)) {}

ScopedMapperRedirect::~ScopedMapperRedirect()
{
    t_redirect = m_previous;
}

void SetDeviceProvider(const CLSID& category, DeviceProvider provider)
{
    TheRegistry().SetProvider(category, std::move(provider));
}

Registrations EnumCategory(const CLSID& category)
{
    Registrations entries = TheRegistry().Entries();
    std::erase_if(entries, [&](const FilterRegistration& entry) { return entry.category != category; });
    if (const DeviceProvider provider = TheRegistry().Provider(category))
        std::ranges::move(provider(), std::back_inserter(entries));
    return entries;
}

// Searches all categories and takes the first entry of the class. Device providers are not asked.
std::optional<FilterRegistration> FindClass(const CLSID& clsid)
{
    // The stored registrations are read from the key store only for a class that the program does not register itself:
    // a graph's making looks up dozens of classes.
    if (std::optional<FilterRegistration> own = TheRegistry().FindOwn(clsid))
        return own;
    return Find(LoadStoredRegistrations(), clsid, &FilterRegistration::clsid);
}

std::optional<FilterRegistration> FindByDisplayName(const QString& displayName)
{
    // Takes the text before the first backslash and drops the 11 characters of the prefix, leaving
    // the category's GUID. The prefix itself is not checked here, but the comparison with whole
    // display names rejects a wrong one. Text without a readable GUID gives an empty result.
    const auto category = GUID::FromString(displayName.section(u'\\', 0, 0).mid(kDisplayNamePrefix.size()));
    return category ? Find(EnumCategory(*category), displayName, &FilterRegistration::DisplayName) : std::nullopt;
}

Result<ComPtr<IBaseFilter>> CreateFilter(const CLSID& clsid)
{
    const auto registration = FindClass(clsid);
    return registration ? registration->CreateFilter() : Failure{REGDB_E_CLASSNOTREG};
}
