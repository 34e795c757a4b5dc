#pragma once

// The way of a song from the user's click to sound: the song list marks it requested, asks the content service for
// its torrent or lets the torrent engine pick its file, and the mini player starts it either from a complete file or
// while the file downloads, once the bytes it needs to play have arrived. Also the song list's once-a-second status
// refresh.

#include "musicbox/BtEntryPoints.h"
#include "musicbox/MusicItem.h"
#include "musicbox/MusicPlayerEngine.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CBtService;

/// One favourite list of the category tree, as the song download chooses among them.
struct FavouriteListEntry {
    QString caption;
    bool selected = false;
    /// `AddSong` (song, save) of that list.
    std::function<void(const SongRecord& song, bool save)> addSong;
};

/// What the song download needs of a song list. The song list implements it; all of it on the UI thread.
class ISongRows {
public:
    virtual ~ISongRows() = default;

    virtual int SongRowCount() const = 0;
    /// Null for a row without a song.
    virtual SongRecord SongAtRow(int row) const = 0;
    virtual QString RowStatusText(int row) const = 0;
    /// Repaints the row when the text changed.
    virtual void SetRowStatusText(int row, const QString& text) = 0;
    /// Repaints the whole list now and lets its events run, between the steps of a progress text.
    virtual void RepaintRowsNow() = 0;
    /// Plays the row's song (the song list's `PlayItem`).
    virtual void PlayItem(int row) = 0;
    virtual bool IsFavouriteList() const = 0;
    virtual bool IsTorrentCategoryList() const = 0;
    /// Null while the list has no content-service client.
    virtual CBtService* ContentService() const = 0;
    virtual bool IsListVisible() const = 0;
    /// The top row and the last row on screen; -1 for both without rows.
    virtual std::pair<int, int> VisibleRowRange() const = 0;
    /// The row whose song the mini player plays; -1 for none.
    virtual int PlayingRow() const = 0;
    virtual void EnsureRowVisible(int row) = 0;
    /// The entries of the category tree's favourites group.
    virtual std::vector<FavouriteListEntry> FavouriteLists() const = 0;
};

/// The play request that a start thread hands to the mini player with the engine it made for the song.
struct MUSIC_PLAY_REQUEST {
    int64_t fileOffset = 0; ///< Of the song's file in its torrent.
    int64_t fileSize = 0;
    /// Non-zero means give up: the main window is closing.
    const std::atomic<bool>* stop = nullptr;
    SongRecord song;
    QString path;
    QString title;
    QString artist;
    /// Where the engine made for the song reports.
    MusicPlayerWindow window;
    /// The engine made for the song; none for a replay, which plays the player's own again.
    std::unique_ptr<CMusicPlayerEngine> engine;
    /// The start that this request belongs to; a later start makes it stale.
    uint64_t start = 0;
    bool replay = false;
};

/// The song's cache paths: its .torrent, its resume folder and its downloaded file, below "<program folder>Cache".
enum class SongCacheKind { Torrent, Resume, File };
QString SongCachePath(const InfoHash& infoHash, SongCacheKind kind, bool createFolders, const QString& fileName = {});

/// The start of a row: the Play button, the play icon and a double-click give `play`; the mini player's previous, next
/// and random songs do not.
void StartSong(ISongRows& list, int row, bool play);
/// Asks the content service for the song's torrent, with the row as the value it reports back.
void RequestSongDownload(ISongRows& list, const SongRecord& song, int row);
/// Told by the content service, on its thread, that the song's torrent is in the engine. Plays it, on the UI thread,
/// on the song list then shown, when it was to play once ready.
void NotifySongTorrentReady(const SongRecord& song, uint32_t row);
/// Starts playing the song in the mini player.
void PlaySong(const SongRecord& song);

/// The song list's timer tick: the states and progress of the rows on screen and of the playing row.
void RefreshVisibleStatus(ISongRows& list);
/// Shows a torrent status in a row.
void ApplyTorrentStatus(ISongRows& list, BtStatusResult code, int row, MY_MUSIC_ITEM& song,
                        const BtTorrentStatus& status);
/// "37%,12.5kB/s,3P".
QString FormatProgressText(int percent, const BtTorrentStatus& status);
/// Adds the song, saved, to the favourite list that the tree's selection and captions choose.
void AddSongToFavouriteList(const std::vector<FavouriteListEntry>& favourites, const SongRecord& song);

/// The song list that the music box's centre view shows, or null. Set by the music box.
void SetShownSongListProvider(std::function<ISongRows*()> provider);
ISongRows* ShownSongList();

/// Waits for the start threads to end: at exit, once the closing flag is set.
void WaitForSongStarts();
