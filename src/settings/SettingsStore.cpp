// Which store holds the settings, the .ini file or the key store, and the move of their values from one to the other.

#include "settings/Persistence.h"

#include "platform/base/Paths.h"
#include "settings/PositionSaver.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

/// The values that stay in the key store when the .ini file is in use, and so are not carried between stores.
const QStringList kForcedNames = {"AutoRunThisApp", "AskRunThisAppNoMores", "VcamSelfDefineName",
                                  "Configs",        "CVCamStream",          "VcamComDriverName"};

std::optional<Profile>& StoreInUse()
{
    static std::optional<Profile> store;
    return store;
}

struct StoredValue {
    QString key; ///< Below the root it was read from.
    QString name;
    KeyValue value;
};

/// Every value below `root`, the root's own values and those that stay in the key store left out.
std::vector<StoredValue> ValuesBelow(KeyStore& from, const QString& root)
{
    const auto join = [](const QString& a, const QString& b) {
        return a.isEmpty() || b.isEmpty() ? a + b : a + '\\' + b;
    };
    std::vector<StoredValue> found;
    std::function<void(const QString&)> collect = [&](const QString& relative) {
        const QString key = join(root, relative);
        const bool isSettings = relative.compare(kSettingsSection, Qt::CaseInsensitive) == 0;
        if (!relative.isEmpty()) {
            for (const auto& [name, value] : from.Values(key)) {
                if (!isSettings || !kForcedNames.contains(name, Qt::CaseInsensitive))
                    found.push_back({relative, name, value});
            }
        }
        for (const QString& child : from.SubKeys(key))
            collect(join(relative, child));
    };
    collect({});
    return found;
}

/// Copies the values below one root into another store, in one step. The source is read first, so that the two
/// stores' locks are never held together.
HRESULT CopyTree(KeyStore& from, const QString& root, KeyStore& to, const QString& targetRoot)
{
    const std::vector<StoredValue> values = ValuesBelow(from, root);
    return to.Batch([&] {
        for (const StoredValue& stored : values)
            to.Set(targetRoot.isEmpty() ? stored.key : targetRoot + '\\' + stored.key, stored.name, stored.value);
    });
}

} // namespace

QString IniPath()
{
    return UserDataFolder() + "/Melodra.ini";
}

bool IsIniValid()
{
    const QFileInfo ini(IniPath());
    return ini.isFile() && ini.size() > 0;
}

bool IsUsingIni()
{
    return StoreInUse() && !StoreInUse()->IsInKeyStore();
}

void ChooseSettingsStore()
{
    if (IsIniValid()) {
        StoreInUse() = Profile::InIniFile(IniPath());
        return;
    }
    QFile::remove(IniPath());
    StoreInUse() = Profile::InKeyStore();
}

HRESULT StoreSettingsToIni()
{
    if (IsUsingIni())
        return S_FALSE;
    PositionSaver::Instance().Settle();
    Profile ini = Profile::InIniFile(IniPath());
    RETURN_IF_FAILED(CopyTree(KeyStore::Current(), kProgramKey, ini.Keys(), {}));
    StoreInUse() = std::move(ini);
    return S_OK;
}

HRESULT StoreSettingsToRegistry()
{
    if (StoreInUse() && !IsUsingIni())
        return S_FALSE;
    PositionSaver::Instance().Settle();
    if (StoreInUse()) {
        KeyStore& keys = KeyStore::Current();
        RETURN_IF_FAILED(CopyTree(StoreInUse()->Keys(), {}, keys, kProgramKey));
    }
    if (QFile::exists(IniPath()) && !QFile::remove(IniPath()))
        return E_ACCESSDENIED;
    StoreInUse() = Profile::InKeyStore();
    return S_OK;
}

Profile& SettingsProfile()
{
    if (!StoreInUse())
        ChooseSettingsStore();
    return *StoreInUse();
}
