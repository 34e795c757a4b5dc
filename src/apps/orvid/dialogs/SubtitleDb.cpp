/*
 * These are the steps of talking to the subtitle service: files are reduced to name, size and
 * hash, those are written into query strings, a blocking read fetches a URL, and the answer's text
 * becomes movies with their subtitles. The functions share no state; what one returns is what
 * another takes.
 */
#include "apps/orvid/dialogs/SubtitleDb.h"

#include "apps/orvid/bars/Playlist.h"
#include "platform/base/CodePage.h"
#include "settings/MediaFormats.h"
#include "util/Text.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

constexpr qint64 kWindow = 65536;

/// Adds the window's words, read 8 bytes at a time into one buffer that a short last read only partly refills.
uint64_t SumWindow(QFile& file, uint64_t sum)
{
    // The buffer lives outside the loop so that a short read keeps the old bytes behind the new
    // ones. In a file of 20 bytes the third read gets 4: the word is then bytes 16 to 19 followed
    // by bytes 12 to 15. Clearing it for each read would change the hash.
    uint8_t word[8] = {};
    for (int i = 0; i < int(kWindow / 8); ++i) {
        const qint64 got = file.read(reinterpret_cast<char*>(word), 8);
        if (got <= 0)
            break;
        // The bytes are put together with the lowest first, whatever the machine's own order: 01
        // 02 and six zeros give 513. The sum is unsigned and simply wraps round when it overflows.
        uint64_t value = 0;
        for (int b = 7; b >= 0; --b)
            value = value << 8 | word[b];
        sum += value;
    }
    return sum;
}

QByteArray Hex16(uint64_t value)
{
    // 255 becomes "00000000000000ff". A 64-bit value has at most 16 digits, so nothing is ever cut
    // off.
    return QByteArray::number(qulonglong(value), 16).rightJustified(16, '0');
}

} // namespace

bool ComputeFileHash(const QString& path, filehash& file)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    file.name = QFileInfo(path).fileName();
    file.size = uint64_t(in.size());
    // The sum starts from the size, so an empty file hashes to 0.
    uint64_t hash = SumWindow(in, file.size);
    // The second window is the last 64 KiB and may overlap the first: a file of 100000 bytes is
    // read again from 34464. One shorter than the window is read twice from its start, since the
    // subtraction would go below zero.
    in.seek(file.size < uint64_t(kWindow) ? 0 : qint64(file.size) - kWindow);
    hash = SumWindow(in, hash);
    file.hash = hash;
    return true;
}

void HashPlaylistFiles(CPlaylist& playlist, const CMediaFormats& formats, std::vector<filehash>& files)
{
    files.clear();
    for (CPlaylist::Pos pos = playlist.GetHeadPosition(); !playlist.IsNull(pos); ++pos) {
        if (pos->fileNames.isEmpty())
            continue;
        const QString& path = pos->fileNames.front();
        const QString suffix = QFileInfo(path).suffix().toLower();
        // A name without a suffix cannot be looked up among the formats, so that file is hashed
        // rather than skipped.
        if (!suffix.isEmpty() && formats.FindExt(suffix, true))
            continue;
        filehash file;
        if (ComputeFileHash(path, file))
            files.push_back(file);
    }
}

QByteArray JoinStringsA(const QList<QByteArray>& strings, char separator)
{
    return strings.join(separator);
}

QByteArray BuildSubtitleDbQuery(const std::vector<filehash>& files)
{
    QList<QByteArray> records;
    // The index counts the entries of `files`, not the playlist's items, so files that were
    // skipped leave no gap in the numbering.
    for (size_t i = 0; i < files.size(); ++i) {
        const QByteArray n = QByteArray::number(qulonglong(i));
        // Size and hash both go out as 16 hexadecimal digits: a size of 1000 is sent as
        // 00000000000003e8.
        records.push_back("name[" + n + "]=" + EscapeUrl(EncodeText(files[i].name, AnsiCodePage())) + "&size[" + n +
                          "]=" + Hex16(files[i].size) + "&hash[" + n + "]=" + Hex16(files[i].hash));
    }
    return JoinStringsA(records, '&');
}

QByteArray BuildLookupQuery(const filehash& file)
{
    return "player=orv&" + BuildSubtitleDbQuery({file});
}

QByteArray BuildDownloadQuery(int id, const QByteArray& ticket)
{
    return "id=" + QByteArray::number(id) + "&ticket=" + EscapeUrl(ticket);
}

QUrl SubtitleDbUrl(const QString& server, const QByteArray& pathAndQuery)
{
    QString address = server;
    while (address.endsWith(u'/'))
        address.chop(1);
    // The query is escaped already; the address is taken as the user typed it.
    return QUrl::fromEncoded("http://" + address.toUtf8() + pathAndQuery, QUrl::TolerantMode);
}

IsdbAnswer ParseIsdbAnswer(const QByteArray& body)
{
    IsdbAnswer answer;
    // One movie and one subtitle are under construction at a time. Field lines fill them, and the
    // end markers move them into their parent and start empty ones.
    isdb_movie movie;
    isdb_subtitle sub;
    // Text that is not a number gives 0.
    const auto number = [](const QByteArray& text) { return text.trimmed().toInt(); };
    for (const QByteArray& raw : body.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals < 0 ? line : line.left(equals).trimmed();
        const QByteArray value = equals < 0 ? QByteArray() : line.mid(equals + 1).trimmed();
        // A marker comes as the value of an empty key, as the service sends it, or bare, or as a key with no value.
        const QByteArray marker = key.isEmpty() ? value : value.isEmpty() ? key : QByteArray();
        // A field with an empty value, such as "nick=", also lands in `marker`, but it equals none
        // of the three words and goes on to its own branch below.
        if (marker == "endsubtitle") {
            movie.subs.push_back(sub);
            sub = {};
        } else if (marker == "endmovie") {
            answer.movies.push_back(std::move(movie));
            movie = {};
        } else if (marker == "end") {
            break;
        } else if (equals < 0) {
            // A bare word is not a field. Without this test a line of just "name" would reach the
            // branch for it and empty the name.
            continue;
        } else if (key == "ticket") {
            answer.ticket = value;
        } else if (key == "movie") {
            movie.titles = value.split('|');
        } else if (key == "subtitle") {
            // A new subtitle begins from nothing, so one that never got its end marker is dropped
            // and leaves no fields behind.
            sub = {};
            sub.id = number(value);
        } else if (key == "name") {
            sub.name = value;
        } else if (key == "discs") {
            sub.discs = number(value);
        } else if (key == "disc_no") {
            sub.disc_no = number(value);
        } else if (key == "format") {
            sub.format = value;
        } else if (key == "iso639_2") {
            sub.iso639_2 = value;
        } else if (key == "language") {
            sub.language = value;
        } else if (key == "nick") {
            sub.nick = value;
        } else if (key == "email") {
            sub.email = value;
        }
    }
    // Whatever lacks its end marker is not in the answer, so a body that was cut short yields only
    // its completed movies.
    return answer;
}

InternetRead ReadInternetUrl(const QUrl& url, qint64 limit, int timeOutMs, const std::atomic<bool>* cancel)
{
    InternetRead result;
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply is declared after the manager, so it is destroyed first, while the manager still
    // exists.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    // The network thread holds no more of an answer than the limit lets through.
    reply->setReadBufferSize(limit + 1);
    QEventLoop wait;
    bool tooLong = false;
    bool timedOut = false;
    bool cancelled = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &wait, [&] {
        // One byte more than the limit may be read, since that byte is what proves the answer too
        // long; a body of exactly the limit passes.
        result.body += reply->read(limit + 1 - result.body.size());
        if (result.body.size() > limit) {
            tooLong = true;
            wait.quit();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, [&] {
        timedOut = true;
        wait.quit();
    });
    deadline.start(timeOutMs);
    QTimer poll;
    // Setting the atomic flag cannot wake the event loop, so the flag is polled.
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (cancel && cancel->load()) {
            cancelled = true;
            wait.quit();
        }
    });
    poll.start(100);
    // A reply that has already finished will not signal again, and the loop would then wait for
    // the deadline.
    if (!reply->isFinished())
        wait.exec();
    if (!tooLong && !timedOut && !cancelled)
        result.body += reply->readAll();
    reply->abort();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (cancelled)
        return result;
    // The order matters: abort() gives an unfinished reply an error of its own, so the reasons
    // found here are tested before reply->error(). The HTTP status also goes first, to name the
    // code rather than Qt's text.
    if (tooLong)
        result.error = QStringLiteral("the answer is longer than %1 KiB").arg(limit >> 10);
    else if (timedOut)
        result.error = QStringLiteral("no complete answer within %1 seconds").arg(timeOutMs / 1000);
    else if (status >= 400)
        result.error = QStringLiteral("HTTP error %1").arg(status);
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else
        result.ok = true;
    // After a failure `body` can still hold part of the answer, so `ok` is what tells whether it
    // is complete.
    return result;
}
