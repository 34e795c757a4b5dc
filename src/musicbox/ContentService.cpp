/*
 * Obtains a song's torrent and hands it to the torrent engine. A cached file is used at once;
 * otherwise a thread posts to the service, unpacks the reply to disk and checks its info hash, and
 * a magnet link takes over when that fails. Running requests sit in a registry under one lock,
 * through which they can be cancelled by id or all together. The service object starts the engine
 * and must join its request threads before it stops it.
 */
#include "musicbox/ContentService.h"

#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "content/WorkFolders.h"
#include "musicbox/BtEngine.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/Thread.h"
#include "util/BlockingFetch.h"
#include "util/Inflate.h"
#include "util/Trace.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>
#include <stop_token>

namespace {

constexpr int kPostAttempts = 3;
constexpr int64_t kLargestLyricIndex = 10240;
// Limits the length read from the reply as well as the unpacked size.
constexpr uint32_t kLargestTorrentFile = 64 << 20;

// Copies of a stop source share one state, so a stop requested here reaches the token that the
// running request polls.
struct CancellableRequest {
    uint32_t id = 0;
    bool cancelled = false;
    std::stop_source stop;
};

// Guards the registry and the id counter.
std::mutex g_registryLock;
// A list, because each request keeps an iterator to its entry while others come and go.
std::list<CancellableRequest> g_registry;
uint32_t g_lastRequestId = 0;

/// A request of the service, in the registry while it runs: it ends when its caller stops it or when it is
/// cancelled through `CancelServiceRequests`.
class RegisteredRequest {
public:
    explicit RegisteredRequest(const std::stop_token& callerStop)
    {
        {
            std::lock_guard lock(g_registryLock);
            // Ids skip 0 when the counter wraps, since 0 means every request to
            // CancelServiceRequests.
            if (++g_lastRequestId == 0)
                ++g_lastRequestId;
            g_registry.push_front({.id = g_lastRequestId});
            m_entry = g_registry.begin();
            m_stop = m_entry->stop;
        }
        // If the caller has already stopped, this runs at once and the request starts out
        // cancelled.
        m_forward.emplace(callerStop, [source = m_stop]() mutable { source.request_stop(); });
    }
    ~RegisteredRequest()
    {
        // Waits for a forward that is still running on another thread, and does so before the
        // registry lock is taken.
        m_forward.reset();
        std::lock_guard lock(g_registryLock);
        g_registry.erase(m_entry);
    }
    // A copy would erase the same registry entry a second time.
    RegisteredRequest(const RegisteredRequest&) = delete;
    RegisteredRequest& operator=(const RegisteredRequest&) = delete;

    std::stop_token Token() const { return m_stop.get_token(); }

private:
    std::list<CancellableRequest>::iterator m_entry;
    std::stop_source m_stop;
    std::optional<std::stop_callback<std::function<void()>>> m_forward;
};

// The query of `url` travels as the form body, in the ANSI code page, and the address is posted to
// without it.
std::optional<QByteArray> Post(const QUrl& url, const std::stop_token& stop, int& status)
{
    QUrl target = url;
    const QByteArray body = EncodeText(url.query(QUrl::FullyEncoded), AnsiCodePage());
    target.setQuery(QString());
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setHeader(QNetworkRequest::UserAgentHeader, kServiceUserAgent);

    // Cleared first, so that a fetch without any answer leaves 0 and not an earlier status.
    status = 0;
    std::optional<FetchedReply> reply = BlockingFetch(request, body, FetchLimits{.status = &status},
                                                      [&] { return stop.stop_requested() || Product().Closing; });
    if (!reply)
        return std::nullopt;
    return std::move(reply->body);
}

bool IsTorrentOf(const QString& path, const InfoHash& infoHash)
{
    InfoHash found;
    return BtReadTorrentFile(path, found) > 0 && found == infoHash;
}

} // namespace

QString ContentServiceUrl()
{
    return Product().Settings.ReadString(kMusicBoxSection, MusicBoxService::kServiceUrl);
}

CBtService::CBtService(const std::atomic<bool>& closePending)
{
    CreateWorkFolders();
    BtEngineStartWithUrl(ContentServiceUrl().toStdString().c_str(), &closePending);
}

CBtService::~CBtService()
{
    // The order matters: the threads use this object and add torrents to the engine, so they are
    // stopped and joined before the engine ends.
    m_requests.RequestStop();
    m_requests.JoinAll();
    TrimLyricIni();
    BtEngineStop();
}

void CBtService::RequestSongTorrent(SongTorrentRequest request, SongTorrentReady onReady, SongTorrentFailed onFailed)
{
    // A missing or empty file counts as not cached. When the cached file fits, `onReady` runs on
    // the caller's thread before this returns.
    if (GetFileSize64(request.torrentPath) > 0) {
        if (IsTorrentOf(request.torrentPath, request.song->infoHash)) {
            BtEngineAddTorrent(request.torrentPath, {}, request.webSeeds, request.trackers);
            request.song->SetFlag(SongFlag::kPlayWhenReady);
            if (onReady)
                onReady(request.song, request.notification);
            return;
        }
        // A damaged copy would keep the song from ever playing.
        QFile::remove(request.torrentPath);
    }
    // The thread owns the request and both callbacks; `this` stays valid because the destructor
    // joins.
    m_requests.Start([this, request = std::move(request), onReady = std::move(onReady),
                      onFailed = std::move(onFailed)](std::stop_token stop) { Run(request, onReady, onFailed, stop); });
}

void CBtService::Run(const SongTorrentRequest& request, const SongTorrentReady& onReady,
                     const SongTorrentFailed& onFailed, const std::stop_token& stop)
{
    SetThreadName("song torrent");
    const BusyScope busy;
    const QUrl url(request.requestUrl);
    // Without a usable address neither callback is called and no magnet link is tried.
    if (!url.isValid() || url.host().isEmpty())
        return;
    // HttpPostForTorrent registers once more below this one; its stop follows this token, so
    // cancelling either entry ends the post.
    const RegisteredRequest registered(stop);
    const std::stop_token cancelled = registered.Token();
    ServiceOutcome outcome;
    if (HttpPostForTorrent(request.requestUrl, request.torrentPath, request.song->infoHash, cancelled, &outcome)) {
        BtEngineAddTorrent(request.torrentPath, {}, request.webSeeds, request.trackers);
        if (onReady)
            onReady(request.song, request.notification);
        DebugTrace("mdr_bt_add");
        return;
    }
    // A cancelled request ends silently, with no failure report and no magnet link.
    if (cancelled.stop_requested())
        return;
    // The song may still come from its peers through the magnet link; the user is told what the service did.
    if (onFailed)
        onFailed(request.song, request.notification, outcome);
    // The link carries only the first tracker and web seed; the engine gets the full lists beside
    // it.
    const std::string link =
        BtEngineMakeMagnetLink(1024, QFileInfo(request.songPath).fileName(), request.song->infoHash,
                               FirstOfBarList(request.trackers), FirstOfBarList(request.webSeeds));
    BtEngineAddTorrent({}, link, request.webSeeds, request.trackers);
}

bool HttpPostForTorrent(const QString& url, const QString& torrentPath, const InfoHash& infoHash,
                        const std::stop_token& callerStop, ServiceOutcome* outcome)
{
    const RegisteredRequest registered(callerStop);
    const std::stop_token stop = registered.Token();
    ServiceOutcome last;
    for (int attempt = 0; attempt < kPostAttempts && !stop.stop_requested(); ++attempt) {
        // Each attempt starts clean, so `outcome` describes the last one alone.
        last = {};
        const std::optional<QByteArray> reply = Post(QUrl(url), stop, last.httpStatus);
        if (!reply) {
            // A recorded status of 404 gives HttpStatus; 0, when nothing answered, gives NoAnswer.
            last.fault = last.httpStatus >= 400 ? ServiceFault::HttpStatus : ServiceFault::NoAnswer;
            continue;
        }
        const std::optional<Bytes> payload = ParseServiceReply(AsBytes(*reply), last.fault);
        if (!payload)
            continue;
        if (!WriteUncompressedToFile(*payload, torrentPath)) {
            last.fault = ServiceFault::BrokenPayload;
            continue;
        }
        InfoHash found;
        // The torrent is judged by reading back the written file, since the hash is known only
        // then.
        if (GetFileSize64(torrentPath) > 0 && BtReadTorrentFile(torrentPath, found) > 0) {
            if (found == infoHash) {
                if (outcome)
                    *outcome = {};
                return true;
            }
            last.fault = ServiceFault::OtherTorrent;
        } else {
            last.fault = ServiceFault::BrokenPayload;
        }
        // Left in place, a wrong file would be taken for a cached copy by the next request.
        QFile::remove(torrentPath);
    }
    if (outcome)
        *outcome = last;
    return false;
}

std::optional<Bytes> ParseServiceReply(ByteSpan body)
{
    ServiceFault fault = ServiceFault::None;
    return ParseServiceReply(body, fault);
}

std::optional<Bytes> ParseServiceReply(ByteSpan body, ServiceFault& fault)
{
    const std::string_view text = AsText(body);
    constexpr std::string_view kLength = "Content-Length: ";
    const size_t lengthAt = text.find(kLength);
    // Preset for the early returns below; only a wrong length or success changes it.
    fault = ServiceFault::NotAnAnswer;
    if (text.find("HTTP/1.0 200 OK") == text.npos || lengthAt == text.npos)
        return std::nullopt;
    const size_t digits = lengthAt + kLength.size();
    size_t length = 0;
    size_t at = digits;
    // The limit is tested before each digit, so the sum cannot overflow: at most 67108863 * 10 +
    // 9.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && length < kLargestTorrentFile; ++at)
        length = length * 10 + size_t(text[at] - '0');
    const size_t lineEnd = text.find("\r\n", at);
    if (at == digits || lineEnd == text.npos)
        return std::nullopt;
    // The payload follows the length line directly, with no blank line: after "Content-Length: 12"
    // and its line end, exactly 12 bytes must remain.
    const size_t start = lineEnd + 2;
    if (text.size() - start != length) {
        fault = ServiceFault::WrongLength;
        return std::nullopt;
    }
    fault = ServiceFault::None;
    return ToBytes(body.subspan(start));
}

bool WriteUncompressedToFile(ByteSpan payload, const QString& path)
{
    if (payload.size() < 4)
        return false;
    uint32_t size = 0;
    // Copied out because the payload need not be aligned for a 32-bit read.
    std::memcpy(&size, payload.data(), sizeof size);
    if (size > kLargestTorrentFile)
        return false;
    const std::optional<Bytes> torrent = Inflate(payload.subspan(4), size);
    if (!torrent)
        return false;
    (void)CreateDirectoryTree(path);
    return Succeeded(ReplaceFile(path, *torrent));
}

std::string FirstOfBarList(std::string_view text)
{
    // "a|b" gives "a"; a text without a bar is returned whole.
    return std::string(text.substr(0, std::min(text.find('|'), text.size())));
}

void TrimLyricIni()
{
    const QString path = GetModuleFolderPath("LRC/lrc.ini");
    if (GetFileSize64(path) > kLargestLyricIndex)
        QFile::remove(path);
}

void CancelServiceRequests(uint32_t id)
{
    std::lock_guard lock(g_registryLock);
    for (CancellableRequest& request : g_registry) {
        if (id == 0 || request.id == id) {
            request.cancelled = true;
            // Stop callbacks run on this thread with the registry lock held, so none of them may
            // take that lock.
            request.stop.request_stop();
            if (id != 0)
                break;
        }
    }
}
