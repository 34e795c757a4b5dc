/*
 * Helpers that resolve, search and inspect paths on disk.
 */
#include "util/Files.h"

#include "platform/base/Paths.h"

#include <QDir>
#include <QStorageInfo>
#include <QVersionNumber>

QString ResolveProgramPath(const QString& path)
{
    // Must precede the test for a single leading backslash, which such a path would also pass.
    if (IsUrl(path) || path.startsWith(uR"(\\)"))
        return path;
    if (path.startsWith(u'/'))
        return QDir::cleanPath(path);
    if (path.startsWith(u'\\'))
        return QDir::cleanPath(ResolveLooseName(QDir::rootPath(), path));

    const QString data = FindDataFile(path);
    const QString binary = ResolveLooseName(BinaryFolder(), path);
    // The programs' folder wins only when it has the file and the data folders do not.
    return QDir::cleanPath(!QFileInfo::exists(data) && QFileInfo::exists(binary) ? binary : data);
}

QString StripToRoot(const QString& path)
{
    QFileInfo existing(QFileInfo(path).absoluteFilePath());
    // Climbs to the nearest ancestor that exists, so a file yet to be created still gives its
    // volume. The root is its own parent, which ends the loop.
    while (!existing.exists() && existing.path() != existing.filePath())
        existing.setFile(existing.path());
    return QStorageInfo(existing.filePath()).rootPath();
}

QStringList FindFilesByPattern(const QString& pattern)
{
    const QString folder = pattern.left(pattern.lastIndexOf(u'/') + 1);
    // To Qt a bracket would open a set of characters.
    const QString wildcard = pattern.mid(folder.size()).replace(u'[', "[[]");
    QStringList paths = QDir(folder).entryList({wildcard}, QDir::Files | QDir::Hidden);
    for (QString& path : paths)
        path.prepend(folder);
    return paths;
}

std::optional<QFileInfo> QueryFileStatusSafe(const QString& path)
{
    const QFileInfo status(path);
    return status.exists() ? std::optional(status) : std::nullopt;
}

uint64_t QueryFileVersion(const QString& path)
{
    constexpr int kFields = 4;
    // Follows links, so "libx.so" is read by the name of the file it points to.
    const QString name = QFileInfo(QFileInfo(path).canonicalFilePath()).fileName();
    // Without ".so." the section is empty and the version is 0.
    const auto number = QVersionNumber::fromString(name.section(".so.", 1));
    uint64_t version = 0;
    // Missing segments count as 0: "libx.so.1.2.3" gives 0x0001000200030000. Each segment is cut
    // to its low 16 bits.
    for (int field = 0; field < kFields; ++field)
        version = version << 16 | uint16_t(number.segmentAt(field));
    return version;
}
