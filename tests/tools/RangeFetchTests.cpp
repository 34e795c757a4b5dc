// The range downloader against a real web server, through a relay that can cut a reply short.

#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using ::testing::ElementsAreArray;

// Runs the range-fetch tool against servers on the loopback address and checks its exit code, its
// printed lines and the file it writes. WebServer gives real range replies from nginx,
// CuttingRelay stands before it to record the requests and break one reply off, and scripted
// servers give short, broken or oversized replies. Where the written file is compared, its
// contents come from RandomBytes, so a part put in the wrong place shows up. A WebServer has to be
// built before the relay that points to it, and must outlive it.
Bytes RandomBytes(size_t size)
{
    std::mt19937 generator(7);
    Bytes bytes(size);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

/// nginx serving one folder on a port of the loopback address, in the foreground.
class WebServer {
public:
    // Waits until the port takes connections, so that a test can fetch at once. The configuration,
    // logs and temporary files share one scratch folder.
    explicit WebServer(const QString& root) : m_port(FreeLocalPort())
    {
        const QString home = ScratchPath("nginx");
        QDir().mkpath(home + "/logs");
        QFile config(home + "/nginx.conf");
        config.open(QIODevice::WriteOnly);
        // Without a daemon or master process, nginx stays the very process that ChildProcess
        // started. The first .arg fills every %1, as QString replaces all places that have the
        // lowest number.
        config.write(QString("daemon off; master_process off; pid %1/nginx.pid; error_log %1/logs/error.log;\n"
                             "events {}\n"
                             "http { access_log %1/logs/access.log; client_body_temp_path %1; proxy_temp_path %1;\n"
                             "  fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1;\n"
                             "  server { listen 127.0.0.1:%2; root %3; } }\n")
                         .arg(home)
                         .arg(m_port)
                         .arg(root)
                         .toUtf8());
        config.close();
        m_process = std::make_unique<ChildProcess>(QStringList{"/usr/sbin/nginx", "-p", home, "-c", config.fileName()});
        EXPECT_TRUE(WaitUntil([&] { return Connect() >= 0; })) << m_process->Errors().toStdString();
    }
    int Port() const { return m_port; }
    // Gives a new socket that the caller must close, or -1 when the connection fails.
    int Connect() const
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(uint16_t(m_port)), .sin_addr = {}, .sin_zero = {}};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return socket;
        ::close(socket);
        return -1;
    }

private:
    int m_port;
    std::unique_ptr<ChildProcess> m_process;
};

/// Passes each request on to the web server and its reply back; the first request whose Range begins at `cutAt`
/// gets `keep` bytes of its body, and then a reset.
class CuttingRelay {
public:
    CuttingRelay(const WebServer& server, qint64 cutAt, qint64 keep)
        : m_server(server),
          m_cutAt(cutAt),
          m_keep(keep),
          m_relay([this](int client, const QByteArray& request) { Relay(client, request); })
    {}
    QString Url(const QString& path) const { return m_relay.Url(path); }
    // A copy taken under the lock, in the order in which requests were recorded; one without a
    // range stands as an empty entry.
    QByteArrayList Ranges() const
    {
        const std::lock_guard lock(m_lock);
        return m_ranges;
    }

private:
    void Relay(int client, const QByteArray& request)
    {
        // Needs both ends of the range: `bytes=5-` would be recorded as empty and never cut.
        const QRegularExpressionMatch range = QRegularExpression("Range: bytes=(\\d+)-(\\d+)").match(request);
        bool cut = false;
        {
            // Testing and setting m_cut under one lock keeps two requests with the same start from
            // both being cut; a repeat of that range then passes whole.
            const std::lock_guard lock(m_lock);
            m_ranges.append(range.hasMatch() ? range.captured(0).toUtf8() : QByteArray());
            cut = range.hasMatch() && range.captured(1).toLongLong() == m_cutAt && !m_cut;
            m_cut = m_cut || cut;
        }
        const int upstream = m_server.Connect();
        // One request for each connection, so that the end of the reply is the end of the connection.
        ScriptedServer::Send(upstream, QByteArray(request).replace("Connection: keep-alive", "Connection: close"));
        QByteArray reply;
        char block[8192];
        // Stays -1 until the blank line has arrived, since `keep` counts body bytes only and the
        // head's length is not known before.
        qint64 headEnd = -1;
        for (;;) {
            const ssize_t got = ::recv(upstream, block, sizeof block, 0);
            if (got <= 0)
                break;
            reply.append(block, got);
            if (headEnd < 0 && reply.contains("\r\n\r\n"))
                headEnd = reply.indexOf("\r\n\r\n") + 4;
            if (cut && headEnd >= 0 && reply.size() >= headEnd + m_keep)
                break;
        }
        ::close(upstream);
        if (cut) {
            // The last block may have brought more than `keep` bytes, so the surplus is trimmed
            // off. The pause then lets the client read what was sent, as a reset can discard what
            // is still unread.
            ScriptedServer::Send(client, reply.left(headEnd + m_keep));
            ::usleep(200'000);
            ScriptedServer::Reset(client);
            return;
        }
        ScriptedServer::Send(client, reply);
    }

    const WebServer& m_server;
    const qint64 m_cutAt;
    const qint64 m_keep;
    mutable std::mutex m_lock;
    QByteArrayList m_ranges;
    bool m_cut = false;
    // Declared last, so it is built after the fields its handler uses and destroyed before them.
    ScriptedServer m_relay;
};

// Not a multiple of nine: parts of 260,630 bytes leave 8 over, which make the last part 260,638.
constexpr qint64 kPackageBytes = 2'345'678;

} // namespace

TEST(RangeFetch, AsksADroppedRangeAgainFromItsByteAndWritesTheWholeFile)
{
    const QString root = ScratchPath("www");
    const Bytes contents = RandomBytes(kPackageBytes);
    ScratchFile("www/qdepot/mask/file/a/b/c/package.zip", contents);
    const WebServer server(root);
    // Nine parts of 260,630 bytes; the fifth is cut after half of it.
    const qint64 partBytes = kPackageBytes / 9;
    // The cut falls after 130,315 bytes, so the repeat has to ask for bytes 1,172,835 to
    // 1,303,149.
    const qint64 kept = partBytes / 2;
    const CuttingRelay relay(server, 4 * partBytes, kept);
    const QString target = ScratchPath("fetched/mask/package.duv");

    const ProcessResult fetched = RunProcess({"range-fetch", relay.Url("/qdepot/mask/file/a/b/c/package.zip"), target});

    EXPECT_EQ(fetched.exitCode, 0) << fetched.output.toStdString() << fetched.errors.toStdString();
    EXPECT_THAT(FileContents(target), ElementsAreArray(contents));
    QByteArrayList asked;
    for (qint64 i = 0; i < 9; ++i) {
        // Range ends are inclusive, hence the 1 taken off below: the first range is 0-260629 and
        // the last 2085040-2345677.
        const qint64 end = i == 8 ? kPackageBytes : (i + 1) * partBytes;
        asked.append(QString("Range: bytes=%1-%2").arg(i * partBytes).arg(end - 1).toUtf8());
    }
    const QByteArray again = QString("Range: bytes=%1-%2").arg(4 * partBytes + kept).arg(5 * partBytes - 1).toUtf8();
    QByteArrayList relayed = relay.Ranges();
    ASSERT_FALSE(relayed.isEmpty());
    EXPECT_EQ(relayed.takeFirst(), QByteArray()) << "the first request asks for the whole file";
    ASSERT_EQ(relayed.size(), 10);
    // The repeat is expected last, as the relay waits 0.2 s before the reset while the other parts
    // are asked for.
    EXPECT_EQ(relayed.takeLast(), again);
    // The nine parts may arrive in any order. Sorting them as text is enough, since both lists are
    // sorted alike.
    std::sort(relayed.begin(), relayed.end());
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(relayed, asked);
    // The tool prints what it asked, and the percentages up to 100.
    for (const QByteArray& range : asked + QByteArrayList{again})
        EXPECT_TRUE(fetched.output.contains(range + "\n")) << range.toStdString();
    EXPECT_TRUE(fetched.output.contains("\n100%\n"));

    // A file that is there already with the server's size is complete, and no part is asked for.
    EXPECT_EQ(RunProcess({"range-fetch", relay.Url("/qdepot/mask/file/a/b/c/package.zip"), target}).exitCode, 0);
    // Eleven requests from the first fetch, one whole, nine parts and one repeat, and now one
    // more.
    EXPECT_EQ(relay.Ranges().size(), 12);
    EXPECT_EQ(relay.Ranges().last(), QByteArray());
}

TEST(RangeFetch, FailsAndWritesNothingForAShortOrLongReply)
{
    const QByteArray body(20'000, 'x');
    for (const QByteArray& reply : {
             // Fewer bytes than announced, then the end of the connection.
             QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 20000\r\n\r\n") + body.left(12'000),
             // Ranges offered, and a part answered with more than asked for.
             QByteArray(),
         }) {
        const bool ranged = reply.isEmpty();
        const ScriptedServer server([&](int client, const QByteArray& request) {
            if (!ranged) {
                ScriptedServer::Send(client, reply);
                return;
            }
            if (!request.contains("Range:")) {
                // Tells the size and that ranges are accepted; no body follows this head.
                ScriptedServer::Send(client,
                                     "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 20000\r\n\r\n");
                return;
            }
            // Whatever range was asked for, the answer holds all 20,000 bytes, so a request for a
            // part receives more than its share.
            ScriptedServer::Send(client, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-19999/20000\r\n"
                                         "Content-Length: 20000\r\n\r\n" +
                                             body);
        });
        const QString target = ScratchPath("short/package.duv");
        const ProcessResult fetched = RunProcess({"range-fetch", server.Url("/package.zip"), target});
        EXPECT_EQ(fetched.exitCode, 1) << fetched.output.toStdString();
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST(RangeFetch, AsksAPlainRequestAgainFromTheStartAndFailsAFileItCannotWrite)
{
    // Without ranges: the first reply breaks off halfway, the second is whole.
    const Bytes contents = RandomBytes(30'000);
    const QByteArray body(reinterpret_cast<const char*>(contents.data()), qsizetype(contents.size()));
    std::atomic<int> replies = 0;
    const ScriptedServer server([&](int client, const QByteArray&) {
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 30000\r\n\r\n";
        // Only the first request is broken off. The count carries on, so the later fetch to the
        // blocked path gets a whole reply and is left to fail at writing.
        if (replies++ == 0) {
            ScriptedServer::Send(client, head + body.left(15'000));
            ::usleep(200'000);
            ScriptedServer::Reset(client);
            return;
        }
        ScriptedServer::Send(client, head + body);
    });
    const QString target = ScratchPath("plain/package.duv");
    const ProcessResult fetched = RunProcess({"range-fetch", server.Url("/package.zip"), target});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.output.toStdString();
    EXPECT_THAT(FileContents(target), ElementsAreArray(contents));

    const QString blocked = ScratchFile("blocker", {}) + "/package.duv";
    const ProcessResult unwritten = RunProcess({"range-fetch", server.Url("/package.zip"), blocked});
    EXPECT_EQ(unwritten.exitCode, 1);
    // A bad reply ends in exit code 1 as well, so the printed result is what tells a failed write
    // apart.
    EXPECT_TRUE(unwritten.output.contains("result 253")) << unwritten.output.toStdString();
}

TEST(RangeFetch, CountsThePercentagesOfALargeFileInOrder)
{
    // Past 42,949,673 bytes the received count times 100 no longer fits 32 bits.
    const ScriptedServer server(FileAnswer(QByteArray(45'000'000, 'z')));
    const ProcessResult fetched = RunProcess({"range-fetch", server.Url("/large.zip"), ScratchPath("large.duv")});
    EXPECT_EQ(fetched.exitCode, 0);
    // Starts below 0 so that a first 0% passes, and so that output without any percentage fails
    // the last check.
    int last = -1;
    for (const QByteArray& line : fetched.output.split('\n')) {
        if (!line.endsWith('%'))
            continue;
        const int percent = line.chopped(1).toInt();
        // In 32 unsigned bits 45,000,000 * 100 would wrap to 205,032,704 and give 4 % at the end,
        // which shows here as a step back.
        EXPECT_GE(percent, last) << "after " << last;
        EXPECT_LE(percent, 100);
        last = percent;
    }
    EXPECT_EQ(last, 100);
}

TEST(RangeFetch, TellsTheNinePartsPercentagesInOrder)
{
    // Nine threads read at once; what they tell together never goes back.
    const Bytes contents = RandomBytes(30'000'000);
    ScratchFile("www/qdepot/mask/file/d/e/f/large.zip", contents);
    const WebServer server(ScratchPath("www"));
    const QString url = QString("http://127.0.0.1:%1/qdepot/mask/file/d/e/f/large.zip").arg(server.Port());
    // Thread timing can differ between runs, so one good run proves little. Each has its own
    // target, because a file that is already complete would not be fetched again.
    for (int run = 0; run < 3; ++run) {
        const QString target = ScratchPath(QString("ordered/%1.duv").arg(run));
        const ProcessResult fetched = RunProcess({"range-fetch", url, target});
        ASSERT_EQ(fetched.exitCode, 0) << fetched.errors.toStdString();
        ASSERT_EQ(fetched.output.count("Range: "), 9);
        int last = -1;
        for (const QByteArray& line : fetched.output.split('\n')) {
            if (!line.endsWith('%'))
                continue;
            const int percent = line.chopped(1).toInt();
            ASSERT_GE(percent, last) << "run " << run;
            last = percent;
        }
        EXPECT_EQ(last, 100);
    }
}
