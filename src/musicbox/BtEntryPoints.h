#pragma once

// The torrent engine as the rest of the program sees it: plain functions over the one engine of the process. Each does
// nothing harmful without an engine, and gives the value its comment names. Names are UTF-8, cut to 2083 bytes.

#include "musicbox/MusicItem.h"

#include <atomic>
#include <string>

struct BtTorrentStatus {
    int64_t size = 0;   ///< Of the song's file, or of the whole torrent.
    int64_t offset = 0; ///< Of the song's file in the torrent's data.
    int percent = 0;
    int peers = 0;
    int seeds = 0;
    int pieceLength = 0;
    int pieces = 0;
    int downloadRate = 0; ///< Bytes per second.
};

enum class BtStatusResult {
    Unknown = 1,    ///< Not in the engine, or the song's file is not being fetched.
    NoMetadata = 4, ///< Known, but its metadata has not arrived.
    Filled = 5,
};

/// What a reader of torrent data keeps between reads. `active` is 0 while idle, 1 during a read, and -1 once the owner
/// has closed the reader; the owner cancels by decrementing it, and waits on `active` for the running read, which
/// notifies it when it ends.
struct BtRangeReader {
    Bytes pieces; ///< Pieces `first` to `end` - 1.
    int first = 0;
    int end = 0;
    int pieceLength = 0;
    std::atomic<int> active = 0;
    /// The offset in the torrent's data of the piece that the reader waits for, while one has not arrived; else -1.
    std::atomic<int64_t> waitingFor = -1;

    /// The bytes of [offset, offset + length) of the torrent's data, when `pieces` holds them all.
    const uint8_t* Find(int64_t offset, int64_t length) const;
};

/// Longest name that the entry points give, in bytes.
inline constexpr size_t kLongestTorrentName = 2083;

/// Starts the engine with its cache below the data folder. `closePending` outlives it; while it is set, reads give up.
void BtEngineStart(const std::string& serviceUrl, const std::atomic<bool>* closePending);
void BtEngineStartWithUrl(const char* serviceUrl, const std::atomic<bool>* closePending);
/// Saves resume data and the session's state, then ends the engine.
void BtEngineStop();
/// True when it paused the session, false when it resumed it or there is none.
bool BtEngineTogglePause();
/// Adds a .torrent file, or else `text`: a magnet link or the UTF-8 path of a .torrent. The lists are '|'-separated.
void BtEngineAddTorrent(const QString& torrentPath, std::string_view text = {}, std::string_view webSeeds = {},
                        std::string_view trackers = {});
/// Adds the .torrent file and then, once, the song's trackers and web seed. True when the torrent is in the engine.
bool BtEngineAddTorrentWithSeeds(const SongRecord& song, const InfoHash& infoHash, const QString& torrentPath);
/// A magnet link of at most `size` - 1 bytes; empty without an engine.
std::string BtEngineMakeMagnetLink(size_t size, const QString& path, const InfoHash& infoHash,
                                   std::string_view tracker = {}, std::string_view webSeed = {});
bool BtEngineHasTorrent(const InfoHash& infoHash);
/// Whether the torrent was given up because one of its pieces failed its hash on every pass; false without an engine.
bool BtEngineTorrentFailed(const InfoHash& infoHash);
/// False without an engine too.
bool BtIsValidTorrentFile(const QString& path);
/// The number of files of a valid .torrent and its info-hash; 0 and zeros otherwise. Needs no engine.
int BtReadTorrentFile(const QString& path, InfoHash& infoHash);
/// Unknown without an engine.
BtStatusResult BtEngineGetTorrentStatus(BtTorrentStatus* status, MY_MUSIC_ITEM* song, std::string* name);
/// Raises the pieces at both ends of the song's byte range. False when it did not act.
bool BtEngineSetStreamRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length);
/// How much of the pieces at both ends of the range is there, 0 to 100; 0 without an engine.
int BtEngineGetRangePercent(MY_MUSIC_ITEM& song, int64_t offset, int64_t length);
/// Reads the pieces of the range into `reader`, waiting for those that are missing, until the reader is cancelled or
/// the program closes. Without them all, `reader.pieces` is empty. Without an engine the reader is left as it is.
void BtEngineGetRangeStatus(BtRangeReader& reader, int64_t offset, int64_t length, MY_MUSIC_ITEM& song);
/// Whether every piece of the byte range is there; false without an engine.
bool BtEngineHasRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length);
/// Wakes the reads that wait, so that they look at their readers again.
void BtEngineWakeReaders();
struct BtFileEntry {
    std::string path;
    int64_t size = 0;
    int64_t offset = 0;
};
/// Empty without an engine; all zero when the torrent or its metadata is missing.
std::optional<BtFileEntry> BtEngineGetFileEntry(int index, const InfoHash& infoHash);
/// Fetches the song's file of a torrent of several, its first and last pieces first.
void BtEnginePrioritizeFile(MY_MUSIC_ITEM& song);
/// The song's web seeds on the content service at `serviceUrl`: "<url>/qdepot/audio/file/a/b/c/<hash>.<size><.ext>",
/// with a, b and c the first three digits of the song's file hash, after the song's own address when its path is one.
std::string SongWebSeeds(std::string_view serviceUrl, const MY_MUSIC_ITEM& song, std::string_view pathText);
bool BtEngineIsReady();

/// Lets the calling thread's queued events run, for a thread that waits. A request to quit stays queued for the loop
/// that it was meant for.
void PumpMessages();
