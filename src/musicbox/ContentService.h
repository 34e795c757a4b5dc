#pragma once

// The client of the content service: it starts and ends the torrent engine, and fetches each song's .torrent file,
// falling back to a magnet link when the service has none.

#include "musicbox/JoinedThreads.h"
#include "musicbox/MusicItem.h"

#include <functional>

/// What the content service, its web seeds and the catalogue servers are told the client is.
inline constexpr const char* kServiceUserAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0;)";

/// Told on the request's thread that the song's torrent is in the engine, with the value that the request carried.
using SongTorrentReady = std::function<void(const SongRecord& song, uint32_t notification)>;

/// What kept the service's answer from giving the song's torrent.
enum class ServiceFault {
    None,
    NoAnswer,      ///< No reply at all, or the network failed.
    HttpStatus,    ///< The service answered with an HTTP error.
    NotAnAnswer,   ///< The reply lacks the status line or the length line.
    WrongLength,   ///< The payload is shorter or longer than the length line says.
    BrokenPayload, ///< The payload does not unpack, or unpacks to no torrent.
    OtherTorrent,  ///< The torrent is not the song's.
};

struct ServiceOutcome {
    ServiceFault fault = ServiceFault::None;
    int httpStatus = 0;
};

/// Told on the request's thread that the service did not give the song's torrent, and why.
using SongTorrentFailed = std::function<void(const SongRecord& song, uint32_t notification, ServiceOutcome outcome)>;

struct SongTorrentRequest {
    SongRecord song;
    uint32_t notification = 0;
    QString songPath;     ///< Its file name, whose extension the magnet link's name keeps.
    QString torrentPath;  ///< Where its .torrent is cached.
    QString requestUrl;   ///< The service's address with the song's query.
    std::string webSeeds; ///< '|' lists.
    std::string trackers;
};

/// One for the program's run: made when the music box first shows a song list, ended at exit.
class CBtService {
public:
    /// Makes the work folders and starts the engine. `closePending` is the main window's, and outlives the service.
    explicit CBtService(const std::atomic<bool>& closePending);
    CBtService(const CBtService&) = delete;
    /// Ends the requests and the engine.
    ~CBtService();

    /// Adds the song's cached .torrent now, or asks the service for it on a thread of its own.
    void RequestSongTorrent(SongTorrentRequest request, SongTorrentReady onReady, SongTorrentFailed onFailed = {});

private:
    void Run(const SongTorrentRequest& request, const SongTorrentReady& onReady, const SongTorrentFailed& onFailed,
             const std::stop_token& stop);

    CJoinedThreads m_requests;
};

/// The service's address, a setting that is empty by default: then nobody is asked.
QString ContentServiceUrl();

/// Posts the query of `url` to it, and writes the .torrent of the reply to `torrentPath` when it is one of `infoHash`.
/// `outcome`, when given, says what failed in the last attempt.
bool HttpPostForTorrent(const QString& url, const QString& torrentPath, const InfoHash& infoHash,
                        const std::stop_token& stop = {}, ServiceOutcome* outcome = nullptr);
/// The .torrent inside the service's reply: a status line, a length line and the packed payload right after it.
std::optional<Bytes> ParseServiceReply(ByteSpan body);
/// The same, saying in `fault` what is wrong when it is empty.
std::optional<Bytes> ParseServiceReply(ByteSpan body, ServiceFault& fault);
/// Writes the payload, a 4-byte size and a zlib stream, unpacked; false and nothing written when it does not unpack.
bool WriteUncompressedToFile(ByteSpan payload, const QString& path);

/// The text before the first '|'.
std::string FirstOfBarList(std::string_view text);
/// Deletes the lyrics index when it has grown over 10 KiB.
void TrimLyricIni();
/// Sets the cancel flag of the request with that id, or of all with 0.
void CancelServiceRequests(uint32_t id);
