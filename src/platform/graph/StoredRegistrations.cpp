/*
 * Keeps filter registrations in the key store, one subkey under Filters for each display name,
 * with one value for each field. Storing and loading mirror each other, so a value's name and type
 * must match on both sides, or loading falls back to a default. Deleting loads everything and
 * rebuilds the key of each match from its fields.
 */
#include "platform/graph/StoredRegistrations.h"

#include "platform/base/ByteReader.h"
#include "platform/base/KeyStore.h"

#include <QUrl>

namespace {

QString FiltersKey()
{
    return kClassesRootKey.toString() + "\\Filters";
}

QString KeyOf(const FilterRegistration& registration)
{
    // Encoding turns a backslash in the name into %5C, so it can't split the key into two levels.
    // Registrations with equal display names share a key, and the later one replaces the earlier
    // one's values.
    return FiltersKey() + u'\\' + QUrl::toPercentEncoding(registration.DisplayName(), "{}@:");
}

/// From the values of one registration's key, read at once: each value read on its own looked the key up again.
FilterRegistration Load(const KeyValues& values)
{
    const auto get = [&]<class T>(const char* name, T fallback) {
        const auto found = values.find(name);
        // A value of another type counts as missing; std::get would throw on it.
        return found != values.end() && std::holds_alternative<T>(found->second) ? std::get<T>(found->second)
                                                                                 : fallback;
    };
    const auto text = [&](const char* name) { return get(name, QString()); };
    FilterRegistration registration{
        .clsid = GUID::FromString(text("CLSID")).value_or(GUID_NULL),
        .name = text("FriendlyName"),
        .merit = get("Merit", uint32_t(MERIT_DO_NOT_USE)),
        .hasOutput = get("HasOutput", uint32_t(1)) != 0,
        .category = GUID::FromString(text("Category")).value_or(GUID_NULL),
        .instance = text("Instance"),
        .library = text("Library"),
    };
    const Bytes types = get("InputTypes", Bytes());
    // Leftover bytes too few for a pair are ignored: two and a half pairs give two.
    for (ByteReader in(types); in.Remaining() >= sizeof(MediaTypePair);)
        registration.inputTypes.push_back(in.Read<MediaTypePair>());
    return registration;
}

} // namespace

HRESULT StoreRegistration(const FilterRegistration& registration)
{
    if (registration.library.isEmpty())
        return E_INVALIDARG;
    Bytes types;
    for (const MediaTypePair& type : registration.inputTypes)
        Append(types, BytesOf(type));

    KeyStore& store = KeyStore::Current();
    const QString key = KeyOf(registration);
    return store.Batch([&] {
        store.Set(key, "CLSID", registration.clsid.ToString());
        store.Set(key, "FriendlyName", registration.name);
        store.Set(key, "Merit", registration.merit);
        store.Set(key, "HasOutput", uint32_t(registration.hasOutput));
        store.Set(key, "Category", registration.category.ToString());
        store.Set(key, "Instance", registration.instance);
        store.Set(key, "Library", registration.library);
        store.Set(key, "InputTypes", types);
    });
}

HRESULT DeleteStoredRegistrations(const CLSID& category, const CLSID& clsid)
{
    // Stays when nothing matches. Every match is deleted in turn, but the first failure returns at
    // once and leaves the earlier deletions done.
    HRESULT result = VFW_E_NOT_FOUND;
    for (const FilterRegistration& stored : LoadStoredRegistrations()) {
        if (stored.category == category && stored.clsid == clsid)
            RETURN_IF_FAILED(result = KeyStore::Current().DeleteKey(KeyOf(stored)));
    }
    return result;
}

std::vector<FilterRegistration> LoadStoredRegistrations()
{
    KeyStore& store = KeyStore::Current();
    std::vector<FilterRegistration> registrations;
    // The names are used as they come, still encoded; encoding them again would turn %5C into
    // %255C.
    for (const QString& name : store.SubKeys(FiltersKey()))
        registrations.push_back(Load(store.Values(FiltersKey() + u'\\' + name)));
    return registrations;
}
