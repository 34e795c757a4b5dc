#pragma once

// The process's torrent engine behind the entry points: the session, the table of known torrents, the cache folders,
// the alert thread and the shutdown that saves resume data and state.

#include "musicbox/BtEntryPoints.h"

#include <libtorrent/fwd.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <array>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

/// What the engine is told at its start.
struct BtEngineOptions {
    QString cacheFolder;
    std::string serviceUrl;
    /// '|'-separated "host:port" routers; without any, no DHT runs.
    std::string dhtRouters;
    /// The trackers that every song's torrent gets ('|' list); empty by default, so that nobody is contacted.
    std::string defaultTrackers;
    /// The address that peers reach the engine on.
    std::string listenAddress = "0.0.0.0";

    /// The options that the settings of the music box give.
    static BtEngineOptions FromSettings(std::string serviceUrl);
};

/// The settings that the options come from, in the section "MusicBox" of the profile.
inline const QString kMusicBoxSection = QStringLiteral("MusicBox");

/// The values of that section.
namespace MusicBoxService {
/// The content service's address; without one Melodra asks nobody.
inline const QString kServiceUrl = QStringLiteral("ServiceUrl");
/// The trackers that the engine, a song made into a torrent and a song asked of the service name, as a '|' list.
inline const QString kTrackers = QStringLiteral("Trackers");
/// The distributed table's first nodes, as a '|' list.
inline const QString kDhtRouters = QStringLiteral("DhtRouters");
/// The address that peers reach the engine on.
inline const QString kListenAddress = QStringLiteral("ListenAddress");
} // namespace MusicBoxService

class CBTEngine {
public:
    explicit CBTEngine(BtEngineOptions options);
    CBTEngine(const CBTEngine&) = delete;
    ~CBTEngine();

    /// Starts the session the first time; every call sets the ready flag.
    void StartSession();
    /// Saves resume data and the state, and lets go of the session. Only the first call acts.
    void Shutdown();

    bool IsReady() const { return m_ready; }
    void SetClosePending(const std::atomic<bool>* flag) { m_closePending = flag; }
    bool ClosePending() const { return m_closePending && *m_closePending; }
    bool TogglePause();

    // The store of torrents.
    std::optional<lt::torrent_handle> FindTorrent(const InfoHash& infoHash);
    void AddTorrentSources(std::string_view trackers, const QString& torrentPath, std::string_view text,
                           std::string_view webSeeds);
    void AddSongSeedsOnce(MY_MUSIC_ITEM& song);
    void BuildWebSeedUrl(const lt::torrent_handle& handle, MY_MUSIC_ITEM& song);
    std::string TorrentFilePath(const std::string& hex) const;
    std::string MagnetFilePath(const std::string& hex) const;
    std::string ResumeFilePath(const std::string& hex) const;
    std::string SavePath(const std::string& hex) const;

    // Streaming.
    BtStatusResult GetTorrentStatus(BtTorrentStatus* status, MY_MUSIC_ITEM* song, std::string* name);
    bool SetStreamRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length, int64_t window);
    int GetRangePercent(MY_MUSIC_ITEM& song, int64_t offset, int64_t length, int64_t window);
    void GetRangeStatus(BtRangeReader& reader, int64_t offset, int64_t length, MY_MUSIC_ITEM& song);
    void PrioritizeFile(MY_MUSIC_ITEM& song);
    bool HasRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length);
    void WakeReaders();

    bool HasTorrent(const InfoHash& infoHash) { return FindTorrent(infoHash).has_value(); }
    /// Whether the torrent was given up: a piece failed its hash on every pass.
    bool HasFailed(const InfoHash& infoHash) const;
    /// Listens while a torrent downloads or seeds, and nowhere otherwise. Any thread.
    void UpdateListening();
    /// Asks each tracker of a torrent that downloads once the interval that it asked for has passed. Poller thread.
    void AnnounceDueTrackers();
    /// Listens now, and keeps it so while the lock returned is held: a torrent let go under it calls the peers it
    /// knows (those of its resume data at once), and a call made before the engine listens has no socket to go from
    /// and is not tried again for a minute.
    [[nodiscard]] std::unique_lock<std::mutex> ListenFirst();
    /// Under `m_listenLock`.
    void ApplyListening(bool listening);
    std::optional<BtFileEntry> GetFileEntry(int index, const InfoHash& infoHash);

private:
    struct PieceRead;
    struct Window;

    void AddFromMagnet(std::string_view link, std::string_view webSeeds, std::string_view trackers);
    void AddFromTorrentFile(std::string_view webSeeds, std::string_view trackers, const std::string& path);
    void Insert(const lt::torrent_handle& handle);
    std::optional<lt::torrent_handle> FindLocked(const InfoHash& infoHash);

    void PollAlerts(std::stop_token stop);
    void HandleAlert(const lt::alert& alert);
    void SaveResumeData(const lt::save_resume_data_alert& alert);
    void SaveTorrentFileIfMissing(const lt::torrent_handle& handle);
    void CompletePieceRead(const lt::read_piece_alert& alert);
    void CountHashFailure(const lt::hash_failed_alert& alert);

    std::optional<lt::torrent_handle> StreamingHandle(MY_MUSIC_ITEM& song);
    void ResumeIfPaused(MY_MUSIC_ITEM& song);
    bool SelectFile(const lt::torrent_handle& handle, int file);
    /// Raises each piece of the window that is missing; counts the window's pieces and those that are there.
    std::pair<int, int> RaiseWindow(const lt::torrent_handle& handle, int64_t start, int64_t end);
    bool WaitForPiece(const lt::torrent_handle& handle, int piece, BtRangeReader& reader, const InfoHash& hash);
    bool ReadPiece(const lt::torrent_handle& handle, int piece, MutableByteSpan into, BtRangeReader& reader);
    bool ShouldStopWaiting(const BtRangeReader& reader) const;

    const BtEngineOptions m_options;
    const int m_listenPort;
    /// When the poller next looks for trackers whose interval has passed.
    lt::time_point32 m_nextAnnounceCheck{};
    const std::string m_cacheFolder;
    const std::string m_stateFile;
    const int m_uploadLimit = 30000;
    const int m_downloadLimit = 0;
    const int m_connectionLimit = 50;

    /// Held while the session starts or ends, while torrents are added or looked up, and for the status and the pause.
    std::recursive_mutex m_lock;
    std::unique_ptr<lt::session> m_session;
    std::array<std::map<std::string, lt::torrent_handle>, 256> m_torrents;
    std::atomic<bool> m_ready = false;
    /// Set once the session has gone, for the readers that wait without the lock.
    std::atomic<bool> m_shutDown = false;
    std::atomic<const std::atomic<bool>*> m_closePending = nullptr;

    /// Guards the pending piece reads, and is what waiting readers sleep on. Taken after `m_lock`, never before.
    std::mutex m_readLock;
    std::condition_variable m_readChanged;
    std::multimap<std::pair<lt::torrent_handle, int>, PieceRead*> m_pieceReads;
    /// Counts the wake-ups, so that a reader notices one that came between its check and its wait.
    uint64_t m_wakeCount = 0;

    mutable std::mutex m_failureLock; ///< Guards the two below. Taken alone.
    std::map<std::pair<std::string, int>, int> m_failedPasses;
    std::set<std::string> m_failedTorrents;

    std::mutex m_listenLock; ///< Guards `m_listening`. Taken after `m_lock`, never before it.
    bool m_listening = false;

    std::mutex m_alertLock;
    std::condition_variable_any m_alertReady;
    bool m_alertPending = false;
    std::jthread m_poller;
};

/// Has the session's web seeds asked for blocks as peers are, where they would take runs of a MiB or more at a time,
/// so that the pieces that a reader waits for come next and not after the rest of the file.
void AddBlockSizedWebRequests(lt::session& session);

/// Writes the buffer to the path, making its folders: 0, -1 when the file does not open, -3 when not all is written.
int SaveBufferToFile(ByteSpan buffer, const std::string& path);

/// The 40 lower-case hex digits of an info-hash.
std::string HexOf(const lt::sha1_hash& hash);

InfoHash ToInfoHash(const lt::sha1_hash& hash);

/// Splits a '|' list, leaving out empty items.
std::vector<std::string> SplitBarList(std::string_view text);

/// RFC 4648 base32, upper case, without padding.
std::string Base32Encode(ByteSpan bytes);
std::optional<Bytes> Base32Decode(std::string_view text);
/// Letters, digits and "-_!.~*()" stay; every other byte becomes '%' and two lower-case hex digits.
std::string EscapeUrlValue(std::string_view text);
/// A link of at most `size` - 1 bytes.
std::string BuildMagnetLink(size_t size, const QString& path, const InfoHash& infoHash, std::string_view tracker,
                            std::string_view webSeed);
/// The info-hash that a magnet link's exact topic names; empty when it names none of 20 bytes.
std::optional<InfoHash> MagnetInfoHash(std::string_view link);
