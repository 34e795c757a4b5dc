#pragma once

#include "apps/orvid/bars/Playlist.h"
#include "apps/orvid/bars/PlaylistNames.h"
#include "apps/orvid/frame/OpenMediaData.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CMemoryFile;

/// What the playlist asks of the player that opens its items.
class IPlaylistPlayer {
public:
    virtual ~IPlaylistPlayer() = default;

    /// The file that is open, as it was handed over; empty when none.
    virtual QString CurrentFileName() const = 0;
    virtual bool IsMediaLoaded() const = 0;
    virtual void SeekTo(REFERENCE_TIME position) = 0;
    virtual void Play() = 0;
    virtual void CloseMedia() = 0;
    /// Opens the current item of the playlist from `start`.
    virtual void OpenCurrentPlaylistItem(REFERENCE_TIME start) = 0;
};

/// The playlist of the program with its rows and its file. Every change shows in the rows and is saved at once; the
/// file is read, once, before the first change or save, so that an early change never wipes what was stored. Players
/// that run side by side share the file: a save writes only what this playlist changed, and leaves what another
/// player changed meanwhile.
///
/// Rows mirror the playlist: row i is item i. Columns: name, time and (hidden) size of the first file.
class PlaylistService : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, TimeColumn, SizeColumn, ColumnCount };

    /// `path` is the playlist's file; `settings` holds the section "Settings".
    explicit PlaylistService(QString path, Profile settings = Profile::InKeyStore(), QObject* parent = nullptr);
    ~PlaylistService() override;

    CPlaylist& Playlist() { return m_playlist; }
    Profile& Settings() { return m_settings; }
    const Profile& Settings() const { return m_settings; }
    void SetPlayer(IPlaylistPlayer* player) { m_player = player; }
    void SetContentTypeReader(ContentTypeReader reader) { m_contentType = std::move(reader); }

    // The file
    const QString& PlaylistPath() const { return m_path; }
    /// The next load or save uses it.
    void SetPlaylistPath(const QString& path);
    /// Reads the playlist's file unless that has been done; the first show of the window asks for it.
    void LoadPlaylist();
    /// Writes the playlist as UTF-8 with full paths, with what other players changed in the file since this one last
    /// read or wrote it. False when it could not be written.
    bool SavePlaylist();
    /// Renames the file to `name` with ".orvpl" in the same folder. On failure the path stays as it was.
    bool RenamePlaylist(const QString& name);

    // Adding
    void Append(const QStringList& names, bool itemPerName, const QStringList& subtitles = {});
    /// As `Append`, and makes the last item current when items were added. Gives whether they were.
    bool AppendAndSelectLast(const QStringList& names, bool itemPerName, const QStringList& subtitles = {});
    void AppendDevice(const QString& videoDevice, const QString& audioDevice, int videoInput, int videoChannel,
                      int audioInput);
    /// The tracks of an audio CD's image that has opened take the place of its item, the current one when that is the
    /// image's, and the first of them becomes current. A track that is listed already is not listed twice.
    void ReplaceWithTracks(const QString& image, const QStringList& tracks);
    void Empty();
    /// Removes a row's item, closing the media when it was the current one.
    void RemoveRow(int row);
    /// Removes every row named, then closes the media if the current item was among them, and saves once.
    void RemoveRows(std::vector<int> rows);

    // The current item
    int GetCount() const { return m_playlist.GetCount(); }
    /// How many items the search for a listed file has walked so far, for tests that bound its cost.
    size_t ItemsWalked() const { return m_itemsWalked; }
    bool IsAtEnd();
    std::optional<CPlaylistItem> GetCur();
    QString GetCurFileName();
    QString FindNodeString(CPlaylist::Pos pos);
    void SetCurValid(bool valid);
    void SetCurTime(REFERENCE_TIME duration);
    void SetNext();
    void SetPrev();
    void SetFirst();
    void SetLast();
    void SetRandom();
    void SetNextCircular();

    int FindItemRow(CPlaylist::Pos pos) const;
    int FindCurItem() { return FindItemRow(m_playlist.GetPos()); }
    CPlaylist::Pos FindPos(int row);
    /// Makes the row's item current; a negative row clears.
    void SetSelIdx(int row);

    /// The request for the current item, or none when there is no current item or it is already playing (it then
    /// seeks to its start suffix and plays on).
    std::unique_ptr<OpenMediaData> GetCurOpenMediaData(REFERENCE_TIME start = 0);
    /// Makes the package `name` (".duv") readable from memory under the name without that extension, which it gives.
    /// False for other names and for a package that could not be read.
    bool PrepareContentFile(QString& name);

    // The table
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Rewrites the name and time of every row.
    void UpdateLabels();

Q_SIGNALS:
    /// The current item changed; the view scrolls to it.
    void CurrentChanged(int row);
    /// After every save, so that the thumbnails can refresh.
    void Saved();

private:
    /// Takes the row's item out of the list and the rows; true when it was the current one, which is then cleared.
    bool EraseRow(int row);
    void ParsePlayListFile(const QString& name, const QStringList& subtitles);
    void ParsePlayList(const QStringList& names, const QStringList& subtitles);
    /// One item of `names`, the first being the film and the others its dubs. A film that is listed already adds
    /// nothing: its item becomes current, its dubs become the given ones when some are given, and the given subtitles
    /// join its own, first.
    void AddItem(const QStringList& names, const QStringList& subtitles);
    void TakeGivenNames(CPlaylistItem& listed, CPlaylistItem given);
    void AddCompanionAudio(CPlaylistItem& item) const;
    /// The item of which `name` is the first file, else the first that holds it, else `Null()`.
    CPlaylist::Pos FindItemOf(const QString& name);
    /// Enters the item, which has just been put last, into the names' index.
    void IndexItem(CPlaylist::Pos pos);
    void MakeCurrent(CPlaylist::Pos pos);
    /// Shows the items from `firstNew` on.
    void RowsAdded(CPlaylist::Pos firstNew);
    void Changed();
    template <class Step>
    void WalkToValid(CPlaylist::Pos start, Step step);

    CPlaylist m_playlist;
    QString m_path;
    Profile m_settings;
    IPlaylistPlayer* m_player = nullptr;
    ContentTypeReader m_contentType = ContentTypeByExtension;
    bool m_loaded = false;
    /// What the file held when this playlist last read or wrote it; nothing while that is not known.
    std::optional<std::vector<QString>> m_stored;
    /// Lists being read, so that one naming itself is not followed again.
    QStringList m_reading;
    /// For each name, keyed as `SameName` compares names, the first item whose first file it is and the first item
    /// that holds it at all. An appending builds it at its first search and keeps it while it only adds items; it is
    /// dropped at the start and end of each, and whenever an item's files change.
    struct NameIndex {
        std::unordered_map<QString, CPlaylist::Pos> firstFile;
        std::unordered_map<QString, CPlaylist::Pos> anyFile;
    };
    std::optional<NameIndex> m_names;
    size_t m_itemsWalked = 0;
    std::vector<CPlaylist::Pos> m_rows;
    mutable std::vector<std::optional<QString>> m_sizeTexts;
    std::unique_ptr<CMemoryFile> m_contentFile;
};
