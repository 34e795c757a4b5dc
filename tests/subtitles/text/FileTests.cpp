/*
 * Checks downloading through small HTTP servers on loopback, and the search for subtitle files
 * beside a film. Each server runs in its own thread, hands its address back through a promise once
 * it listens, and works until its stop token is set. The search test builds a folder of near
 * misses and hits and compares the exact list.
 */
#include "subtitles/text/Samples.h"
#include "subtitles/text/SubtitleFiles.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <future>

namespace {

/// Answers on loopback: "/song.srt" with `body`, all else with "not found". A client may open spare connections, so
/// their number is not known.
void Serve(std::stop_token stop, std::promise<QString>& address, const QByteArray& body)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    // Set after listen, so the port is known and a client that has the address can connect at
    // once.
    address.set_value(QString("http://127.0.0.1:%1/").arg(server.serverPort()));
    while (!stop.stop_requested()) {
        // The wait is 10 ms, so that a stop request is noticed soon even when no client comes.
        if (!server.hasPendingConnections() && !server.waitForNewConnection(10))
            continue;
        QTcpSocket& client = *server.nextPendingConnection();
        client.waitForReadyRead();
        // The space after the name makes the match exact. Both answers carry the body, so it is
        // the status that tells them apart.
        const bool found = client.readAll().startsWith("GET /song.srt ");
        client.write((found ? "HTTP/1.0 200 OK\r\n\r\n" : "HTTP/1.0 404 Not Found\r\n\r\n") + body);
        client.waitForBytesWritten();
        client.close();
    }
}

/// Answers one request with a header and then a line every 50 ms, without end.
void Trickle(std::stop_token stop, std::promise<QString>& address)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    address.set_value(QString("http://127.0.0.1:%1/list.orvpl").arg(server.serverPort()));
    while (!stop.stop_requested() && !server.waitForNewConnection(10)) {
    }
    if (stop.stop_requested())
        return;
    QTcpSocket& client = *server.nextPendingConnection();
    client.waitForReadyRead();
    client.readAll();
    client.write("HTTP/1.0 200 OK\r\n\r\nORVPLAYLIST\r\n");
    while (!stop.stop_requested() && client.state() == QAbstractSocket::ConnectedState) {
        client.write("1,type,0\r\n");
        client.waitForBytesWritten(50);
        QThread::msleep(50);
    }
}

} // namespace

TEST(WebTextFile, ATricklingServerIsCutAtTheTimeLimit)
{
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    std::promise<QString> address;
    // Declared after the promise it refers to, so it is destroyed first: its destructor requests
    // the stop and joins the thread.
    const std::jthread server(Trickle, std::ref(address));
    const QString url = address.get_future().get();

    CWebTextFile file(CWebTextFile::kUsualDownloadLimit, std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    // Reaching the time limit is no failure: Open succeeds with what has arrived by then.
    ASSERT_TRUE(file.Open(url));
    // Far below what the trickle would take to reach the size limit (about an hour); generous for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(file.ReadString(), "ORVPLAYLIST");
}

TEST(WebTextFile, DownloadsUpToItsLimit)
{
    int argc = 0;
    const QCoreApplication application(argc, nullptr);
    std::promise<QString> address;
    const std::jthread server(Serve, std::ref(address), "00:00:01,000 --> 00:00:02,000\n歌曲\n");
    const QString site = address.get_future().get();

    CSimpleTextSubtitle subtitle;
    EXPECT_TRUE(subtitle.Open(site + "song.srt"));
    EXPECT_EQ(Describe(subtitle), Lines{"1000-2000 歌曲"});
    EXPECT_EQ(subtitle.path, site + "song.srt");
    EXPECT_FALSE(subtitle.Open(site + "missing.srt"));

    // The time line takes 30 bytes with its line break and each character 3, so 35 bytes end two
    // bytes into the second character, which is dropped.
    CWebTextFile cutInsideACharacter(35);
    ASSERT_TRUE(cutInsideACharacter.Open(site + "song.srt"));
    cutInsideACharacter.ReadString();
    EXPECT_EQ(cutInsideACharacter.ReadString(), "歌");
    EXPECT_FALSE(cutInsideACharacter.ReadString());
}

TEST(SubtitleFiles, AreFoundByTheMediasBaseName)
{
    const auto file = [](const char* name) { return ScratchFile(QString("films/") + name, {}); };
    // None of these may be found: a longer base name, a foreign extension, a style file, a .sub
    // with an .idx beside it, and a folder that is not searched.
    for (const char* other : {"a [1]2.srt", "a [1].nfo", "a [1].srt.style", "a [1].sub", "other/a [1].srt"})
        file(other);
    const QStringList expected{file("a [1].en.SRT"), file("a [1].idx"), file("Subtitles/A [1].ass")};
    const QString media = file("a [1].avi");

    // The last folder is the same as ".", yet its files are listed once. Case and the backslash in
    // the folder name make no difference, and a missing folder is passed over.
    EXPECT_EQ(FindSubtitleFiles(media, {".", ".\\subtitles", "missing", ScratchPath("films")}), expected);
    // For an address the %20 is decoded and the query dropped before names are compared; the hit
    // is the file in Subtitles.
    EXPECT_EQ(FindSubtitleFiles("http://host/a%20[1].avi?x=1", {".", ScratchPath("films/Subtitles")}), expected.mid(2));
}
