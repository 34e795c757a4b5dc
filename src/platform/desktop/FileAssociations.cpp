/*
 * Makes the player the default for MIME types and gives them back, by editing the user's defaults
 * list and keeping each earlier default in the key store. Extensions are first turned into MIME
 * types, and both public entry points then run the same loop. That loop changes the defaults one
 * type at a time, gathers the failures as lines of text, and writes the desktop entry once at the
 * end with the types it now claims. The icon package is separate and shares no state with this.
 */
#include "platform/desktop/FileAssociations.h"

#include "platform/base/KeyStore.h"
#include "platform/desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr char kPreviousValue[] = "PreviousRegistration";

// Each type has a key of its own, so one can be given back without touching what is kept for the
// others.
QString PreviousKey(const QString& mimeType)
{
    return QStringLiteral("Software\\Classes\\") + mimeType;
}

QString Ours()
{
    return QString::fromLatin1(kDesktopEntryName);
}

/// A MIME type and how a failure names it.
struct NamedType {
    // For an extension this reads like ".mkv (video/x-matroska)"; for a type given directly it is
    // the type itself.
    QString named;
    QString type;
};

QString AssociateNamedTypes(const QList<NamedType>& types, bool on, const QString& executable);

} // namespace

QString DesktopTypeOfExtension(const QString& extension)
{
    // Of the types the desktop knows the extension by, a picture or sound type comes first (".ts" is also a
    // translation source); a type it files as a package, a program or a document is another program's to open.
    static const QStringList notOurs = {QStringLiteral("package-x-generic"), QStringLiteral("application-x-executable"),
                                        QStringLiteral("x-office-document")};
    // The lookup goes by a made-up file name, "x." and the extension, so no such file has to
    // exist.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
    const auto media = std::find_if(types.begin(), types.end(), [](const QMimeType& type) {
        return type.name().startsWith(QStringLiteral("video/")) || type.name().startsWith(QStringLiteral("audio/"));
    });
    if (media != types.end())
        return media->name();
    // With no picture or sound type, the first acceptable one in the database's order is taken.
    // The default type, which stands for an unknown file, is passed over.
    for (const QMimeType& type : types)
        if (type.isValid() && !type.isDefault() && !notOurs.contains(type.genericIconName()))
            return type.name();
    return {};
}

bool IsExtensionAssociated(const QString& extension)
{
    const QString type = DesktopTypeOfExtension(extension);
    // Extensions that share a MIME type share this answer, since the default belongs to the type.
    return !type.isEmpty() && DefaultApplication(type) == Ours();
}

bool IsTypeAssociated(const QString& mimeType)
{
    return DefaultApplication(mimeType) == Ours();
}

QString AssociateExtensions(const QStringList& extensions, bool on, const QString& executable)
{
    QList<NamedType> types;
    for (const QString& extension : extensions) {
        const QString type = DesktopTypeOfExtension(extension);
        // An extension the desktop has no type for cannot be opened by any default: there is nothing to own.
        if (!type.isEmpty())
            types.push_back({QStringLiteral(".%1 (%2)").arg(extension, type), type});
    }
    return AssociateNamedTypes(types, on, executable);
}

QString AssociateTypes(const QStringList& mimeTypes, bool on, const QString& executable)
{
    QList<NamedType> types;
    for (const QString& type : mimeTypes)
        types.push_back({type, type});
    return AssociateNamedTypes(types, on, executable);
}

namespace {

QString AssociateNamedTypes(const QList<NamedType>& types, bool on, const QString& executable)
{
    QStringList failed;
    QStringList claimed = DesktopEntryTypes();
    KeyStore& keys = KeyStore::Current();
    for (const auto& [named, type] : types) {
        // Read afresh for each type. When two extensions share a type, the second finds it already
        // owned and skips the change, so our own entry is not kept as the previous default.
        const bool owned = DefaultApplication(type) == Ours();
        QString error;
        // The old default is kept before it is overwritten. If the key store refuses, the defaults
        // list stays untouched.
        if (on && !owned) {
            // The defaults it had, perhaps none, come back in their order when the player lets the type go.
            if (Failed(keys.Set(PreviousKey(type), QString::fromLatin1(kPreviousValue), DefaultApplications(type))))
                error = QStringLiteral("the previous default could not be kept");
            else
                error = SetDefaultApplications({type}, Ours());
        } else if (!on && owned) {
            // With no kept value this is empty, and setting an empty default removes the type's
            // line.
            const QString previous =
                keys.Get<QString>(PreviousKey(type), QString::fromLatin1(kPreviousValue)).value_or(QString());
            error = SetDefaultApplications({type}, previous);
            // Forgotten only after the default is back in place, so a failed attempt can be
            // repeated with the same value.
            if (error.isEmpty())
                keys.DeleteValue(PreviousKey(type), QString::fromLatin1(kPreviousValue));
        }
        // A failed type keeps whatever claim the entry already had for it.
        if (!error.isEmpty()) {
            failed << QStringLiteral("%1: %2").arg(named, error);
            continue;
        }
        // Reached also when the default needed no change, so the claims are brought into line with
        // the request. Repeats are dropped when the entry's text is built.
        if (on)
            claimed << type;
        else
            claimed.removeAll(type);
    }
    // Written even when no default changed, because the executable may be a different one.
    if (const QString error = WriteDesktopEntry(executable, claimed); !error.isEmpty())
        failed << error;
    return failed.join(QLatin1Char('\n'));
}

} // namespace

QString TypeIconsPackagePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/mime/packages/melodra-icons.xml");
}

QString WriteTypeIcons(const QStringList& mimeTypes, bool on)
{
    const QString path = TypeIconsPackagePath();
    if (on) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
        for (const QString& type : mimeTypes)
            text += "  <mime-type type=\"" + type.toHtmlEscaped().toUtf8() + "\">\n    <icon name=\"melodra\"/>\n" +
                    "  </mime-type>\n";
        text += "</mime-info>\n";
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            return QStringLiteral("%1: %2").arg(path, file.errorString());
    } else {
        // With no package there is nothing to undo, so this is a success and the database is not
        // rebuilt.
        QFile file(path);
        if (!file.exists())
            return {};
        if (!file.remove())
            return QStringLiteral("%1: %2").arg(path, file.errorString());
    }
    // The database lies above the packages folder.
    QProcess update;
    // Two steps up: from mime/packages/melodra-icons.xml to mime/packages, then to mime.
    update.start(QStringLiteral("/usr/bin/update-mime-database"), {QFileInfo(QFileInfo(path).path()).path()});
    // The wait also fails when the program could not be started or runs longer than 60 seconds.
    // What the tool printed is preferred as the reason, with the process error as a substitute.
    if (!update.waitForFinished(60000) || update.exitStatus() != QProcess::NormalExit || update.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(update.readAllStandardError()).trimmed();
        return QStringLiteral("update-mime-database: %1").arg(said.isEmpty() ? update.errorString() : said);
    }
    return {};
}
