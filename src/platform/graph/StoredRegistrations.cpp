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
    return FiltersKey() + u'\\' + QUrl::toPercentEncoding(registration.DisplayName(), "{}@:");
}

FilterRegistration Load(KeyStore& store, const QString& key)
{
    const auto text = [&](const char* name) { return store.Get<QString>(key, name).value_or(QString()); };
    FilterRegistration registration{
        .clsid = GUID::FromString(text("CLSID")).value_or(GUID_NULL),
        .name = text("FriendlyName"),
        .merit = store.Get<uint32_t>(key, "Merit").value_or(MERIT_DO_NOT_USE),
        .hasOutput = store.Get<uint32_t>(key, "HasOutput").value_or(1) != 0,
        .category = GUID::FromString(text("Category")).value_or(GUID_NULL),
        .instance = text("Instance"),
        .library = text("Library"),
    };
    const Bytes types = store.Get<Bytes>(key, "InputTypes").value_or(Bytes());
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
    for (const QString& name : store.SubKeys(FiltersKey()))
        registrations.push_back(Load(store, FiltersKey() + u'\\' + name));
    return registrations;
}
