#include "platform/desktop/FileAssociations.h"

#include "platform/base/KeyStore.h"
#include "platform/desktop/DesktopEntry.h"

#include <QMimeDatabase>

namespace {

constexpr char kPreviousValue[] = "PreviousRegistration";

QString PreviousKey(const QString& mimeType)
{
    return QStringLiteral("Software\\Classes\\") + mimeType;
}

QString Ours()
{
    return QString::fromLatin1(kDesktopEntryName);
}

} // namespace

QString DesktopTypeOfExtension(const QString& extension)
{
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

bool IsExtensionAssociated(const QString& extension)
{
    const QString type = DesktopTypeOfExtension(extension);
    return !type.isEmpty() && DefaultApplication(type) == Ours();
}

QString AssociateExtensions(const QStringList& extensions, bool on, const QString& executable)
{
    QStringList failed;
    QStringList claimed = DesktopEntryTypes();
    KeyStore& keys = KeyStore::Current();
    for (const QString& extension : extensions) {
        const QString type = DesktopTypeOfExtension(extension);
        // An extension the desktop has no type for cannot be opened by any default: there is nothing to own.
        if (type.isEmpty())
            continue;
        const bool owned = DefaultApplication(type) == Ours();
        QString error;
        if (on && !owned) {
            // The default it had, perhaps none, comes back when the player lets the type go.
            if (Failed(keys.Set(PreviousKey(type), QString::fromLatin1(kPreviousValue), DefaultApplication(type))))
                error = QStringLiteral("the previous default could not be kept");
            else
                error = SetDefaultApplications({type}, Ours());
        } else if (!on && owned) {
            const QString previous =
                keys.Get<QString>(PreviousKey(type), QString::fromLatin1(kPreviousValue)).value_or(QString());
            error = SetDefaultApplications({type}, previous);
            if (error.isEmpty())
                keys.DeleteValue(PreviousKey(type), QString::fromLatin1(kPreviousValue));
        }
        if (!error.isEmpty()) {
            failed << QStringLiteral(".%1 (%2): %3").arg(extension, type, error);
            continue;
        }
        if (on)
            claimed << type;
        else
            claimed.removeAll(type);
    }
    if (const QString error = WriteDesktopEntry(executable, claimed); !error.isEmpty())
        failed << error;
    return failed.join(QLatin1Char('\n'));
}
