/*
 * Finds the program's folders and the files in them. `FindDataFile` looks in the user's folder and
 * then in the shipped one, resolving names through `ResolveLooseName`, which accepts backslashes
 * and names in another case. `UserDataFolder` reads the environment and creates its folder at each
 * call.
 */
#include "platform/base/Paths.h"

#include "platform/base/SharedLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString MatchIgnoringCase(const QString& folder, const QString& piece)
{
    // The exact spelling wins, then the first entry by name that differs only in case. Without
    // either the piece comes back as given, so the path of a new file can be built.
    if (QFileInfo::exists(folder + u'/' + piece))
        return piece;
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden, QDir::Name)) {
        if (entry.compare(piece, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return piece;
}

} // namespace

QString BinaryFolder()
{
    // This library's folder rather than the executable's: the camera plug-in runs inside other people's programs.
    static const char anchor = 0;
    static const QString folder = QFileInfo(SharedLibrary::PathOf(&anchor)).path();
    return folder;
}

QString ShippedDataFolder()
{
    return BinaryFolder() + "/data";
}

QString UserDataFolder()
{
    QString folder = qEnvironmentVariable("MELODRA_HOME");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/melodra";
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

QString FindDataFile(const QString& name)
{
    const QString users = ResolveLooseName(UserDataFolder(), name);
    if (QFileInfo::exists(users))
        return users;
    const QString shipped = ResolveLooseName(ShippedDataFolder(), name);
    // A name missing from both gives a path in the user's folder, where nothing exists yet.
    return QFileInfo::exists(shipped) ? shipped : users;
}

QString ResolveLooseName(const QString& folder, const QString& name)
{
    QString path = folder.endsWith(u'/') ? folder.chopped(1) : folder;
    for (const QString& piece : QString(name).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts))
        path += u'/' + MatchIgnoringCase(path.isEmpty() ? "/" : path, piece);
    return path;
}

QString LowerCaseExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder's name does not count: `/a.b/file` gives an empty text, `/x/Clip.AVI`
    // gives `.avi`.
    return dot > path.lastIndexOf(u'/') ? path.mid(dot).toLower() : QString();
}

bool IsSameFile(const QString& first, const QString& second)
{
    const QFileInfo one(first);
    const QFileInfo two(second);
    const QString canonicalOne = one.canonicalFilePath();
    const QString canonicalTwo = two.canonicalFilePath();
    // Canonical paths follow symbolic links but are empty for a missing file; then the cleaned
    // absolute paths are compared instead.
    if (!canonicalOne.isEmpty() && !canonicalTwo.isEmpty())
        return canonicalOne == canonicalTwo;
    return QDir::cleanPath(one.absoluteFilePath()) == QDir::cleanPath(two.absoluteFilePath());
}
