/*
 * Holds the process's one torrent engine in a shared pointer and forwards plain function calls to
 * it. Nearly every call takes its own copy of the pointer under a short lock, then works on the
 * engine without that lock, or returns a fallback value when there is none. Starting fills the
 * pointer and stopping empties it, so calls made before or after that get the fallback. Torrent
 * file parsing, the lookup in a reader's buffered pieces and the event pump work without the
 * engine's state.
 */
#include "musicbox/BtEntryPoints.h"

#include "musicbox/BtEngine.h"

#include <libtorrent/error_code.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

/// The window of each end of a range that the entry points raise.
constexpr int64_t kRangeEndWindow = 1;

// Guards the pointer below, not the engine that it points to, and is held just long enough to
// copy, set or move it.
std::mutex g_engineLock;
std::shared_ptr<CBTEngine> g_engine;

// The returned copy keeps the engine alive for the caller's whole call, even if BtEngineStop
// empties the global meanwhile.
std::shared_ptr<CBTEngine> Engine()
{
    std::lock_guard lock(g_engineLock);
    return g_engine;
}

std::shared_ptr<const lt::torrent_info> ParseTorrentFile(const QString& path)
{
    lt::error_code error;
    // With an error code passed in, a missing or malformed file is reported through it instead of
    // as an exception.
    auto info = std::make_shared<lt::torrent_info>(path.toStdString(), error);
    if (error || !info->is_valid())
        return nullptr;
    return info;
}

/// Keeps the application's requests to quit from being handled.
class QuitKeeper final : public QObject {
public:
    bool asked = false;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        // A filter on the application object sees the events of other objects in its thread too,
        // so the target has to be compared as well.
        if (target != QCoreApplication::instance() || event->type() != QEvent::Quit)
            return false;
        asked = true;
        // Returning true ends the delivery, so the application does not quit here; `asked`
        // remembers that it was wanted.
        return true;
    }
};

} // namespace

const uint8_t* BtRangeReader::Find(int64_t offset, int64_t length) const
{
    if (pieces.empty() || pieceLength <= 0 || offset < 0 || length <= 0)
        return nullptr;
    const int64_t firstPiece = offset / pieceLength;
    // The last byte decides, not the one after it: with pieces of 100 bytes, offset 300 and length
    // 200 end in piece 4, where 500 / 100 would demand piece 5.
    const int64_t lastPiece = (offset + length - 1) / pieceLength;
    if (firstPiece < first || lastPiece >= end)
        return nullptr;
    // Turns a torrent offset into a buffer offset. With pieces of 100 bytes and `first` 3, offset
    // 420 gives 20 + (4 - 3) * 100 = 120.
    const int64_t at = offset % pieceLength + (firstPiece - first) * pieceLength;
    // The buffer can be shorter than its piece count suggests, as a torrent's last piece may be
    // short, so the end is checked in bytes too.
    return at + length <= int64_t(pieces.size()) ? pieces.data() + at : nullptr;
}

void BtEngineStart(const std::string& serviceUrl, const std::atomic<bool>* closePending)
{
    std::shared_ptr<CBTEngine> engine = Engine();
    if (!engine) {
        // A later start reuses the running engine, and its `serviceUrl` then has no effect; the
        // close flag is replaced each time.
        engine = std::make_shared<CBTEngine>(BtEngineOptions::FromSettings(serviceUrl));
        std::lock_guard lock(g_engineLock);
        g_engine = engine;
    }
    engine->SetClosePending(closePending);
    engine->StartSession();
}

void BtEngineStartWithUrl(const char* serviceUrl, const std::atomic<bool>* closePending)
{
    // A null pointer becomes an empty address, since a std::string must not be built from null.
    BtEngineStart(serviceUrl ? std::string(serviceUrl) : std::string(), closePending);
}

void BtEngineStop()
{
    std::shared_ptr<CBTEngine> engine;
    {
        std::lock_guard lock(g_engineLock);
        // Emptying the global first turns new calls away, and the shutdown then runs without the
        // lock, so they need not wait for it. Calls already under way keep their own copies.
        engine = std::move(g_engine);
    }
    if (engine)
        engine->Shutdown();
}

bool BtEngineTogglePause()
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->TogglePause();
}

void BtEngineAddTorrent(const QString& torrentPath, std::string_view text, std::string_view webSeeds,
                        std::string_view trackers)
{
    if (const std::shared_ptr<CBTEngine> engine = Engine())
        engine->AddTorrentSources(trackers, torrentPath, text, webSeeds);
}

bool BtEngineAddTorrentWithSeeds(const SongRecord& song, const InfoHash& infoHash, const QString& torrentPath)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    if (!engine)
        return false;
    engine->AddTorrentSources({}, torrentPath, {}, {});
    if (song)
        engine->AddSongSeedsOnce(*song);
    // Looks the hash up rather than reporting on the adding, so a torrent that was already known
    // counts as success.
    return engine->HasTorrent(infoHash);
}

std::string BtEngineMakeMagnetLink(size_t size, const QString& path, const InfoHash& infoHash, std::string_view tracker,
                                   std::string_view webSeed)
{
    if (!Engine())
        return {};
    return BuildMagnetLink(size, path, infoHash, tracker, webSeed);
}

bool BtEngineHasRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->HasRange(song, offset, length);
}

bool BtEngineTorrentFailed(const InfoHash& infoHash)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->HasFailed(infoHash);
}

bool BtEngineHasTorrent(const InfoHash& infoHash)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->HasTorrent(infoHash);
}

bool BtIsValidTorrentFile(const QString& path)
{
    return Engine() && ParseTorrentFile(path);
}

int BtReadTorrentFile(const QString& path, InfoHash& infoHash)
{
    const std::shared_ptr<const lt::torrent_info> info = ParseTorrentFile(path);
    if (!info) {
        infoHash.fill(0);
        return 0;
    }
    infoHash = ToInfoHash(info->info_hashes().v1);
    return info->num_files();
}

BtStatusResult BtEngineGetTorrentStatus(BtTorrentStatus* status, MY_MUSIC_ITEM* song, std::string* name)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine ? engine->GetTorrentStatus(status, song, name) : BtStatusResult::Unknown;
}

bool BtEngineSetStreamRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->SetStreamRange(song, offset, length, kRangeEndWindow);
}

int BtEngineGetRangePercent(MY_MUSIC_ITEM& song, int64_t offset, int64_t length)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    // The same window as in BtEngineSetStreamRange, so that the percentage is measured over the
    // range ends raised there.
    return engine ? engine->GetRangePercent(song, offset, length, kRangeEndWindow) : 0;
}

void BtEngineGetRangeStatus(BtRangeReader& reader, int64_t offset, int64_t length, MY_MUSIC_ITEM& song)
{
    // The read may wait long for pieces; it holds a copy of the pointer but not the global lock,
    // so BtEngineStop can proceed meanwhile.
    if (const std::shared_ptr<CBTEngine> engine = Engine())
        engine->GetRangeStatus(reader, offset, length, song);
}

void BtEngineWakeReaders()
{
    if (const std::shared_ptr<CBTEngine> engine = Engine())
        engine->WakeReaders();
}

std::optional<BtFileEntry> BtEngineGetFileEntry(int index, const InfoHash& infoHash)
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    if (!engine)
        return std::nullopt;
    return engine->GetFileEntry(index, infoHash);
}

void BtEnginePrioritizeFile(MY_MUSIC_ITEM& song)
{
    if (const std::shared_ptr<CBTEngine> engine = Engine())
        engine->PrioritizeFile(song);
}

bool BtEngineIsReady()
{
    const std::shared_ptr<CBTEngine> engine = Engine();
    return engine && engine->IsReady();
}

void PumpMessages()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !QThread::currentThread()->eventDispatcher())
        return;
    // Quit events are delivered in the application's own thread, so other threads need no filter.
    if (application->thread() != QThread::currentThread()) {
        QCoreApplication::processEvents();
        return;
    }
    // A request to quit is for the loop that waits above this one, which would never see it once it is taken here.
    QuitKeeper keeper;
    application->installEventFilter(&keeper);
    QCoreApplication::processEvents();
    application->removeEventFilter(&keeper);
    // Posted after the pumping and with the filter gone, so this call cannot swallow it again;
    // several requests caught above become one.
    if (keeper.asked)
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}
