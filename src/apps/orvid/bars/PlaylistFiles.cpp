/*
 * Reads and writes the program's own playlist format, writes the export formats, and turns stored
 * names into paths. Reading gathers the lines by item number and appends to the playlist only
 * after the whole file has been read. ItemLines produces the text of an item both for the file and
 * for comparing items, so a change to it also changes which items a shared save takes for equal.
 * The shared save reads the file again under a lock and merges the playlist's own changes into it.
 */
#include "apps/orvid/bars/PlaylistFiles.h"

#include "platform/base/File.h"
#include "platform/base/LeadingInteger.h"
#include "platform/base/Paths.h"
#include "util/Text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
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
    // A number beyond 32 bits stops at the nearest limit instead of wrapping: 5000000000 reads as
    // 2147483647.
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
        // An empty result is a refused name, and its line is dropped so that the item gets no
        // blank file.
        if (QString name = MakePathAbsolute(value, folder); !name.isEmpty())
            (key == Key::FileName ? item.fileNames : item.subtitleNames).append(std::move(name));
        break;
    case Key::Video:
    case Key::Audio:
        // The two lines may come in either order, so the list is first padded to two names, which
        // makes first and last different slots. An audio line read first leaves an empty video
        // name before it. These are device names and are not resolved as paths.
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

/// The lines of an item, each ending in '\n'.
QString ItemLines(const CPlaylistItem& item, int number, bool stripPaths)
{
    const QString n = QString::number(number);
    // Written for every item, since the reader lists only items that have a type line.
    QString lines = n + ",type," + QString::number(int(item.type)) + '\n';
    if (!item.label.isEmpty())
        lines += n + ",label," + item.label + '\n';
    // A device entry without exactly two names keeps only its type and label lines.
    if (item.type == PlaylistItemKind::File) {
        for (const QString& name : item.fileNames)
            lines += n + ",filename," + StrippedName(name, stripPaths) + '\n';
        for (const QString& name : item.subtitleNames)
            lines += n + ",subtitle," + StrippedName(name, stripPaths) + '\n';
    } else if (item.type == PlaylistItemKind::Device && item.fileNames.size() == 2) {
        lines += n + ",video," + item.fileNames[0] + '\n';
        lines += n + ",audio," + item.fileNames[1] + '\n';
        lines += n + ",vinput," + QString::number(item.videoInput) + '\n';
        lines += n + ",vchannel," + QString::number(item.videoChannel) + '\n';
        lines += n + ",ainput," + QString::number(item.audioInput) + '\n';
        lines += n + ",country," + QString::number(item.country) + '\n';
    }
    return lines;
}

// A template, so that a playlist and the merged vector of a shared save go through the same
// writer. Items are numbered from 1 in their order, which is what the reader sorts by.
template <class Items>
bool WriteOrvPlaylist(const Items& items, const QString& path, TextEncoding encoding, bool stripPaths)
{
    CTextFile file;
    if (!file.Save(path, encoding))
        return false;
    file.WriteString(QString(kOrvPlaylistMagic) + '\n');
    int number = 0;
    for (const CPlaylistItem& item : items)
        file.WriteString(ItemLines(item, ++number, stripPaths));
    return file.Close();
}

/// Whether every item is a file entry whose names all lie directly in `folder`.
bool AllNamesIn(const CPlaylist& playlist, const QString& folder)
{
    // The folders are compared exactly. For the folder "D:/a" the name "D:/a/x.avi" passes, while
    // "D:/a/sub/x.avi" does not, because its last piece alone would be joined to the wrong folder
    // when read back. An empty playlist passes.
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
    // The ampersand goes first; later it would also escape those of the other replacements and
    // turn "&quot;" into "&amp;quot;".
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
    // Must come before the test for absolute names, which would return a local name unchanged
    // where the URL rules refuse it.
    if (IsUrl(playlistFolder))
        return ResolveAgainstUrl(path, playlistFolder);
    if (path.contains(u':') || path.startsWith(u'\\') || path.startsWith(u'/'))
        return path;
    QString relative = path;
    relative.replace(u'\\', u'/');
    if (playlistFolder.isEmpty())
        return QDir::cleanPath(relative);
    // With the folder "D:/lists" the name "..\films\a.avi" becomes "D:/films/a.avi".
    return QDir::cleanPath(playlistFolder + u'/' + relative);
}

namespace {

struct OrvContents {
    // In ascending order of their numbers in the file.
    std::vector<CPlaylistItem> items;
    /// Whether a line with a number and a known key was read.
    bool readAny = false;
};

/// Nothing when the file cannot be read or is not an ORV playlist.
std::optional<OrvContents> ReadOrvPlaylist(const QString& path)
{
    CWebTextFile file(CWebTextFile::kUsualDownloadLimit);
    if (!file.Open(path))
        return std::nullopt;
    const std::optional<QString> magic = file.ReadString();
    if (!magic || *magic != QLatin1String(kOrvPlaylistMagic))
        return std::nullopt;
    // Done before the first item line is read, so that all labels and names are decoded alike.
    if (file.GetTextEncoding() == TextEncoding::Plain)
        file.SetTextEncoding(TextEncoding::Ansi);

    const QString folder = PlaylistFolderOf(path);
    // Lines of different items may be mixed, so the items are gathered by number, while `numbers`
    // records which of them had a type line and will be listed.
    std::map<int, CPlaylistItem> items;
    std::vector<int> numbers;
    OrvContents contents;
    while (const std::optional<QString> line = file.ReadString()) {
        // At most three pieces, so that commas inside a label or a file name stay in the value.
        const QStringList pieces = SplitStringW(*line, u',', 3);
        if (pieces.size() < 3)
            continue;
        const int number = LeadingInt(pieces[0]);
        const std::optional<Key> key = KeyOf(pieces[1]);
        // 0 is also what text without a leading number reads as, so it cannot number an item.
        if (number == 0 || !key)
            continue;
        contents.readAny = true;
        // The first line of a number creates its item with the default values; later lines fill it
        // in, and a repeated label or type replaces the earlier one.
        ApplyLine(items[number], *key, pieces[2], folder);
        if (*key == Key::Type)
            numbers.push_back(number);
    }
    std::stable_sort(numbers.begin(), numbers.end());
    // Copied, not moved, because a number with two type lines is listed twice: 3, 1, 3 gives item
    // 1 and then item 3 two times.
    for (const int number : numbers)
        contents.items.push_back(items[number]);
    return contents;
}

/// `stored` with what `playlist` changed since `before`. Items are told apart by their stored text; one that is listed
/// twice counts twice.
std::vector<CPlaylistItem> WithChanges(std::vector<CPlaylistItem> stored, const CPlaylist& playlist,
                                       const StoredItems& before)
{
    // Counts how often each text is still to be found. With A, A, B before and a playlist of A, C,
    // one A and the B remain unmatched and C is gained. A stored list of A, A, B, D then loses one
    // A and the B and becomes A, D, C.
    std::map<QString, int> unmatched;
    for (const QString& text : before)
        ++unmatched[text];
    // Pointers into the playlist, which does not change during the merge.
    std::vector<const CPlaylistItem*> gained;
    for (const CPlaylistItem& item : playlist) {
        if (int& count = unmatched[StoredItemText(item)]; count > 0)
            --count;
        else
            gained.push_back(&item);
    }
    // What is still unmatched of `before` is what the playlist let go.
    std::erase_if(stored, [&](const CPlaylistItem& item) {
        const auto letGo = unmatched.find(StoredItemText(item));
        // Nobody here let this item go, so it stays; that includes items another player added.
        if (letGo == unmatched.end() || letGo->second == 0)
            return false;
        // Each entry let go removes one stored copy, not all that have the same text.
        --letGo->second;
        return true;
    });
    for (const CPlaylistItem* item : gained)
        stored.push_back(*item);
    return stored;
}

} // namespace

bool ParseOrvPlaylist(CPlaylist& playlist, const QString& path)
{
    // Read completely before anything is appended, so a failure leaves the playlist as it was.
    std::optional<OrvContents> contents = ReadOrvPlaylist(path);
    if (!contents)
        return false;
    for (CPlaylistItem& item : contents->items)
        playlist.AddTail(std::move(item));
    // Can be true with nothing appended, when the known lines include no type line.
    return contents->readAny;
}

bool SaveOrvPlaylist(const CPlaylist& playlist, const QString& path, TextEncoding encoding, bool stripPaths)
{
    return WriteOrvPlaylist(playlist, path, encoding, stripPaths);
}

QString StoredItemText(const CPlaylistItem& item)
{
    // The fixed number 1 makes the text independent of the item's place in the list. Duration and
    // the invalid mark are not part of it, so a change to them does not count as a change of the
    // item.
    return ItemLines(item, 1, false);
}

StoredItems StoredItemsOf(const CPlaylist& playlist)
{
    StoredItems texts;
    for (const CPlaylistItem& item : playlist)
        texts.push_back(StoredItemText(item));
    return texts;
}

bool SaveSharedOrvPlaylist(const CPlaylist& playlist, const QString& path, const std::optional<StoredItems>& before)
{
    // Without the lock another player could write between this one's reading and writing, and lose that.
    const FileLock lock(path + ".lock");
    // Read while the lock is held, which lasts until the function returns. Without `before` there
    // is nothing to compare with, so the file is not read.
    std::optional<OrvContents> stored = before ? ReadOrvPlaylist(path) : std::nullopt;
    if (!stored)
        return SaveOrvPlaylist(playlist, path, TextEncoding::Utf8, false);
    // The order counts too: the same items in another order are a change.
    const bool unchanged =
        std::ranges::equal(stored->items, *before, {}, [](const CPlaylistItem& item) { return StoredItemText(item); });
    // Written whole when nobody else changed the file, so that it keeps this playlist's order exactly.
    if (unchanged)
        return SaveOrvPlaylist(playlist, path, TextEncoding::Utf8, false);
    // The merge keeps the file's order, so a mere reordering in this playlist is not written in
    // this case.
    return WriteOrvPlaylist(WithChanges(std::move(stored->items), playlist, *before), path, TextEncoding::Utf8, false);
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
    // An extension already present stays, even one of another format.
    if (QFileInfo(path).suffix().isEmpty())
        path += PlaylistFormatExtension(format);
    if (encoding == TextEncoding::Plain)
        encoding = TextEncoding::Ansi;
    if (format == PlaylistFormat::Orv) {
        // Uses the path with its extension added. Stripped names are found again because the
        // reader joins them to the folder of the playlist file.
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
        // Counted before entries are skipped, so a PLS number is the entry's place in the
        // playlist: with a device in second place the lines are File1 and File3, and
        // NumberOfEntries is 3.
        ++counter;
        if (item.type != PlaylistItemKind::File || item.fileNames.isEmpty())
            continue;
        // These formats take one name per entry; further files, subtitles and the label are not
        // written.
        const QString& name = item.fileNames.first();
        // The name is filled in last, so that a "%1" inside it is not taken for a placeholder.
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
    // The path is reported only once closing the file has succeeded.
    return file.Close() ? std::optional(path) : std::nullopt;
}
