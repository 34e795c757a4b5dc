#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <vector>

class CPlaylist;
class CMediaFormats;

/// A file as the subtitle database knows it.
struct filehash {
    QString name; ///< Without its folder.
    uint64_t size = 0;
    uint64_t hash = 0;
};

struct isdb_subtitle {
    int id = 0;
    int discs = 0;
    int disc_no = 0;
    QByteArray name, format, language, iso639_2, nick, email;
};

struct isdb_movie {
    QList<QByteArray> titles;
    std::vector<isdb_subtitle> subs;
};

/// The lookup's answer: the ticket to send with downloads, and the movies it offers.
struct IsdbAnswer {
    QByteArray ticket;
    std::vector<isdb_movie> movies;
};

/// False when the file cannot be opened. The service matches on this exact sum, short last words and all.
bool ComputeFileHash(const QString& path, filehash& file);
/// Every playlist item's first file, in order, except audio-only ones and those that cannot be read.
void HashPlaylistFiles(CPlaylist& playlist, const CMediaFormats& formats, std::vector<filehash>& files);
QByteArray JoinStringsA(const QList<QByteArray>& strings, char separator);
/// "name[i]=...&size[i]=...&hash[i]=..." for every file.
QByteArray BuildSubtitleDbQuery(const std::vector<filehash>& files);
/// The download lookup's query for one file.
QByteArray BuildLookupQuery(const filehash& file);
QByteArray BuildDownloadQuery(int id, const QByteArray& ticket);
/// "http://" + the address without its trailing '/'s + the path and query.
QUrl SubtitleDbUrl(const QString& server, const QByteArray& pathAndQuery);
IsdbAnswer ParseIsdbAnswer(const QByteArray& body);

/// What a read of the service gave: the body, or why there is none.
struct InternetRead {
    bool ok = false;
    QByteArray body;
    QString error; ///< Empty when the read was cancelled.
};

inline constexpr qint64 kIsdbAnswerLimit = qint64(1) << 20;
inline constexpr qint64 kIsdbSubtitleLimit = qint64(16) << 20;
inline constexpr int kIsdbTimeOutMs = 15000;

/// Reads the whole body within a size limit and a time limit, through the system's proxy. It blocks, so it runs off
/// the UI thread, in a thread of Qt's own; `cancel` stops it within a tenth of a second.
InternetRead ReadInternetUrl(const QUrl& url, qint64 limit, int timeOutMs = kIsdbTimeOutMs,
                             const std::atomic<bool>* cancel = nullptr);
