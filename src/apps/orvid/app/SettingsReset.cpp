/*
 * Reads four values out of the settings key and then, in one batch, deletes the settings and
 * thumbnail keys and writes the four back.
 */
#include "apps/orvid/app/SettingsReset.h"

#include "platform/base/KeyStore.h"
#include "platform/base/Profile.h"

#include <array>

bool ResetStoredSettings(KeyStore& keys)
{
    const QString settings = kProgramKey + QStringLiteral("\\Settings");
    const QString thumbs = kProgramKey + QStringLiteral("\\Thumb");
    struct Kept {
        const char* name;
        qsizetype limit;
        QString value;
    };
    std::array<Kept, 4> kept{
        {{"WorkFolder", 260, {}}, {"UserName", 260, {}}, {"UserPass", 260, {}}, {"UserData", 2083, {}}}};
    // Read before the batch, since deleting the settings key takes them along. A UserName of 300
    // characters comes back cut to 260.
    for (Kept& value : kept)
        value.value =
            keys.Get<QString>(settings, QString::fromLatin1(value.name)).value_or(QString()).left(value.limit);
    // The store is the owner's alone, so the password stays as private as it was.
    const HRESULT result = keys.Batch([&] {
        keys.DeleteKey(thumbs);
        keys.DeleteKey(settings);
        for (const Kept& value : kept)
            keys.Set(settings, QString::fromLatin1(value.name), value.value);
    });
    return !Failed(result);
}
