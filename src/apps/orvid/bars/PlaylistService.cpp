/*
 * Keeps the playlist as a Qt table model over `m_playlist` and passes each change on to the rows
 * and the file. Names go through `ParsePlayList`, which follows folders, redirects and nested
 * lists down to `AddItem`; `RowsAdded` then shows the new tail and `SavePlaylist` writes it.
 * `m_rows` and `m_sizeTexts` run in parallel, one entry per row, and must change together inside
 * the model's begin and end calls. Rows and the name index hold list positions, so both rely on
 * these staying valid while other items come and go. Moving through the list ends in
 * `MakeCurrent`, and `GetCurOpenMediaData` turns the current item into a request.
 */
#include "apps/orvid/bars/PlaylistService.h"

#include "apps/orvid/bars/PlaylistFiles.h"
#include "apps/orvid/bars/PlaylistNames.h"
#include "content/DataFiles.h"
#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "platform/base/File.h"
#include "platform/base/Paths.h"
#include "platform/base/Random.h"
#include "platform/stock/dvd/DiscImage.h"
#include "settings/Settings.h"
#include "subtitles/text/SubtitleFiles.h"
#include "util/FilterLoading.h"

#include <QDir>
#include <QFileInfo>

// Members are built in the order the header declares them, `m_playlist` before `m_settings`, so
// the playlist reads `settings` before it is moved from. Swapping the two declarations would hand
// it a moved-from profile.
PlaylistService::PlaylistService(QString path, Profile settings, QObject* parent)
    : QAbstractTableModel(parent), m_playlist(settings), m_path(std::move(path)), m_settings(std::move(settings))
{}

// Defined here because the header only declares `CMemoryFile`, and destroying `m_contentFile`
// needs the whole type.
PlaylistService::~PlaylistService() = default;

void PlaylistService::SetPlaylistPath(const QString& path)
{
    // What the former file held says nothing of this one.
    if (path != m_path)
        m_stored.reset();
    m_path = path;
}

void PlaylistService::LoadPlaylist()
{
    if (m_loaded)
        return;
    // Set before the reading and even for an empty path, so one object reads a file here at most
    // once.
    m_loaded = true;
    if (m_path.isEmpty())
        return;
    const CPlaylist::Pos last = m_playlist.GetTailPosition();
    ParseOrvPlaylist(m_playlist, m_path);
    // Items already listed stay in front. Only those behind the former tail came from the file, so
    // only they are recorded in `m_stored` and given rows. With a list that was empty, reading
    // begins at the head.
    const CPlaylist::Pos firstRead = m_playlist.IsNull(last) ? m_playlist.GetHeadPosition() : std::next(last);
    m_stored.emplace();
    for (auto pos = firstRead; !m_playlist.IsNull(pos); ++pos)
        m_stored->push_back(StoredItemText(*pos));
    RowsAdded(firstRead);
}

bool PlaylistService::SavePlaylist()
{
    LoadPlaylist();
    bool saved = false;
    if (!m_path.isEmpty()) {
        CreateDirectoryTree(m_path);
        saved = SaveSharedOrvPlaylist(m_playlist, m_path, m_stored);
        // Updated only after a successful write. After a failure `m_stored` still describes the
        // file as last known, so the next save compares against the right state.
        if (saved)
            m_stored = StoredItemsOf(m_playlist);
    }
    // Sent after a failed write or with an empty path too; listeners cannot take it as proof that
    // the file was written.
    Q_EMIT Saved();
    return saved;
}

bool PlaylistService::RenamePlaylist(const QString& name)
{
    const QString target = PlaylistFolderOf(m_path) + u'/' + name + QLatin1String(kOrvPlaylistExtension);
    if (target == m_path)
        return true;
    // `QFile::rename` does not overwrite, so a name that another file already has ends here with
    // false and `m_path` unchanged.
    if (QFileInfo::exists(m_path) && !QFile::rename(m_path, target))
        return false;
    // Assigned directly, not through `SetPlaylistPath`, which would drop `m_stored`: the file has
    // only moved, and what is known of its contents still holds.
    m_path = target;
    // A playlist that was never written still gets its file, so that it is listed at the next start.
    if (!QFileInfo::exists(m_path))
        SavePlaylist();
    return true;
}

// With `itemPerName`, {"a.mkv", "b.mkv"} gives two items and `subtitles` is not used. Without it
// the names make one item, "a.mkv" with "b.mkv" playing along, and the subtitles go to it.
void PlaylistService::Append(const QStringList& names, bool itemPerName, const QStringList& subtitles)
{
    // Must come before the tail is noted: the stored items get their own rows in the load, and
    // would otherwise be counted as new ones below.
    LoadPlaylist();
    m_names.reset();
    const CPlaylist::Pos last = m_playlist.GetTailPosition();
    if (itemPerName) {
        for (const QString& name : names)
            ParsePlayListFile(name, {});
    } else {
        ParsePlayList(names, subtitles);
    }
    m_names.reset();
    // The list has grown but the rows have not yet: everything behind the former tail is announced
    // in one go. When nothing was added this position is null and `RowsAdded` does nothing.
    RowsAdded(m_playlist.IsNull(last) ? m_playlist.GetHeadPosition() : std::next(last));
    SavePlaylist();
}

bool PlaylistService::AppendAndSelectLast(const QStringList& names, bool itemPerName, const QStringList& subtitles)
{
    // Loaded before counting, or the stored rows that `Append` brings in would pass for added
    // ones.
    LoadPlaylist();
    const int before = rowCount();
    Append(names, itemPerName, subtitles);
    // No new row can also mean that the name was listed already; `AddItem` has then made that item
    // current, and the choice is left alone.
    if (rowCount() <= before)
        return false;
    MakeCurrent(m_playlist.GetTailPosition());
    return true;
}

void PlaylistService::AppendDevice(const QString& videoDevice, const QString& audioDevice, int videoInput,
                                   int videoChannel, int audioInput)
{
    LoadPlaylist();
    CPlaylistItem item;
    item.type = PlaylistItemKind::Device;
    // Both places are filled even when a device is empty, since `GetCurOpenMediaData` reads the
    // video device from the first and the audio device from the second. The label below leaves the
    // empty one out.
    item.fileNames = {videoDevice, audioDevice};
    item.videoInput = videoInput;
    item.videoChannel = videoChannel;
    item.audioInput = audioInput;
    QStringList names;
    for (const QString& device : item.fileNames)
        if (!device.isEmpty())
            names.append(MonikerFriendlyName(device));
    item.label = names.join(QStringLiteral(" - "));
    RowsAdded(m_playlist.AddTail(std::move(item)));
    SavePlaylist();
}

void PlaylistService::ReplaceWithTracks(const QString& image, const QStringList& tracks)
{
    LoadPlaylist();
    // The last search of this method leaves an index behind that later removals do not update, so
    // each call starts with a new one.
    m_names.reset();
    CPlaylist::Pos item = m_playlist.GetPos();
    if (m_playlist.IsNull(item) || !SameName(item->fileNames.value(0), image))
        item = FindItemOf(image);
    const int row = FindItemRow(item);
    if (row < 0 || tracks.isEmpty())
        return;
    QStringList unlisted;
    for (const QString& track : tracks)
        if (m_playlist.IsNull(FindItemOf(track)))
            unlisted.append(track);
    if (!unlisted.isEmpty()) {
        // The tracks go in right behind the image while it is still listed, so its position can
        // serve as the anchor. With the image in row 2 and three unlisted tracks, rows 3 to 5 are
        // inserted; they become 2 to 4 once the image goes.
        beginInsertRows({}, row + 1, row + int(unlisted.size()));
        const CPlaylist::Pos next = std::next(item);
        for (qsizetype i = 0; i < unlisted.size(); ++i) {
            CPlaylistItem track;
            track.fileNames = {unlisted[i]};
            m_rows.insert(m_rows.begin() + row + 1 + i, m_playlist.InsertBefore(next, std::move(track)));
            m_sizeTexts.insert(m_sizeTexts.begin() + row + 1 + i, std::nullopt);
        }
        endInsertRows();
    }
    // Every item of the image goes: the tracks stand for each.
    for (int r = rowCount() - 1; r >= 0; --r)
        if (SameName(m_rows[size_t(r)]->fileNames.value(0), image))
            EraseRow(r);
    // The index still holds positions of erased items and lacks the new tracks, so the search for
    // the first track needs a fresh one.
    m_names.reset();
    MakeCurrent(FindItemOf(tracks.first()));
    SavePlaylist();
}

void PlaylistService::Empty()
{
    // Without this the save below would load the file first and bring the stored items back into
    // the emptied list.
    m_loaded = true;
    beginResetModel();
    m_playlist.RemoveAll();
    m_rows.clear();
    m_sizeTexts.clear();
    endResetModel();
    SavePlaylist();
}

void PlaylistService::RemoveRow(int row)
{
    RemoveRows({row});
}

void PlaylistService::RemoveRows(std::vector<int> rows)
{
    // Rows go from the highest down, so that removing one does not shift those still to come: {1,
    // 3, 1} becomes 3, 1. A duplicate left in would remove the neighbour that moved into its
    // place.
    std::ranges::sort(rows, std::greater());
    const auto [duplicates, end] = std::ranges::unique(rows);
    rows.erase(duplicates, end);
    bool removedCurrent = false;
    bool removedAny = false;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        removedCurrent |= EraseRow(row);
        removedAny = true;
    }
    if (!removedAny)
        return;
    // Closing may reach back into the list: only once it is whole again.
    if (removedCurrent && m_player)
        m_player->CloseMedia();
    SavePlaylist();
}

// `row` must be valid. Neither saves nor closes the media; callers do that after their last
// removal, and go from high rows to low.
bool PlaylistService::EraseRow(int row)
{
    beginRemoveRows({}, row, row);
    const bool wasCurrent = m_playlist.RemoveAt(m_rows[size_t(row)]);
    m_rows.erase(m_rows.begin() + row);
    m_sizeTexts.erase(m_sizeTexts.begin() + row);
    endRemoveRows();
    return wasCurrent;
}

void PlaylistService::ParsePlayListFile(const QString& name, const QStringList& subtitles)
{
    ParsePlayList({name}, subtitles);
}

void PlaylistService::ParsePlayList(const QStringList& names, const QStringList& subtitles)
{
    if (names.isEmpty())
        return;
    QStringList found;
    // Only the first name is searched for. Once it yields files, the other names are not used, and
    // subtitles are passed on only when there is a single file, as they cannot belong to several.
    if (SearchFiles(names.first(), found)) {
        for (const QString& file : found)
            ParsePlayListFile(file, found.size() < 2 ? subtitles : QStringList());
        return;
    }

    const QString& first = names.first();
    // A list that names itself, or one that names a list being read, ends here.
    if (m_reading.contains(first))
        return;
    const ContentType content = m_contentType(first);
    // `m_reading` is a stack of the names being followed, pushed here and popped at the end. If
    // list A names B and B names A, the stack is [A, B] when A turns up again, and that branch
    // stops before A is read a second time. The same list named twice side by side is read twice.
    m_reading.append(first);
    if (!content.redirects.isEmpty()) {
        for (const QString& address : content.redirects)
            ParsePlayListFile(address, subtitles);
    } else if (content.type == QLatin1String(kOrvPlaylistContentType)) {
        ParseOrvPlaylist(m_playlist, first);
        // The list just read has put items in without indexing them, so the index is rebuilt at
        // the next search.
        m_names.reset();
    } else {
        AddItem(names, subtitles);
    }
    m_reading.removeLast();
}

namespace {

/// Names that `SameName` takes for one have one key.
QString NameKey(const QString& name)
{
    return IsUrl(name) ? name.toCaseFolded() : name;
}

} // namespace

// A first file wins over a mere mention: with items {film.mkv, dub.ac3} and {dub.ac3}, a search
// for dub.ac3 gives the second. The whole list is walked only when the index is built, so adding
// many names does not cost a walk for each.
CPlaylist::Pos PlaylistService::FindItemOf(const QString& name)
{
    if (!m_names) {
        m_names.emplace();
        for (auto pos = m_playlist.begin(); pos != m_playlist.end(); ++pos)
            IndexItem(pos);
        m_itemsWalked += size_t(m_playlist.GetCount());
    }
    const QString key = NameKey(name);
    if (const auto first = m_names->firstFile.find(key); first != m_names->firstFile.end())
        return first->second;
    const auto any = m_names->anyFile.find(key);
    return any == m_names->anyFile.end() ? m_playlist.Null() : any->second;
}

// `m_names` must exist. `try_emplace` keeps an existing entry, so the earliest item holds a name
// as long as items are entered in list order.
void PlaylistService::IndexItem(CPlaylist::Pos pos)
{
    if (!pos->fileNames.isEmpty())
        m_names->firstFile.try_emplace(NameKey(pos->fileNames.first()), pos);
    for (const QString& file : pos->fileNames)
        m_names->anyFile.try_emplace(NameKey(file), pos);
}

void PlaylistService::AddItem(const QStringList& names, const QStringList& subtitles)
{
    CPlaylistItem item;
    for (const QString& raw : names)
        if (const QString name = raw.trimmed(); !name.isEmpty())
            item.fileNames.append(name);
    for (const QString& raw : subtitles)
        if (const QString name = raw.trimmed(); !name.isEmpty())
            item.subtitleNames.append(name);
    if (item.fileNames.isEmpty())
        return;
    // A listed file is not listed twice: its item plays, with what was given for it now.
    if (const CPlaylist::Pos listed = FindItemOf(item.fileNames.first()); !m_playlist.IsNull(listed)) {
        // When the name is only a further file of the listed item, such as its dub, that item
        // becomes current but keeps its names as they are.
        if (SameName(listed->fileNames.value(0), item.fileNames.first()))
            TakeGivenNames(*listed, std::move(item));
        MakeCurrent(listed);
        return;
    }

    const AppSettings& settings = CurrentSettings();
    if (settings.AutoloadAudio)
        AddCompanionAudio(item);
    if (settings.AutoloadSubtitles) {
        for (const QString& subtitle :
             FindSubtitleFiles(item.fileNames.first(), {QStringLiteral("."), QStringLiteral("subtitles")}))
            if (!item.subtitleNames.contains(subtitle))
                item.subtitleNames.append(subtitle);
    }
    // The row is not made here; `Append` shows all new items together when the parsing is over.
    const CPlaylist::Pos added = m_playlist.AddTail(std::move(item));
    if (m_names)
        IndexItem(added);
}

void PlaylistService::TakeGivenNames(CPlaylistItem& listed, CPlaylistItem given)
{
    // Given dubs replace the former ones, which would otherwise play as well; the companions beside the film stay.
    if (given.fileNames.size() > 1) {
        // Companions are looked up on disk again, not taken from the listed item. With film.ac3
        // beside film.mkv, a listed {film.mkv, old.ac3} given {film.mkv, new.ac3} becomes
        // {film.mkv, new.ac3, film.ac3}.
        if (CurrentSettings().AutoloadAudio)
            AddCompanionAudio(given);
        listed.fileNames = std::move(given.fileNames);
        m_names.reset();
    }
    // The given subtitles come first, as in a new item, since the first one is shown.
    for (const QString& subtitle : listed.subtitleNames)
        if (!given.subtitleNames.contains(subtitle))
            given.subtitleNames.append(subtitle);
    // Listed {a.srt, b.srt} and given {c.srt, a.srt} make {c.srt, a.srt, b.srt}.
    listed.subtitleNames = std::move(given.subtitleNames);
}

void PlaylistService::AddCompanionAudio(CPlaylistItem& item) const
{
    // Refers into the list that the loop below appends to, which may move its elements. The loop
    // therefore works only with copies taken before it.
    const QString& first = item.fileNames.first();
    const QString extension = LowerCaseExtension(first);
    const CMediaFormats& formats = CurrentSettings().MediaFormats;
    if (IsUrl(first) || extension.isEmpty() || IsAudioOnlyExtension(formats, extension))
        return;
    const QFileInfo info(first);
    // The extension includes its dot, so "film.mkv" gives "film", and the pattern finds "film.ac3"
    // as well as "film.en.ac3".
    const QString base = info.fileName().left(info.fileName().size() - extension.size());
    const QDir folder = info.dir();
    for (const QString& entry : folder.entryList({base + QStringLiteral(".*")}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(entry);
        const QString otherExtension = LowerCaseExtension(path);
        if (item.fileNames.contains(path) || otherExtension == extension ||
            !IsAudioOnlyExtension(formats, otherExtension) || !formats.IsUsingEngine(path, PlaybackEngine::DirectShow))
            continue;
        item.fileNames.append(path);
    }
}

bool PlaylistService::IsAtEnd()
{
    const CPlaylist::Pos pos = m_playlist.GetPos();
    return !m_playlist.IsNull(pos) && pos == m_playlist.GetTailPosition();
}

std::optional<CPlaylistItem> PlaylistService::GetCur()
{
    const CPlaylist::Pos pos = m_playlist.GetPos();
    if (m_playlist.IsNull(pos))
        return std::nullopt;
    return *pos;
}

QString PlaylistService::GetCurFileName()
{
    const CPlaylist::Pos pos = m_playlist.GetPos();
    if (m_playlist.IsNull(pos) || pos->fileNames.isEmpty())
        return {};
    return pos->fileNames.first();
}

QString PlaylistService::FindNodeString(CPlaylist::Pos pos)
{
    // The position may belong to an item that has since left the list, so it is checked with
    // `Contains` before it is read.
    if (m_playlist.IsNull(pos) || !m_playlist.Contains(pos) || pos->fileNames.isEmpty())
        return {};
    return pos->fileNames.first();
}

void PlaylistService::SetCurValid(bool valid)
{
    const CPlaylist::Pos pos = m_playlist.GetPos();
    if (m_playlist.IsNull(pos))
        return;
    // `WalkToValid` passes over items marked this way; choosing a row directly does not look at
    // the mark.
    pos->invalid = !valid;
    if (const int row = FindItemRow(pos); row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void PlaylistService::SetCurTime(REFERENCE_TIME duration)
{
    const CPlaylist::Pos pos = m_playlist.GetPos();
    if (m_playlist.IsNull(pos))
        return;
    pos->duration = duration;
    if (const int row = FindItemRow(pos); row >= 0)
        Q_EMIT dataChanged(index(row, TimeColumn), index(row, TimeColumn));
}

// Steps at least once, then on past invalid items. With the current item 0 and item 1 invalid, it
// goes to 1, then 2, and makes 2 current. If no other item is valid, it stops on returning to
// `start`, or after as many steps as there are items, and makes that item current even if invalid.
template <class Step>
void PlaylistService::WalkToValid(CPlaylist::Pos start, Step step)
{
    if (m_playlist.IsEmpty())
        return;
    CPlaylist::Pos pos = start;
    // A shuffled walk need not come back to its start, so it ends after as many steps as there are items.
    for (int steps = 0; steps < m_playlist.GetCount(); ++steps) {
        step(pos);
        if (!pos->invalid || pos == start)
            break;
    }
    MakeCurrent(pos);
}

void PlaylistService::SetNext()
{
    UpdateLabels();
    WalkToValid(m_playlist.GetPos(), [this](CPlaylist::Pos& pos) { m_playlist.GetNextWrap(pos); });
}

void PlaylistService::SetFirst()
{
    UpdateLabels();
    // Starting from the tail makes the first step wrap round to the head; `SetLast` does the
    // reverse from the head.
    WalkToValid(m_playlist.GetTailPosition(), [this](CPlaylist::Pos& pos) { m_playlist.GetNextWrap(pos); });
}

void PlaylistService::SetPrev()
{
    WalkToValid(m_playlist.GetPos(), [this](CPlaylist::Pos& pos) { m_playlist.GetPrevWrap(pos); });
}

void PlaylistService::SetLast()
{
    WalkToValid(m_playlist.GetHeadPosition(), [this](CPlaylist::Pos& pos) { m_playlist.GetPrevWrap(pos); });
}

void PlaylistService::SetRandom()
{
    if (const int rows = rowCount(); rows > 0)
        MakeCurrent(m_rows[size_t(RandomInt30() % rows)]);
}

void PlaylistService::SetNextCircular()
{
    // With no current item `FindCurItem` gives -1, so row 0 is chosen; from row 4 of 5, (4 + 1) %
    // 5 is 0 again. Unlike `SetNext`, this does not skip invalid items.
    if (const int rows = rowCount(); rows > 0)
        MakeCurrent(m_rows[size_t((FindCurItem() + 1) % rows)]);
}

int PlaylistService::FindItemRow(CPlaylist::Pos pos) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), pos);
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

CPlaylist::Pos PlaylistService::FindPos(int row)
{
    return row < 0 || row >= rowCount() ? m_playlist.Null() : m_rows[size_t(row)];
}

void PlaylistService::SetSelIdx(int row)
{
    MakeCurrent(FindPos(row));
}

void PlaylistService::MakeCurrent(CPlaylist::Pos pos)
{
    // Read before the position changes, because the row that loses the mark must be repainted as
    // well as the one that gains it. A null position clears the current item and reports -1.
    const int before = FindCurItem();
    m_playlist.SetPos(pos);
    const int after = FindItemRow(pos);
    for (const int row : {before, after})
        if (row >= 0)
            Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    Q_EMIT CurrentChanged(after);
}

std::unique_ptr<OpenMediaData> PlaylistService::GetCurOpenMediaData(REFERENCE_TIME start)
{
    // A copy, so the request can still be filled in after `CloseMedia` below, even if closing
    // changes the list.
    const std::optional<CPlaylistItem> item = GetCur();
    if (!item || item->fileNames.isEmpty())
        return nullptr;
    QString name = item->fileNames.first();
    const REFERENCE_TIME suffixStart = ParseStartTimeSuffix(name);

    if (m_player) {
        if (m_player->IsMediaLoaded() && SameName(name, m_player->CurrentFileName())) {
            if (suffixStart > 0)
                m_player->SeekTo(suffixStart);
            m_player->Play();
            return nullptr;
        }
        m_player->CloseMedia();
    }

    const QString lower = name.toLower();
    // A DVD plays through its navigator: its folder's VIDEO_TS.IFO, or an image of it. Only the name is looked at here,
    // on the window's thread: an image that its name does not tell is found where the file opens.
    if (lower.contains(u"video_ts.ifo") || lower.contains(u".ratdvd") || IsDvdImageName(name)) {
        auto disc = std::make_unique<OpenDVDData>();
        disc->title = item->label;
        disc->subtitleFiles = item->subtitleNames;
        disc->path = item->fileNames.first();
        return disc;
    }
    if (item->type == PlaylistItemKind::Device) {
        auto device = std::make_unique<OpenDeviceData>();
        device->title = item->label;
        device->displayNames = {item->fileNames.value(0), item->fileNames.value(1)};
        device->videoInput = item->videoInput;
        device->videoChannel = item->videoChannel;
        device->audioInput = item->audioInput;
        return device;
    }
    // May change `name` to that of the unpacked file, so it runs before the name goes into the
    // request. If it fails, the name stays and is opened as it is.
    PrepareContentFile(name);
    auto file = std::make_unique<OpenFileData>();
    file->title = item->label;
    file->subtitleFiles = item->subtitleNames;
    // The further names (a dub chosen in the open dialog, companion audio) play along with the first.
    file->files = item->fileNames;
    file->files.first() = name;
    // A start written in the name wins over the caller's: with a suffix of 90 s and a `start` of
    // 30 s, playing begins at 90 s.
    file->startTime = suffixStart != 0 ? suffixStart : start;
    return file;
}

bool PlaylistService::PrepareContentFile(QString& name)
{
    // One unpacked file is held at a time, and the former is let go even when the new name is no
    // package.
    m_contentFile.reset();
    if (LowerCaseExtension(name) != u".duv")
        return false;
    Result<Bytes> contents = ReadPackage(name);
    if (!contents || contents->empty())
        return false;
    // Four characters are the extension with its dot: "clip.mp4.duv" becomes "clip.mp4". A memory
    // file already under that name is used as it is, and `m_contentFile` then stays empty.
    const QString inner = name.left(name.size() - 4);
    if (!FindMemoryFile(inner)) {
        Result<std::unique_ptr<CMemoryFile>> file =
            CMemoryFile::Register(inner, MakeFileFromBytes(*std::move(contents)));
        if (!file)
            return false;
        m_contentFile = *std::move(file);
    }
    name = inner;
    return true;
}

int PlaylistService::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PlaylistService::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlaylistService::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CPlaylistItem& item = *m_rows[size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == NameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole)
        return item.fileNames.value(0);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() != SizeColumn)
        return item.GetLabel(index.column());
    // Sizes are read when they are first shown, so that appending to a long list asks the disk for the new rows only.
    std::optional<QString>& size = m_sizeTexts[size_t(index.row())];
    // An empty optional means not yet read. A size, once read, is kept until its row goes, so a
    // file that grows later still shows the old one.
    if (!size) {
        QString name = item.fileNames.value(0);
        ParseStartTimeSuffix(name);
        size = PlaylistSizeText(name.isEmpty() ? 0 : GetFileSize64(name));
    }
    return *size;
}

void PlaylistService::UpdateLabels()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, NameColumn), index(rowCount() - 1, TimeColumn));
}

// Expects `firstNew` and everything behind it to have no rows yet; an item that had one would get
// a second.
void PlaylistService::RowsAdded(CPlaylist::Pos firstNew)
{
    int added = 0;
    for (auto pos = firstNew; !m_playlist.IsNull(pos); ++pos)
        ++added;
    if (added == 0)
        return;
    const int first = rowCount();
    // Qt wants the range before the rows change, hence the counting pass first. With 4 rows and 2
    // new items the range is 4 to 5.
    beginInsertRows({}, first, first + added - 1);
    for (auto pos = firstNew; !m_playlist.IsNull(pos); ++pos) {
        m_rows.push_back(pos);
        m_sizeTexts.emplace_back();
    }
    endInsertRows();
}
