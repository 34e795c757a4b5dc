/*
 * Decides what a name given to the playlist stands for, mostly from its spelling and the
 * configured media categories. SearchFiles alone looks at the disk: it turns a folder into a mask,
 * lists what matches and keeps the files that a category other than the playlists claims. The
 * other functions work on the text of the name or on a size.
 */
#include "apps/orvid/bars/PlaylistNames.h"

#include "apps/orvid/bars/PlaylistFiles.h"
#include "platform/base/Paths.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool HasWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

bool IsPlaylistCategory(const CMediaFormatCategory& category)
{
    return category.GetLabel().compare(QLatin1String(kPlaylistFormatLabel), Qt::CaseInsensitive) == 0;
}

/// Whether a category other than the playlists claims the file; the first that holds the extension decides.
bool IsPlayableFile(const CMediaFormats& formats, const QString& path)
{
    const QString extension = LowerCaseExtension(path);
    if (extension.isEmpty())
        return false;
    for (const CMediaFormatCategory& category : formats.Categories())
        if (category.FindExt(extension))
            return !IsPlaylistCategory(category);
    return false;
}

} // namespace

bool SameName(const QString& a, const QString& b)
{
    if (IsUrl(a) || IsUrl(b))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return a == b;
}

bool IsAudioOnlyExtension(const CMediaFormats& formats, const QString& extension)
{
    for (const CMediaFormatCategory& category : formats.Categories())
        if (category.FindExt(extension))
            return category.IsAudioOnly();
    return false;
}

ContentType ContentTypeByExtension(const QString& name)
{
    if (LowerCaseExtension(name) == QLatin1String(kOrvPlaylistExtension))
        return {kOrvPlaylistContentType, {}};
    return {};
}

REFERENCE_TIME ParseStartTimeSuffix(QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    const qsizetype hash = name.lastIndexOf(u'#');
    // The hash must follow the last dot and be followed by a digit, so "Part #2.avi" has no
    // suffix.
    if (hash < dot || hash + 1 >= name.size() || !name[hash + 1].isDigit())
        return 0;
    const QString tail = name.mid(hash);
    // For "movie.avi#300000000" the scan ends at 10, after nine digits, and the time is 300000000,
    // or 30 seconds.
    qsizetype end = 1;
    while (end < tail.size() && tail[end].isDigit() && tail[end].unicode() < 128)
        ++end;
    const REFERENCE_TIME start = tail.mid(1, end - 1).toLongLong();
    name.remove(tail);
    return start;
}

QString PlaylistSizeText(int64_t bytes)
{
    constexpr int64_t kKilo = 1024;
    if (bytes < kKilo)
        return QString::number(double(bytes), 'f', 1) + u'B';
    // Each unit starts at its exact power of 1024, and rounding comes afterwards: 1536 gives
    // "1.5K", and 1048575 still gives "1024.0K".
    if (bytes < kKilo * kKilo)
        return QString::number(double(float(double(bytes) / kKilo)), 'f', 1) + u'K';
    if (bytes < kKilo * kKilo * kKilo)
        return QString::number(double(float(double(bytes) / (kKilo * kKilo))), 'f', 1) + u'M';
    return QString::number(double(float(double(bytes) / (kKilo * kKilo * kKilo))), 'f', 1) + u'G';
}

bool SearchFiles(const QString& name, QStringList& files)
{
    if (IsUrl(name))
        return false;
    QString mask = name.trimmed();
    if (QFileInfo(mask).isDir()) {
        while (mask.size() > 1 && (mask.endsWith(u'/') || mask.endsWith(u'\\')))
            mask.chop(1);
        mask += QStringLiteral("/*");
    } else if (!HasWildcard(mask)) {
        // A name without wildcards names one file in its exact case, and is not expanded.
        return false;
    }
    const qsizetype slash = std::max(mask.lastIndexOf(u'/'), mask.lastIndexOf(u'\\'));
    // Keeps its separator, so the paths built below begin as the caller wrote them; a mask without
    // a folder gives bare names.
    const QString folder = mask.left(slash + 1);
    const QString pattern = mask.mid(slash + 1);
    const CMediaFormats& formats = CurrentSettings().MediaFormats;

    int matched = 0;
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Sorted by name regardless of case, which is the order in which the files are added.
    // Subfolders are not entered.
    const QFileInfoList entries =
        dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Counts every match, also those that no media category claims.
        ++matched;
        const QString path = folder + entry.fileName();
        // Only what a category of media claims is taken, from a folder as from a mask.
        if (IsPlayableFile(formats, path))
            files.append(path);
    }
    if (matched == 0 && !HasWildcard(pattern))
        return false;
    // Expects `files` to arrive empty, since its size decides. A single match that equals the mask
    // is the name itself, so it is no expansion. A folder or mask without media files still gives
    // true with an empty list, which tells it from a plain file name.
    return files.size() > 1 || (files.size() == 1 && files.first().compare(mask, Qt::CaseInsensitive) != 0) ||
           (files.isEmpty() && HasWildcard(mask));
}
