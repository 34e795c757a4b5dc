/*
 * Builds and reads two text files of the user's session: the application's entry under the XDG
 * data folder and the list of default applications under the XDG config folder. Nothing is cached,
 * so a lookup sees what is on disk at that moment. A change is built as a whole new text in memory
 * and handed to one helper, which swaps the file in a single commit. Writers report by string:
 * empty for success, otherwise the path and the reason.
 */
#include "platform/desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr char kDefaultsSection[] = "[Default Applications]";

// An unset, empty or relative variable gives the fallback. The fallback is joined straight to the
// home path, so it must begin with a slash.
QString XdgFolder(const char* variable, const QString& fallback)
{
    const QString set = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(set) ? set : QDir::homePath() + fallback;
}

/// Exec arguments quote a path that holds a blank or a reserved character, and escape what a quote would not keep.
/// A percent sign is doubled everywhere, so that no part of the path reads as a field code such as %U.
QString QuotedExecArgument(QString path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    path.replace(u'%', QStringLiteral("%%"));
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return reserved.contains(c); }))
        return path;
    QString quoted;
    for (const QChar c : path) {
        // These four stay special inside double quotes. For the path a$b c, this step gives a\$b
        // c, and the doubling below then writes a\\$b c between the quotes.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // Inside a value of the file, each backslash of the argument is written twice.
    return QStringLiteral("\"") + quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) + QStringLiteral("\"");
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed or short write
// leaves the old file whole. A folder that could not be made shows up as a failure to open.
QString WriteWhole(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return path + QStringLiteral(": ") + file.errorString();
    return {};
}

} // namespace

QString DesktopEntryPath()
{
    return XdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications/") +
           QLatin1String(kDesktopEntryName);
}

QString MimeAppsListPath()
{
    return XdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/mimeapps.list");
}

QByteArray DesktopEntryText(const QString& executable, QStringList mimeTypes)
{
    // Sorted and without repeats, the same set of types gives the same text whatever order the
    // caller had.
    mimeTypes.removeDuplicates();
    mimeTypes.sort();
    const QString exec = QuotedExecArgument(executable);
    // Only %1 is a place marker to arg; %U passes through for the desktop to fill in.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Melodra\n"
                                  "GenericName=Media Player\n"
                                  "Comment=Play films and songs, and sing along\n"
                                  "Icon=melodra\n"
                                  "Exec=%1 %U\n"
                                  "Terminal=false\n"
                                  "Categories=AudioVideo;Player;\n")
                       .arg(exec);
    if (!mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=") + mimeTypes.join(u';') + QStringLiteral(";\n");
    text += QStringLiteral("Actions=AddToPlaylist;\n\n"
                           "[Desktop Action AddToPlaylist]\n"
                           "Name=Add to Playlist\n"
                           "Exec=%1 /add %U\n")
                .arg(exec);
    return text.toUtf8();
}

QStringList DesktopEntryTypes()
{
    QFile file(DesktopEntryPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The first such line decides. Nine is the length of "MimeType=", and skipping empty parts
    // drops the one after the closing semicolon.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            return QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
    return {};
}

QString WriteDesktopEntry(const QString& executable, const QStringList& mimeTypes)
{
    return WriteWhole(DesktopEntryPath(), DesktopEntryText(executable, mimeTypes));
}

QString DefaultApplication(const QString& mimeType)
{
    // Of "a.desktop;b.desktop" this gives "a.desktop"; no line gives an empty string.
    return DefaultApplications(mimeType).section(u';', 0, 0).trimmed();
}

QString DefaultApplications(const QString& mimeType)
{
    QFile file(MimeAppsListPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Other sections can hold the same keys, so a line counts only while the last header seen was
    // the defaults section.
    bool inDefaults = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('['))
            inDefaults = line == kDefaultsSection;
        else if (inDefaults && line.startsWith(mimeType.toUtf8() + '='))
            return QString::fromUtf8(line.mid(mimeType.toUtf8().size() + 1)).trimmed();
    }
    return {};
}

// An id may be a whole list joined by semicolons, as DefaultApplications returns it, and is
// written back as it stands.
QString SetDefaultApplications(const QStringList& mimeTypes, const QString& desktopId)
{
    QByteArrayList lines;
    QFile file(MimeAppsListPath());
    if (file.open(QIODevice::ReadOnly))
        lines = file.readAll().split('\n');
    file.close();
    // Splitting leaves an empty piece after the last newline. Without this, each call would add
    // one more blank line to the file.
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    // The section's lines of the other types stay where they are; ours go at its end.
    qsizetype section = -1, end = lines.size();
    // Finds the header's index and the index just past its lines. A header at 0, one entry at 1
    // and another header at 2 give section 0 and end 2.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (!line.startsWith('['))
            continue;
        if (section >= 0) {
            end = n;
            break;
        }
        if (line == kDefaultsSection)
            section = n;
    }
    if (section < 0) {
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append(kDefaultsSection);
        section = lines.size() - 1;
        end = lines.size();
    }
    for (const QString& type : mimeTypes) {
        const QByteArray key = type.toUtf8() + '=';
        // Going backwards keeps the indexes still to be visited valid after a removal, and end
        // shrinks with each one so that the insertion below lands inside the section.
        for (qsizetype n = end - 1; n > section; --n)
            if (lines[n].trimmed().startsWith(key)) {
                lines.removeAt(n);
                --end;
            }
        if (!desktopId.isEmpty())
            lines.insert(end++, key + desktopId.toUtf8());
    }
    return WriteWhole(MimeAppsListPath(), lines.join('\n') + '\n');
}
