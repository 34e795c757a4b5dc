/*
 * Runs torrent requests and plain downloads against a server on loopback that answers with the
 * bytes and status a test has set. The fixture makes a real torrent of a scratch song; a test sets
 * the reply, asks for the torrent by its info-hash, then looks at the cached file and the count of
 * requests. The count tells whether a bad answer was asked for again and whether a cached torrent
 * spared the service a request. The server's handler reads the reply too, so both sides lock it.
 */
#include "CatalogueFixtures.h"
#include "LoopbackServer.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "musicbox/BtEngine.h"
#include "musicbox/Catalogue.h"
#include "musicbox/ContentService.h"
#include "musicbox/TorrentMaker.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <future>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace {

class ContentService : public testing::Test {
protected:
    ContentService()
    {
        QDir(GetModuleFolderPath("Cache")).removeRecursively();
        // Each test starts without the torrent that an earlier one in this process cached.
        QFile::remove(cached);
        Product().Settings.WriteString(kMusicBoxSection, MusicBoxService::kListenAddress, "127.0.0.1");
        const QString song = ScratchFile("song.mp3", Bytes(100000, 7));
        const std::optional<MadeTorrent> made = MakeTorrentFile(65536, song, torrentFile);
        infoHash = made->infoHash;
        QFile file(torrentFile);
        file.open(QIODevice::ReadOnly);
        torrent = file.readAll();
    }

    // Counts the request before it waits, so that a test can see it arrive while the answer is
    // held back. The lock is taken after the wait, which leaves the reply free to be changed
    // meanwhile.
    HttpResponse Serve(const HttpRequest& request)
    {
        ++requests;
        lastBody = request.body;
        while (holdReplies)
            std::this_thread::sleep_for(10ms);
        std::lock_guard lock(replyLock);
        return {status, reply};
    }

    bool Post(const QByteArray& answer)
    {
        {
            // Released before the request goes out: Serve takes the same lock, so holding it
            // across the call would leave the answer waiting for a post that waits for the answer.
            std::lock_guard lock(replyLock);
            reply = answer;
        }
        return HttpPostForTorrent(server.Url() + "/torrent?fcrc=abc&size=12", cached, infoHash);
    }

    // QCoreApplication keeps a reference to argc, so argc is declared before it and outlives it.
    int argc = 0;
    QCoreApplication application{argc, nullptr};
    const CProductContext context;
    const QString torrentFile = ScratchPath("song.torrent");
    const QString cached = ScratchPath("cached/song.torrent");
    InfoHash infoHash{};
    QByteArray torrent;
    std::mutex replyLock;
    QByteArray reply;
    QByteArray lastBody;
    std::atomic<int> requests = 0;
    std::atomic<bool> holdReplies = false;
    std::atomic<int> status = 200;
    // Declared last, so it is built once the members that Serve reads exist and is destroyed
    // before them.
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
};

} // namespace

TEST_F(ContentService, TakesOnlyTheSongsTorrentFromAnExactReply)
{
    EXPECT_FALSE(Post(ServiceReply(Packed(torrent), 1)));
    EXPECT_FALSE(Post(ServiceReply(Packed(torrent), -1)));
    // Unpacks to a well-formed dictionary and has the right length, but its info part holds a name
    // and nothing else, so it is no torrent.
    EXPECT_FALSE(Post(ServiceReply(Packed("d4:infod4:name1:xee"))));
    EXPECT_FALSE(QFile::exists(cached));
    // Three posts and nine requests: a refused answer is asked for again, three attempts to a
    // post.
    EXPECT_EQ(requests, 9);

    const QString other = ScratchFile("other.mp3", Bytes(5000, 9));
    ASSERT_TRUE(MakeTorrentFile(65536, other, ScratchPath("other.torrent")));
    QFile otherFile(ScratchPath("other.torrent"));
    otherFile.open(QIODevice::ReadOnly);
    EXPECT_FALSE(Post(ServiceReply(Packed(otherFile.readAll()))));
    EXPECT_FALSE(QFile::exists(cached));

    EXPECT_TRUE(Post(ServiceReply(Packed(torrent))));
    EXPECT_EQ(lastBody, "fcrc=abc&size=12");
    EXPECT_TRUE(QFile::exists(cached));
    InfoHash read;
    EXPECT_EQ(BtReadTorrentFile(cached, read), 1);
    EXPECT_EQ(read, infoHash);
}

TEST_F(ContentService, SaysWhatWasWrongWithAnAnswerThatGivesNoTorrent)
{
    QByteArray brokenZlib = Packed(torrent);
    // Changes the payload without changing its size, so the length check passes and the fault
    // shows in unpacking.
    brokenZlib[10] = char(brokenZlib[10] ^ 0x55);
    const QString other = ScratchFile("another.mp3", Bytes(5000, 3));
    ASSERT_TRUE(MakeTorrentFile(65536, other, ScratchPath("another.torrent")));
    QFile otherFile(ScratchPath("another.torrent"));
    otherFile.open(QIODevice::ReadOnly);
    struct Case {
        int status;
        QByteArray reply;
        ServiceFault fault;
    };
    // Each case gets one check further than the one before: the status, the answer's own head, its
    // length, its unpacking, and last the info-hash, where a sound torrent of another song fails.
    for (const Case& c : {Case{500, "Internal error", ServiceFault::HttpStatus},
                          Case{200, "<html>garbage</html>", ServiceFault::NotAnAnswer},
                          Case{200, ServiceReply(Packed(torrent), 7), ServiceFault::WrongLength},
                          Case{200, ServiceReply(brokenZlib), ServiceFault::BrokenPayload},
                          Case{200, ServiceReply(Packed(otherFile.readAll())), ServiceFault::OtherTorrent}}) {
        status = c.status;
        {
            std::lock_guard lock(replyLock);
            reply = c.reply;
        }
        ServiceOutcome outcome;
        EXPECT_FALSE(HttpPostForTorrent(server.Url() + "/torrent?fcrc=abc&size=12", cached, infoHash, {}, &outcome));
        EXPECT_EQ(outcome.fault, c.fault) << c.reply.left(20).toStdString();
        EXPECT_EQ(outcome.httpStatus, c.status);
        EXPECT_FALSE(QFile::exists(cached));
    }
    status = 200;
    // Begins with a fault, so that None at the end shows that a successful call overwrites it.
    ServiceOutcome outcome{ServiceFault::NoAnswer, 1};
    EXPECT_TRUE(Post(ServiceReply(Packed(torrent))));
    EXPECT_TRUE(HttpPostForTorrent(server.Url() + "/torrent?fcrc=abc&size=12", cached, infoHash, {}, &outcome));
    EXPECT_EQ(outcome.fault, ServiceFault::None);
}

TEST_F(ContentService, ARequestWaitingForTheServiceEndsWhenRequestsAreCancelled)
{
    {
        std::lock_guard lock(replyLock);
        reply = ServiceReply(Packed(torrent));
    }
    holdReplies = true;
    auto posting = std::async(std::launch::async, [this] {
        return HttpPostForTorrent(server.Url() + "/torrent?fcrc=abc&size=12", cached, infoHash);
    });
    // The cancel must find the request already under way, or it would have nothing to end.
    ASSERT_TRUE(WaitUntil([&] { return requests > 0; }, 10s));
    CancelServiceRequests(0);
    const bool ended = posting.wait_for(10s) == std::future_status::ready;
    // Lets the server go before the assertion, because a failure returns at once and the future's
    // destructor would wait for a post that was still held.
    holdReplies = false;
    ASSERT_TRUE(ended) << "the cancel was not heard";
    EXPECT_FALSE(posting.get());
    EXPECT_EQ(requests, 1) << "no further attempt after the cancel";
    EXPECT_FALSE(QFile::exists(cached));
}

TEST_F(ContentService, AddsACachedTorrentWithoutAskingAndAsksForADamagedOne)
{
    std::atomic<bool> closePending = false;
    const SongRecord song = MY_MUSIC_ITEM::Make("Song", "", "song.mp3");
    song->infoHash = infoHash;
    // Adds up the notification numbers: 7 from the first request, then 1 from the second makes 8.
    std::atomic<int> ready = 0;
    {
        CBtService service(closePending);
        QDir().mkpath(QFileInfo(cached).absolutePath());
        QFile::copy(torrentFile, cached);
        service.RequestSongTorrent({song, 7, "song.mp3", cached, server.Url() + "/torrent?a=b"},
                                   [&](const SongRecord&, uint32_t notification) { ready += int(notification); });
        // Checked without waiting, so a torrent found in the cache is reported before the request
        // returns.
        EXPECT_EQ(ready, 7);
        EXPECT_TRUE(song->HasFlag(SongFlag::kPlayWhenReady));
        EXPECT_TRUE(BtEngineHasTorrent(infoHash));
        EXPECT_EQ(requests, 0);

        // The cached file now exists but is no torrent, so its presence alone must not count; the
        // service is asked once and its reply is used.
        QFile damaged(cached);
        damaged.open(QIODevice::WriteOnly | QIODevice::Truncate);
        damaged.write("not a torrent");
        damaged.close();
        {
            std::lock_guard lock(replyLock);
            reply = ServiceReply(Packed(torrent));
        }
        service.RequestSongTorrent({song, 1, "song.mp3", cached, server.Url() + "/torrent?a=b"},
                                   [&](const SongRecord&, uint32_t notification) { ready += int(notification); });
        EXPECT_TRUE(WaitUntil([&] { return ready == 8; }, 20s));
        EXPECT_EQ(requests, 1);
    }
    EXPECT_FALSE(BtEngineIsReady());
}

TEST(ContentServiceTexts, SplitListsAndTrimTheLyricIndex)
{
    const CProductContext context;
    EXPECT_EQ(FirstOfBarList("a|b"), "a");
    EXPECT_EQ(FirstOfBarList("a"), "a");
    EXPECT_EQ(FirstOfBarList({}), "");
    EXPECT_EQ(SplitBarList("a||b|"), (std::vector<std::string>{"a", "b"}));
    CancelServiceRequests(0);
    CancelServiceRequests(5);

    const QString index = GetModuleFolderPath("LRC/lrc.ini");
    QDir().mkpath(QFileInfo(index).absolutePath());
    // The limit is inclusive: 10240 bytes stay and 10241 are deleted.
    for (const auto& [size, kept] : {std::pair(10240, true), {10241, false}}) {
        QFile file(index);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray(size, 'x'));
        file.close();
        TrimLyricIni();
        EXPECT_EQ(QFile::exists(index), kept) << size;
    }
}

TEST_F(ContentService, DownloadsWithRetries)
{
    {
        std::lock_guard lock(replyLock);
        reply = "package";
    }
    const QString target = ScratchPath("fetched/package.duv");
    EXPECT_TRUE(DownloadFileWithRetry(target, server.Url() + "/package.duv", 3));
    EXPECT_EQ(FileContents(target), ToBytes(AsBytes(std::string_view("package"))));
    EXPECT_FALSE(HttpDownloadToFile(server.Url() + "/package.duv", target, false));
    EXPECT_EQ(requests, 2);

    // Adds to the fixture's count: 2 requests so far and 3 failed attempts make 5, and 0 attempts
    // fail without asking, so it stays at 5.
    LoopbackServer missing([&](const HttpRequest&) {
        ++requests;
        return HttpResponse{404};
    });
    EXPECT_FALSE(DownloadFileWithRetry(target, missing.Url() + "/none", 3));
    EXPECT_EQ(requests, 5);
    EXPECT_FALSE(DownloadFileWithRetry(target, missing.Url() + "/none", 0));
    EXPECT_EQ(requests, 5);
}
