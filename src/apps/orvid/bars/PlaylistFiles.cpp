#include "apps/orvid/bars/PlaylistFiles.h"

#include "platform/base/LeadingInteger.h"
#include "platform/base/Paths.h"
#include "util/Text.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

enum class Key { Type, Label, FileName, Subtitle, Video, Audio, VideoInput, VideoChannel, AudioInput, Country };

std::optional<Key> KeyOf(const QString& name)
{
    static const std::map<QString, Key> kKeys = {
        {"type", Key::Type},         {"label", Key::Label},           {"filename", Key::FileName},
        {"subtitle", Key::Subtitle}, {"video", Key::Video},           {"audio", Key::Audio},
        {"vinput", Key::VideoInput}, {"vchannel", Key::VideoChannel}, {"ainput", Key::AudioInput},
        {"country", Key::Country},
    };
    const auto found = kKeys.find(name);
    return found == kKeys.end() ? std::nullopt : std::optional(found->second);
}

/// An optional sign and the digits that follow it; anything else reads as 0.
int LeadingInt(const QString& text)
{
    return int(std::clamp<int64_t>(LeadingInteger(text), INT32_MIN, INT32_MAX));
}

void ApplyLine(CPlaylistItem& item, Key key, const QString& value, const QString& folder)
{
    switch (key) {
    case Key::Type:
        item.type = PlaylistItemKind(LeadingInt(value));
        break;
    case Key::Label:
        item.label = value;
        break;
    case Key::FileName:
    case Key::Subtitle:
        if (QString name = MakePathAbsolute(value, folder); !name.isEmpty())
            (key == Key::FileName ? item.fileNames : item.subtitleNames).append(std::move(name));
        break;
    case Key::Video:
    case Key::Audio:
        while (item.fileNames.size() < 2)
            item.fileNames.append(QString());
        (key == Key::Video ? item.fileNames.first() : item.fileNames.last()) = value;
        break;
    case Key::VideoInput:
        item.videoInput = LeadingInt(value);
        break;
    case Key::VideoChannel:
        item.videoChannel = LeadingInt(value);
        break;
    case Key::AudioInput:
        item.audioInput = LeadingInt(value);
        break;
    case Key::Country:
        item.country = LeadingInt(value);
        break;
    }
}

QString StrippedName(const QString& name, bool strip)
{
    return strip ? PlaylistFileTitle(name) : name;
}

void WriteItem(CTextFile& file, const CPlaylistItem& item, int number, bool stripPaths)
{
    const QString n = QString::number(number);
    file.WriteString(n + ",type," + QString::number(int(item.type)) + '\n');
    if (!item.label.isEmpty())
        file.WriteString(n + ",label," + item.label + '\n');
    if (item.type == PlaylistItemKind::File) {
        for (const QString& name : item.fileNames)
            file.WriteString(n + ",filename," + StrippedName(name, stripPaths) + '\n');
        for (const QString& name : item.subtitleNames)
            file.WriteString(n + ",subtitle," + StrippedName(name, stripPaths) + '\n');
    } else if (item.type == PlaylistItemKind::Device && item.fileNames.size() == 2) {
        file.WriteString(n + ",video," + item.fileNames[0] + '\n');
        file.WriteString(n + ",audio," + item.fileNames[1] + '\n');
        file.WriteString(n + ",vinput," + QString::number(item.videoInput) + '\n');
        file.WriteString(n + ",vchannel," + QString::number(item.videoChannel) + '\n');
        file.WriteString(n + ",ainput," + QString::number(item.audioInput) + '\n');
        file.WriteString(n + ",country," + QString::number(item.country) + '\n');
    }
}

/// Whether every item is a file entry whose names all lie directly in `folder`.
bool AllNamesIn(const CPlaylist& playlist, const QString& folder)
{
    for (const CPlaylistItem& item : playlist) {
        if (item.type != PlaylistItemKind::File)
            return false;
        for (const QStringList* names : {&item.fileNames, &item.subtitleNames})
            for (const QString& name : *names)
                if (PlaylistFolderOf(name) != folder)
                    return false;
    }
    return true;
}

QString XmlAttribute(QString text)
{
    return text.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;").replace('>', "&gt;");
}

} // namespace

QString PlaylistFolderOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return slash < 0 ? QString() : path.left(slash);
}

namespace {

/// A name from a playlist read over the network: another URL stays (unless it names a local file), a name with a
/// leading separator is relative to the host, every other name to the playlist's folder. A local name (a drive, a
/// device, "file://") is refused, so that a server cannot make the player open the user's own files.
QString ResolveAgainstUrl(const QString& path, const QString& urlFolder)
{
    if (IsUrl(path))
        return path.startsWith(u"file:", Qt::CaseInsensitive) ? QString() : path;
    if (path.contains(u':'))
        return {};
    QString relative = path;
    relative.replace(u'\\', u'/');
    const qsizetype hostStart = urlFolder.indexOf(u"://") + 3;
    qsizetype hostEnd = urlFolder.indexOf(u'/', hostStart);
    if (hostEnd < 0)
        hostEnd = urlFolder.size();
    QString tail = QDir::cleanPath(relative.startsWith(u'/') ? relative : urlFolder.mid(hostEnd) + u'/' + relative);
    if (!tail.startsWith(u'/'))
        tail.prepend(u'/');
    // ".." stops at the host's root.
    while (tail.startsWith(u"/../") || tail == u"/..")
        tail = tail.mid(3).isEmpty() ? QStringLiteral("/") : tail.mid(3);
    return urlFolder.left(hostEnd) + tail;
}

} // namespace

QString MakePathAbsolute(const QString& path, const QString& playlistFolder)
{
    if (IsUrl(playlistFolder))
        return ResolveAgainstUrl(path, playlistFolder);
    if (path.contains(u':') || path.startsWith(u'\\') || path.startsWith(u'/'))
        return path;
    QString relative = path;
    relative.replace(u'\\', u'/');
    if (playlistFolder.isEmpty())
        return QDir::cleanPath(relative);
    return QDir::cleanPath(playlistFolder + u'/' + relative);
}

bool ParseOrvPlaylist(CPlaylist& playlist, const QString& path)
{
    CWebTextFile file(CWebTextFile::kUsualDownloadLimit);
    if (!file.Open(path))
        return false;
    const std::optional<QString> magic = file.ReadString();
    if (!magic || *magic != QLatin1String(kOrvPlaylistMagic))
        return false;
    if (file.GetTextEncoding() == TextEncoding::Plain)
        file.SetTextEncoding(TextEncoding::Ansi);

    const QString folder = PlaylistFolderOf(path);
    std::map<int, CPlaylistItem> items;
    std::vector<int> numbers;
    bool readAny = false;
    while (const std::optional<QString> line = file.ReadString()) {
        const QStringList pieces = SplitStringW(*line, u',', 3);
        if (pieces.size() < 3)
            continue;
        const int number = LeadingInt(pieces[0]);
        const std::optional<Key> key = KeyOf(pieces[1]);
        if (number == 0 || !key)
            continue;
        readAny = true;
        ApplyLine(items[number], *key, pieces[2], folder);
        if (*key == Key::Type)
            numbers.push_back(number);
    }
    std::stable_sort(numbers.begin(), numbers.end());
    for (const int number : numbers)
        playlist.AddTail(items[number]);
    return readAny;
}

bool SaveOrvPlaylist(CPlaylist& playlist, const QString& path, TextEncoding encoding, bool stripPaths)
{
    CTextFile file;
    if (!file.Save(path, encoding))
        return false;
    file.WriteString(QString(kOrvPlaylistMagic) + '\n');
    int number = 0;
    for (const CPlaylistItem& item : playlist)
        WriteItem(file, item, ++number, stripPaths);
    return file.Close();
}

QString PlaylistFormatExtension(PlaylistFormat format)
{
    switch (format) {
    case PlaylistFormat::Orv:
        return kOrvPlaylistExtension;
    case PlaylistFormat::Pls:
        return ".pls";
    case PlaylistFormat::M3u:
        return ".m3u";
    case PlaylistFormat::Asx:
        return ".asx";
    }
    return {};
}

std::optional<QString> ExportPlaylist(CPlaylist& playlist, QString path, PlaylistFormat format, TextEncoding encoding)
{
    if (QFileInfo(path).suffix().isEmpty())
        path += PlaylistFormatExtension(format);
    if (encoding == TextEncoding::Plain)
        encoding = TextEncoding::Ansi;
    if (format == PlaylistFormat::Orv) {
        const bool strip = AllNamesIn(playlist, PlaylistFolderOf(path));
        return SaveOrvPlaylist(playlist, path, encoding, strip) ? std::optional(path) : std::nullopt;
    }

    CTextFile file;
    if (!file.Save(path, encoding))
        return std::nullopt;
    if (format == PlaylistFormat::Pls)
        file.WriteString("[playlist]\n");
    else if (format == PlaylistFormat::Asx)
        file.WriteString("<ASX version = \"3.0\">\n");
    int counter = 0;
    for (const CPlaylistItem& item : playlist) {
        ++counter;
        if (item.type != PlaylistItemKind::File || item.fileNames.isEmpty())
            continue;
        const QString& name = item.fileNames.first();
        if (format == PlaylistFormat::Pls)
            file.WriteString(QStringLiteral("File%1=%2\n").arg(counter).arg(name));
        else if (format == PlaylistFormat::M3u)
            file.WriteString(name + '\n');
        else
            file.WriteString("<Entry><Ref href = \"" + XmlAttribute(name) + "\"/></Entry>\n");
    }
    if (format == PlaylistFormat::Pls)
        file.WriteString(QStringLiteral("NumberOfEntries=%1\nVersion=2\n").arg(counter));
    else if (format == PlaylistFormat::Asx)
        file.WriteString("</ASX>\n");
    return file.Close() ? std::optional(path) : std::nullopt;
}
