/*
 * Runs the web server inside the test program and talks to it through curl and raw sockets, to pin
 * down whom it answers, what it refuses and how it copes with slow or greedy clients. The server
 * works on other threads but hands calls to the player over to the test's thread, so long waits go
 * through helpers that keep this thread serving. Each refusal is checked twice where it matters:
 * by the status line and by what the fake player recorded. Settings are changed before Start,
 * which is when the server takes them up.
 */
#include "WebTestSupport.h"

#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "webserver/WebOrigin.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <atomic>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

// Atomic because the server looks interfaces up on its own threads while the test resets and reads
// the count.
std::atomic<int> interfaceLookups = 0;

} // namespace

/// Counts the lookups of the machine's interfaces, which this program's copy stands in for.
extern "C" int getifaddrs(ifaddrs** interfaces)
{
    ++interfaceLookups;
    // RTLD_NEXT finds the C library's function behind this one; calling getifaddrs by name would
    // recurse without end. The static is set once, even when several threads arrive together.
    static const auto next = reinterpret_cast<int (*)(ifaddrs**)>(dlsym(RTLD_NEXT, "getifaddrs"));
    return next(interfaces);
}

namespace {

// Adds plain sockets to the shared server fixture. A descriptor from Connect belongs to the test,
// which must close it; Header sends a whole request and keeps just the status line of the reply.
class WebGuard : public testing::Test, public WebServerTest {
protected:
    /// A connection to `address` on the server's port, or -1 with errno set.
    int Connect(const char* address = "127.0.0.1") const
    {
        // Close-on-exec keeps curl and scripts started meanwhile from inheriting the socket. An
        // inherited copy would hold the connection open after the test closes its own.
        const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, address, &to.sin_addr);
        to.sin_port = htons(uint16_t(port));
        if (::connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            // Closing may overwrite errno, and callers compare it after a -1.
            const int error = errno;
            close(connection);
            errno = error;
            return -1;
        }
        return connection;
    }
    // The reply is cut at its first carriage return, so no reply at all gives an empty array and
    // fails any comparison with a status line.
    QByteArray Header(const QByteArray& request) { return Raw(request).split('\r').value(0); }
};

QByteArray ThisHostName()
{
    // The last byte stays zero, since gethostname need not terminate a name it had to cut.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return QByteArray(name).toLower();
}

/// Resident memory of this process.
int64_t ResidentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The second number in statm counts resident pages, so it is multiplied by the page size.
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

TEST(WebOrigin, KnowsTheServersOwnNamesAndPages)
{
    // The names are gathered once and handed to each check, which is how the server can get by
    // with one lookup for a request.
    const std::vector<QByteArray> names = OwnHostNames();
    const QByteArray host = ThisHostName();
    // Case does not count, the port may be left out, and IPv6 stands in brackets.
    for (const QByteArray& own : {QByteArray("127.0.0.1"), QByteArray("127.0.0.1:8080"), QByteArray("LocalHost:8080"),
                                  QByteArray("[::1]"), QByteArray("[::1]:8080"), host, host + ".local:8080"})
        EXPECT_TRUE(IsOwnHost(own, 8080, names)) << own.constData();
    // A wrong port is foreign even on a loopback address, and so is a name that merely begins with
    // localhost, a second port or an empty host.
    for (const char* foreign : {"evil.example", "evil.example:8080", "127.0.0.1:80", "localhost.evil.example",
                                "127.0.0.1:8080:8080", "", ":8080", "[::1]:80"})
        EXPECT_FALSE(IsOwnHost(foreign, 8080, names)) << foreign;

    for (const char* own : {"http://127.0.0.1:8080", "http://localhost:8080/controls.html?x=1", "http://[::1]:8080/"})
        EXPECT_TRUE(IsOwnPage(own, 8080, names)) << own;
    // A page must match in scheme, host and port. An address without a port means port 80, not
    // 8080, and one with a user name or with more text after the port is refused as well.
    for (const char* foreign :
         {"http://evil.example:8080", "http://127.0.0.1/", "https://127.0.0.1:8080", "null", "/controls.html",
          "http://user@127.0.0.1:8080/", "file:///home/a/page.html", "http://127.0.0.1:8080.evil.example/"})
        EXPECT_FALSE(IsOwnPage(foreign, 8080, names)) << foreign;
}

TEST_F(WebGuard, ListensOnLoopbackAloneAndAnswersOnlyUnderItsOwnNames)
{
    Start();
    // Another loopback address stands for any other address of the machine: nobody listens there.
    EXPECT_EQ(Connect("127.0.0.2"), -1);
    // This relies on Connect restoring errno. Refused means that no socket listens there, which is
    // stricter than a server that accepts and then hangs up.
    EXPECT_EQ(errno, ECONNREFUSED);

    const QByteArray portText = QByteArray::number(port);
    for (const QByteArray& own : {"127.0.0.1:" + portText, "localhost:" + portText, QByteArray("localhost"),
                                  "[::1]:" + portText, ThisHostName() + ":" + portText, ThisHostName() + ".local"})
        EXPECT_EQ(Header("GET /status.html HTTP/1.0\r\nHost: " + own + "\r\n\r\n"), "HTTP/1.0 200 OK") << own.data();
    // A page of a rebinding name asks as itself.
    for (const QByteArray& foreign : {"attacker.example:" + portText, "127.0.0.1:1" + portText})
        EXPECT_EQ(Header("GET /command.html?wm_command=816 HTTP/1.0\r\nHost: " + foreign + "\r\n\r\n"),
                  "HTTP/1.0 403 Forbidden")
            << foreign.data();
    EXPECT_EQ(Header("GET /status.html HTTP/1.0\r\n\r\n"), "HTTP/1.0 200 OK") << "a client that names no host";
    // The refused requests carried a command, so an empty list shows that the refusal came before
    // the player was called.
    EXPECT_TRUE(player.commands.empty());
}

TEST_F(WebGuard, RefusesCommandsAndOpensThatAnotherSitesPageSends)
{
    const QString song = ScratchFile("song.mp3", AsBytes(std::string_view("ID3")));
    Start();
    const QByteArray own = Url("/controls.html").toUtf8();
    const QByteArray commandRequest = "GET /command.html?wm_command=887 HTTP/1.0\r\n";
    const QByteArray openRequest = "GET /browser.html?path=" + song.toUtf8() + " HTTP/1.0\r\n";
    // A foreign or "null" Origin decides against the request even beside an own Referer.
    // "same-site" is refused too, because another port of the same machine counts as the same
    // site. "none" is what a browser sends for an address the user typed, and no header at all is
    // what plain clients such as curl send.
    const struct {
        QByteArray header;
        bool taken;
    } cases[] = {
        {"Origin: http://evil.example\r\n", false},
        {"Referer: http://evil.example/page.html\r\n", false},
        {"Origin: null\r\n", false},
        {"Origin: http://evil.example\r\nReferer: " + own + "\r\n", false},
        {"Sec-Fetch-Site: cross-site\r\n", false},
        {"Sec-Fetch-Site: same-site\r\nReferer: " + own + "\r\n", false},
        {"Sec-Fetch-Site: same-origin\r\nReferer: " + own + "\r\n", true},
        {"Sec-Fetch-Site: none\r\n", true},
        {"Origin: " + Url("").toUtf8() + "\r\n", true},
        {"Referer: " + own + "\r\n", true},
        {"", true},
    };
    for (const auto& c : cases) {
        // Both lists are emptied for each case, so the expected counts are exactly 1 or 0.
        player.commands.clear();
        player.opened.clear();
        const QByteArray command = Header(commandRequest + c.header + "\r\n");
        const QByteArray open = Header(openRequest + c.header + "\r\n");
        EXPECT_EQ(player.commands.size(), c.taken ? 1u : 0u) << c.header.constData();
        EXPECT_EQ(player.opened.size(), c.taken ? 1u : 0u) << c.header.constData();
        if (!c.taken) {
            EXPECT_EQ(command, "HTTP/1.0 403 Forbidden");
            EXPECT_EQ(open, "HTTP/1.0 403 Forbidden");
        }
    }
    // Pages that only show are served whoever asks, and a foreign page that lists a folder opens nothing.
    EXPECT_EQ(Header("GET /browser.html HTTP/1.0\r\nReferer: http://evil.example/\r\n\r\n"), "HTTP/1.0 200 OK");

    // The server's own names are looked up once for a request, whatever it asks them for.
    player.commands.clear();
    // Reset right before the request, or the lookups of the cases above would be counted. The
    // request carries both Host and Referer, so the names are needed twice but may be looked up
    // once.
    interfaceLookups = 0;
    EXPECT_EQ(
        Header(commandRequest + "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\nReferer: " + own + "\r\n\r\n"),
        "HTTP/1.0 302 Found");
    EXPECT_EQ(player.commands.size(), 1u);
    EXPECT_EQ(interfaceLookups, 1);
}

TEST_F(WebGuard, RedirectsWithinTheServerSetsOnlyItsOwnCookiesAndKeepsDotFilesPrivate)
{
    const QString root = ScratchPath("guarded");
    QDir().mkpath(root + "/.git");
    QDir().mkpath(root + "/docs");
    ScratchFile("guarded/.htpasswd", AsBytes(std::string_view("secret")));
    ScratchFile("guarded/.git/config", AsBytes(std::string_view("secret")));
    ScratchFile("guarded/docs/.env", AsBytes(std::string_view("secret")));
    ScratchFile("guarded/docs/page.txt", AsBytes(std::string_view("public")));
    // A harmless name that links to a dot file: the check has to look at the file the link leads
    // to.
    QFile::link(root + "/.htpasswd", root + "/docs/visible.txt");
    // Set before Start, so no PublishSettings is needed; a change while the server runs has to be
    // published.
    CurrentSettings().WebRoot = root;
    Start();

    // "%2e" is an escaped dot, so names must be judged after unescaping.
    for (const QString target : {"/.htpasswd", "/.git/config", "/docs/.env", "/docs/%2eenv", "/docs/visible.txt"})
        EXPECT_THAT(Get(target).toStdString(), Not(HasSubstr("secret"))) << target.toStdString();
    // This file lies beside .env, which shows that the folder itself is served and the refusals
    // above do not stem from a wrong root.
    EXPECT_EQ(Curl({Url("/docs/page.txt")}), "public");

    // Targets within the server may be relative and may hold a colon after the first slash.
    // Browsers take "//" and "/\" (here as %5c) for the start of another host, so both are refused
    // like a full address.
    const struct {
        const char* target;
        const char* status;
    } redirects[] = {
        {"/controls.html", "HTTP/1.0 302 Found"},
        {"controls.html?x=1", "HTTP/1.0 302 Found"},
        {"/a:b", "HTTP/1.0 302 Found"},
        {"http://elsewhere.example/", "HTTP/1.0 400 Bad Request"},
        {"//elsewhere.example/", "HTTP/1.0 400 Bad Request"},
        {"/%5celsewhere.example/", "HTTP/1.0 400 Bad Request"},
        {"javascript:alert(1)", "HTTP/1.0 400 Bad Request"},
    };
    for (const auto& r : redirects)
        EXPECT_EQ(Header(QByteArray("GET /index.html?redir=") + r.target + " HTTP/1.0\r\n\r\n"), r.status) << r.target;

    // A length that does not read, or two of them, leave the body's end in doubt.
    for (const char* lengths :
         {"Content-Length: x\r\n", "Content-Length: +3\r\n", "Content-Length: 3 \r\nContent-Length: 3\r\n",
          "Content-Length: 3\r\nContent-Length: 30\r\n", "Content-Length: 99999999999999999999\r\n"})
        EXPECT_EQ(Header("POST /command.html HTTP/1.0\r\n" + QByteArray(lengths) + "\r\nwm_command=887"),
                  "HTTP/1.0 400 Bad Request")
            << lengths;
    // The rule holds for GET as well, though nothing reads a body there.
    EXPECT_EQ(Header("GET /status.html HTTP/1.0\r\nContent-Length: nope\r\n\r\n"), "HTTP/1.0 400 Bad Request");
    EXPECT_TRUE(player.commands.empty());
    // The same body with its true length of 14 is taken, so the refusals above were about the
    // length alone.
    EXPECT_EQ(Header("POST /command.html HTTP/1.0\r\nContent-Length: 14\r\n\r\nwm_command=887"), "HTTP/1.0 200 OK");
    EXPECT_THAT(player.commands, testing::ElementsAre(887));
}

TEST_F(WebGuard, AnswersANormalRequestWhile200ConnectionsHangHalfOpen)
{
    Start();
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) {
        const int connection = Connect();
        ASSERT_GE(connection, 0) << i;
        // Half of them begin a request and never end it.
        if (i % 2) {
            // 27 bytes of request line and 8 of an unfinished header make 35. MSG_NOSIGNAL turns a
            // closed peer into an error instead of a signal that would end the test program.
            EXPECT_EQ(send(connection, "GET /status.html HTTP/1.0\r\nX-Slow: ", 35, MSG_NOSIGNAL), 35);
        }
        held.push_back(connection);
    }
    for (int round = 0; round < 3; ++round) {
        const QByteArray reply = Curl({"--include", "--max-time", "10", Url("/status.html")});
        EXPECT_THAT(reply.toStdString(), StartsWith("HTTP/1.0 200 OK\r\n")) << round;
    }
    for (const int connection : held)
        close(connection);
}

TEST_F(WebGuard, RefusesAForeignPeerBeforeItCostsAWaitingClientItsPlace)
{
    // Nobody's time runs out while the test lasts.
    Start(std::chrono::minutes(10));
    std::vector<int> held;
    // Fills the server exactly to its bound, so the next accepted client must push one out.
    for (size_t i = 0; i < CWebServer::kMaxConnections; ++i) {
        held.push_back(Connect());
        ASSERT_GE(held.back(), 0) << i;
    }
    // Readable with nothing to receive is how an orderly close shows. Data gives 1 from recv and a
    // reset gives -1, and neither counts as hung up. A wait of 0 looks at the present state only.
    const auto hungUp = [](int connection, int waitMs) {
        pollfd readable = {connection, POLLIN, 0};
        char byte = 0;
        return poll(&readable, 1, waitMs) == 1 && recv(connection, &byte, 1, 0) == 0;
    };

    // Another loopback address reaches the listener on 127.0.0.1, and stands for a foreign peer.
    const int foreign = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(uint16_t(port));
    // Binding before connecting sets the sender's address; port 0 lets the system choose one.
    ASSERT_EQ(bind(foreign, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    ASSERT_EQ(::connect(foreign, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // The system completes the connection before the server sees it, so connect succeeds even for
    // a refused peer, and the refusal shows as a hang-up. Waiting for it first also means the
    // server has dealt with the peer when the held connections are looked at without waiting.
    EXPECT_TRUE(hungUp(foreign, 30'000));
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_FALSE(hungUp(held[i], 0)) << i << " lost its place";

    // A client of its own beyond the bound does take the place of the one that waited longest.
    const int more = Connect();
    EXPECT_TRUE(hungUp(held.front(), 30'000));
    for (const int connection : held)
        close(connection);
    close(foreign);
    close(more);
}

TEST_F(WebGuard, RunsScriptsBesideThePagesAndSendsLargeFilesInPieces)
{
    const QString root = ScratchPath("served");
    QDir().mkpath(root);
    ScratchFile("served/slow.sh", AsBytes(std::string_view("sleep 20\nprintf 'Content-Type: text/plain\\n\\nlate'\n")));
    ScratchFile("served/quick.sh", AsBytes(std::string_view("printf 'Content-Type: text/plain\\n\\nquick'\n")));
    constexpr qint64 kFileBytes = 60 * 1024 * 1024;
    QFile large(root + "/large.bin");
    // Resizing sets the length without writing 60 MB of content.
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(kFileBytes));
    large.close();
    CurrentSettings().WebRoot = root;
    // Maps a file extension to the program that runs such scripts.
    CurrentSettings().WebServerCGI = ".sh=/bin/sh";
    Start();

    // A script that takes its time holds up neither the pages nor another script.
    auto slow = std::async(std::launch::async, [this] {
        return RunProcess({"curl", "--silent", "--max-time", "40", Url("/slow.sh")}).output;
    });
    // Gives the slow script time to start, or the next requests might be answered before it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THAT(Curl({"--include", "--max-time", "10", Url("/status.html")}).toStdString(),
                StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_EQ(Curl({"--max-time", "10", Url("/quick.sh")}), "quick");

    // A client that resets its connection while its script runs leaves the server idle meanwhile.
    const int dropped = Connect();
    ASSERT_GE(dropped, 0);
    const QByteArray again = "GET /slow.sh HTTP/1.0\r\n\r\n";
    EXPECT_EQ(send(dropped, again.constData(), size_t(again.size()), MSG_NOSIGNAL), again.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    const linger reset{1, 0};
    setsockopt(dropped, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(dropped);
    // Sums user and system time over all threads of this process, leaving out curl and the
    // scripts, which are processes of their own.
    const auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuBefore = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A server thread that spun on the dead connection would use about 2 seconds of processor time
    // in this pause.
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.5);

    // Readers that take a little of a large file and no more make the server hold a piece of it each, not all of it.
    const int64_t before = ResidentBytes();
    std::vector<int> readers;
    for (int i = 0; i < 30; ++i) {
        const int connection = Connect();
        ASSERT_GE(connection, 0);
        // A small receive buffer lets the system take little of the file, so the rest has to stay
        // with the server or on disk.
        const int small = 4096;
        setsockopt(connection, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const QByteArray request = "GET /large.bin HTTP/1.0\r\n\r\n";
        EXPECT_EQ(send(connection, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        readers.push_back(connection);
    }
    for (const int connection : readers) {
        pollfd readable = {connection, POLLIN, 0};
        // poll blocks, so it runs on another thread while Pump waits for it. Once every reader has
        // its first bytes, all 30 replies are under way and memory can be measured.
        auto wait = std::async(std::launch::async, [&] { return poll(&readable, 1, 10000); });
        EXPECT_EQ(Pump(wait), 1);
        char start[64];
        EXPECT_GT(recv(connection, start, sizeof start, 0), 0);
    }
    const int64_t grown = ResidentBytes() - before;
    // Holding the whole file for each reader would take 30 * 60 = 1800 MB; the bound of 200 MB
    // leaves under 7 MB for each.
    EXPECT_LT(grown, int64_t(200) << 20) << grown;
    for (const int connection : readers)
        close(connection);

    // One that reads it all gets it all.
    const QString copy = ScratchPath("copy.bin");
    Curl({"--output", copy, Url("/large.bin")});
    EXPECT_EQ(QFileInfo(copy).size(), kFileBytes);

    EXPECT_EQ(Pump(slow), "late");
}
