/*
 * Finds the subtitles of a media file by name. FindSubtitleFiles takes the base name from the path
 * or URL and goes through the folders in the order given, and SubtitleFilesIn keeps the files in
 * one folder that start with that name and have a subtitle extension.
 */
#include "subtitles/text/SubtitleFiles.h"

#include "platform/base/Paths.h"
#include "subtitles/text/SubtitleFormat.h"

#include <QDir>
#include <QUrl>

namespace {

QStringList SubtitleFilesIn(const QDir& folder, const QString& baseName)
{
    QStringList names = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    names.removeIf([&](const QString& name) {
        // The dot lets "movie" match "movie.en.srt" but not "movie2.srt".
        return !name.startsWith(baseName + '.', Qt::CaseInsensitive) || !IsSubtitleFileName(name);
    });

    QStringList paths;
    for (const QString& name : names) {
        // Beside an index, a .sub file holds that index's pictures.
        const bool isPictureData = LowerCaseExtension(name) == u".sub" &&
                                   names.contains(QFileInfo(name).completeBaseName() + ".idx", Qt::CaseInsensitive);
        if (!isPictureData)
            paths << QDir::cleanPath(folder.filePath(name));
    }
    return paths;
}

} // namespace

bool IsSubtitleFileName(const QString& name)
{
    const QString extension = LowerCaseExtension(name).mid(1);
    return extension == u"sup" || std::ranges::count(kSubtitleExtensions, extension) > 0;
}

QStringList FindSubtitleFiles(const QString& mediaPathOrUrl, const QStringList& folders)
{
    const bool remote = IsUrl(mediaPathOrUrl);
    const QFileInfo media(remote ? QUrl(mediaPathOrUrl).fileName() : mediaPathOrUrl);

    QStringList found;
    for (const QString& folder : folders) {
        if (QDir::isAbsolutePath(folder))
            found << SubtitleFilesIn(folder, media.completeBaseName());
        else if (!remote)
            found << SubtitleFilesIn(ResolveLooseName(media.absolutePath(), folder), media.completeBaseName());
    }
    found.removeDuplicates();
    // The media can itself be a subtitle file, which would match its own name. The comparison is
    // between absolute paths.
    found.removeAll(media.absoluteFilePath());
    return found;
}
