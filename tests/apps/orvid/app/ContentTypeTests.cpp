/*
 * Checks how GetContentType() finds the media type of an address or local file and, for playlists,
 * the entries inside. ScriptedServer runs on its own thread and hands out prepared bytes by
 * request target, so a test first scripts the answers, then probes, then looks at the type, the
 * entries, the elapsed time or the logged requests. Time, redirect and size limits are passed in
 * per call and kept small, so that a probe that ignores them shows up. Proxy tests change
 * environment variables of the whole process. Local lists, pipes and terminals are probed without
 * a server.
 */
#include "apps/orvid/app/ContentType.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

/// A loopback server that answers each request with the bytes scripted for its target, and keeps the requests.
class ScriptedServer {
public:
    // The order counts: the port is known only after bind, and the thread starts last because
    // Serve() uses the listening socket at once.
    ScriptedServer()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one. getsockname() then tells
        // which, and test runs side by side do not collide.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t size = sizeof(address);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        listen(m_listener, 16);
        m_thread = std::jthread([this](const std::stop_token& stop) { Serve(stop); });
    }
    // shutdown() wakes a thread blocked in accept(), which then fails and ends Serve(). The stop
    // request ends a trickling answer, which is not waiting in accept(). The join follows when
    // m_thread is destroyed.
    ~ScriptedServer()
    {
        m_thread.request_stop();
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
    }

    // The target is filled in last, so a percent sequence inside it, such as %0d, is not mistaken
    // for a place marker.
    QString Url(const QString& target) const { return QString("http://127.0.0.1:%1%2").arg(m_port).arg(target); }
    int Port() const { return m_port; }
    void Script(const QByteArray& target, const QByteArray& answer)
    {
        // The server thread is already running and reads the same map, hence the lock. Scripting a
        // target again replaces its answer.
        const std::lock_guard lock(m_mutex);
        m_answers[target] = answer;
    }
    QList<QByteArray> Requests()
    {
        const std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the caller can read it while the server goes on
        // adding.
        return m_requests;
    }

private:
    // Serves one connection at a time: a silent or trickling answer holds up the next client until
    // it ends.
    void Serve(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            QByteArray request;
            char buffer[4096];
            // A request may arrive in pieces; the blank line marks the end of its headers. If the
            // client hangs up earlier, the part received is still logged and answered.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = read(connection, buffer, sizeof(buffer));
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            QByteArray answer;
            {
                const std::lock_guard lock(m_mutex);
                // Logged before the answer goes out, so a request is already in the list when the
                // probe that made it returns.
                m_requests.append(request);
                // The second word of the request line: "GET /wmv HTTP/1.0" gives "/wmv". A request
                // without a second word gives an empty target and so the 404 answer.
                const QByteArray target = request.split(' ').value(1);
                answer = m_answers.contains(target) ? m_answers[target] : "HTTP/1.0 404 Not Found\r\n\r\n";
            }
            if (answer == "silent") {
                // Holds the connection open for 1.5 s without sending a byte, longer than the one
                // second the silent test allows for its probe.
                usleep(1'500'000);
            } else if (answer.startsWith("trickle:")) {
                // A byte every 50 ms: each wait is short, the whole answer never ends.
                for (qsizetype i = 8; !stop.stop_requested(); i = i + 1 < answer.size() ? i + 1 : 8) {
                    // A client that gave up makes send() fail here; without MSG_NOSIGNAL the
                    // signal raised for it would end the whole test program.
                    if (send(connection, answer.constData() + i, 1, MSG_NOSIGNAL) != 1)
                        break;
                    usleep(50'000);
                }
            } else {
                // write() may accept only a part of a long answer, so the loop goes on from the
                // bytes already sent.
                for (qsizetype done = 0; done < answer.size();) {
                    const ssize_t sent = write(connection, answer.constData() + done, size_t(answer.size() - done));
                    if (sent <= 0)
                        break;
                    done += sent;
                }
            }
            // The scripted answers carry no length, so closing the connection is what tells the
            // client that the body is complete.
            close(connection);
        }
    }

    int m_listener;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<QByteArray, QByteArray> m_answers;
    QList<QByteArray> m_requests;
    // Declared last and so destroyed first: its join ends the thread while the mutex, the answers
    // and the request list still exist.
    std::jthread m_thread;
};

// Each header passed in must bring its own line end; the one added after them forms the blank line
// before the body. Empty headers therefore still give a well-formed answer.
QByteArray Answer(const QByteArray& headers, const QByteArray& body)
{
    return "HTTP/1.0 200 OK\r\n" + headers + "\r\n" + body;
}

} // namespace

TEST(ContentType, SchemesThatNeedNoServer)
{
    // The scheme alone decides and its case does not matter. For rtsp and ftp the result stays
    // empty even though the names end in .rm and .m3u.
    EXPECT_EQ(GetContentType("PNM://host/a"), "audio/x-pn-realaudio");
    EXPECT_EQ(GetContentType("mms://host/a"), "video/x-ms-asf");
    EXPECT_EQ(GetContentType("rtsp://host/a.rm"), "");
    EXPECT_EQ(GetContentType("ftp://host/a.m3u"), "");
    EXPECT_EQ(GetContentType(""), "");
}

TEST(ContentType, AsksTheServer)
{
    ScriptedServer server;
    // The body's first bytes outrank the declared type, here text/plain and, for the next target,
    // video/mp4.
    server.Script("/wmv", Answer("Content-Type: text/plain\r\n", QByteArray::fromHex("3026b2758e66cf11a6d9")));
    server.Script("/flash", Answer("Content-Type: video/mp4\r\n", "FWS\x09rest"));
    // The length is given because the text starts with zero bytes and would otherwise be taken as
    // empty: 4 + 4 + 2 = 10 bytes.
    server.Script("/mov", Answer("", QByteArray("\0\0\0\x20moov\0\0", 10)));
    // The header name is in capitals and the address is only a path, so this covers names matched
    // without regard to case and paths resolved against the server.
    server.Script("/moved", "HTTP/1.0 302 Found\r\nLOCATION: /flash\r\n\r\n");
    // A redirect must not lead from the network to a local file; the probe ends without a type.
    server.Script("/to-file", "HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n");
    // Whether the dots are resolved to /to-file or sent as they are and met with a 404, no type
    // may come out.
    server.Script("/to-path", "HTTP/1.0 302 Found\r\nLocation: /etc/../to-file\r\n\r\n");
    server.Script("/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
    server.Script("/typed", Answer("Content-Type: audio/mpeg\r\nContent-Type: video/x-flv\r\n", "FLV\x01 more bytes"));
    server.Script("/silent", "silent");

    EXPECT_EQ(GetContentType(server.Url("/wmv")), "video/x-ms-wmv");
    EXPECT_EQ(GetContentType(server.Url("/flash")), "application/x-shockwave-flash");
    EXPECT_EQ(GetContentType(server.Url("/mov")), "video/quicktime");
    EXPECT_EQ(GetContentType(server.Url("/moved")), "application/x-shockwave-flash");
    EXPECT_EQ(GetContentType(server.Url("/typed")), "video/x-flv");
    EXPECT_EQ(GetContentType(server.Url("/to-file")), "");
    EXPECT_EQ(GetContentType(server.Url("/to-path")), "");

    const int before = int(server.Requests().size());
    EXPECT_EQ(GetContentType(server.Url("/loop"), nullptr, {.redirects = 3}), "");
    // The first request plus the three redirects allowed make four; the fourth answer is again a
    // redirect and is not followed.
    EXPECT_EQ(server.Requests().size() - before, 4);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetContentType(server.Url("/silent"), nullptr, {.wait = std::chrono::milliseconds(200)}), "");
    // The server stays silent for 1.5 s, so finishing within one second shows that the 200 ms
    // limit ended the wait and not the server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(GetContentType("http://127.0.0.1:1/x", nullptr, {.wait = std::chrono::milliseconds(500)}), "");
}

TEST(ContentType, RequestsCannotBeBent)
{
    ScriptedServer server;
    // Blanks become %20, while the escaped line break stays escaped and only turns to capitals.
    // Decoding it would end the request line and make X-Evil a header of its own.
    GetContentType(server.Url("/a b/c%0d%0aX-Evil: 1?q=1 2"));
    const QByteArray request = server.Requests().value(0);
    const QByteArray expected =
        "GET /a%20b/c%0D%0AX-Evil:%201?q=1%202 HTTP/1.0\r\nUser-Agent: Melodra\r\nHost: 127.0.0.1:" +
        QByteArray::number(server.Port()) + "\r\nAccept: */*\r\n\r\n";
    // Comparing the whole request also catches an added, missing or reordered header.
    EXPECT_EQ(request, expected);

    // Through a proxy, the target names the server with its port.
    ScriptedServer proxy;
    // The variable holds for the whole process, so it is removed right after the one probe that
    // needs it. The proxy has no script and answers 404, which is enough because only the request
    // is looked at.
    qputenv("http_proxy", QString("http://127.0.0.1:%1/").arg(proxy.Port()).toLatin1());
    GetContentType("http://media.example:8080/song.pls");
    qunsetenv("http_proxy");
    EXPECT_TRUE(proxy.Requests().value(0).startsWith("GET http://media.example:8080/song.pls HTTP/1.0\r\n"));
    EXPECT_TRUE(proxy.Requests().value(0).contains("\r\nHost: media.example:8080\r\n"));
}

TEST(ContentType, ReadsTheProxySetting)
{
    // A setting is either one server for everything or a list by protocol, parted by semicolons,
    // where only the http entry counts and blanks are allowed. A list without http gives no host,
    // and a server without a port gives 0.
    const struct {
        QString text;
        QString host;
        int port;
    } cases[] = {
        {"http=proxy.lan:3128", "proxy.lan", 3128},
        {"ftp=f:21; http = web:8080 ;https=s:1", "web", 8080},
        {"ftp=f:21", "", 0},
        {"cache:81", "cache", 81},
        {"http://user-proxy:8000/", "user-proxy", 8000},
        {"plain", "plain", 0},
    };
    for (const auto& [text, host, port] : cases) {
        const ProxyTarget proxy = ParseProxyServer(text);
        EXPECT_EQ(proxy.host, host) << qPrintable(text);
        EXPECT_EQ(proxy.port, port) << qPrintable(text);
    }
    qputenv("http_proxy", "p:1");
    // One entry is a whole host name, the other starts with a dot and covers the names ending in
    // it, so box.lan goes direct and example.com through the proxy.
    qputenv("no_proxy", "localhost,.lan");
    EXPECT_FALSE(UserProxyFor("localhost"));
    EXPECT_FALSE(UserProxyFor("box.lan"));
    EXPECT_EQ(UserProxyFor("example.com")->host, "p");
    qunsetenv("http_proxy");
    EXPECT_FALSE(UserProxyFor("example.com"));
}

TEST(ContentType, FindsTheEntriesOfRemoteLists)
{
    ScriptedServer server;
    // The 400 entries come to about 15 KB, so neither the first nor the last entry may get lost in
    // a body of that length.
    QByteArray longList = "#EXTM3U\n";
    for (int i = 0; i < 400; ++i)
        longList += "#EXTINF:10,Song " + QByteArray::number(i) + "\nmusic/song" + QByteArray::number(i) + ".mp3\n";
    server.Script("/list.m3u", Answer("Content-Type: audio/x-mpegurl; charset=utf-8\r\n", longList));
    // The keys differ in case, and the second has blanks around the equals sign and quotes around
    // its value; both have to be read.
    server.Script("/list.pls", Answer("Content-Type: audio/x-scpls\r\n",
                                      "[playlist]\nFile1=http://a/1.mp3\nfile2 = \"rel/2.mp3\"\n"));
    // The second entry names the list itself, with other letter case.
    server.Script("/self.asx", Answer("Content-Type: video/x-ms-asf\r\n", "<ref href=\"http://a/1.wmv\"/><ref href=\"" +
                                                                              server.Url("/SELF.asx").toLatin1() +
                                                                              "\"/><ref href=\"http://a/3.wmv\">"));
    // The redirect names a file beside the moved one. Entries are resolved against the address
    // finally reached.
    server.Script("/moved.pls", "HTTP/1.0 301 Moved\r\nlocation: list.pls\r\n\r\n");

    QStringList entries;
    EXPECT_EQ(GetContentType(server.Url("/list.m3u"), &entries), "audio/x-mpegurl; charset=utf-8");
    ASSERT_EQ(entries.size(), 400);
    EXPECT_EQ(entries.front(), server.Url("/music/song0.mp3"));
    EXPECT_EQ(entries.back(), server.Url("/music/song399.mp3"));

    // A list cut at the limit loses its last, perhaps half, entry.
    entries.clear();
    // The heading takes 8 bytes and an entry of one digit 34, so two end at byte 76. The third
    // title line ends at 94, and of its address only the 6 bytes "music/" fit, which must not
    // become an entry.
    GetContentType(server.Url("/list.m3u"), &entries, {.playlistBytes = 100});
    EXPECT_EQ(entries, (QStringList{server.Url("/music/song0.mp3"), server.Url("/music/song1.mp3")}));

    // Found entries are appended to those the caller already has.
    entries = QStringList{"kept"};
    EXPECT_EQ(GetContentType(server.Url("/moved.pls"), &entries), "audio/x-scpls");
    EXPECT_EQ(entries, (QStringList{"kept", "http://a/1.mp3", server.Url("/rel/2.mp3")}));

    entries = QStringList{"earlier"};
    EXPECT_EQ(GetContentType(server.Url("/self.asx"), &entries), "video/x-ms-asf");
    // A list that refers to itself gives up everything, its other entries and even those the
    // caller had before.
    EXPECT_TRUE(entries.isEmpty());
}

TEST(ContentType, ATricklingServerIsCutOffInTime)
{
    ScriptedServer server;
    // Repeated without a pause, this text never contains the blank line that would end the
    // headers; in the next script it is the body that never ends.
    server.Script("/header.m3u", "trickle:HTTP/1.0 200 OK\r\nX-Padding: aaaaaaaaaaaaaaaa");
    server.Script("/body.m3u", "trickle:HTTP/1.0 200 OK\r\nContent-Type: audio/x-mpegurl\r\n\r\nhttp://a/1.mp3\n");
    // The time limit has to cover the probe as a whole and not start afresh after a redirect.
    server.Script("/moved.m3u", "HTTP/1.0 302 Found\r\nLocation: /body.m3u\r\n\r\n");
    for (const char* target : {"/header.m3u", "/body.m3u", "/moved.m3u"}) {
        SCOPED_TRACE(target);
        QStringList entries;
        const auto start = std::chrono::steady_clock::now();
        // A byte arrives every 50 ms, so the 5 s limit on a single wait never strikes; only the
        // 600 ms limit on the total can end these probes.
        GetContentType(server.Url(target), &entries,
                       {.wait = std::chrono::seconds(5), .total = std::chrono::milliseconds(600)});
        // Far below what the trickle would take (a 64 KiB header at 20 bytes a second), whatever the machine's load.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }

    // A budget shared with earlier probes that is spent asks no server for long.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetContentType(server.Url("/body.m3u"), nullptr, {.deadline = start}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ContentType, RemoteListsNameOnlyNetworkAddresses)
{
    ScriptedServer server;
    // The file and v4l2 addresses are dropped whatever their case. A bare path such as
    // /abs/song.mp3 means a path on the server and not on this machine.
    server.Script("/mixed.m3u", Answer("Content-Type: audio/x-mpegurl\r\n",
                                       "file:///etc/passwd\n/abs/song.mp3\nrtsp://b/2\nFILE:/x\nv4l2:///dev/video0\n"
                                       "https://c/3.mp3\nrel.mp3\n"));
    server.Script("/mixed.asx", Answer("Content-Type: video/x-ms-asf\r\n",
                                       "<ref href=\"file:///home/a.wmv\"/><ref href=\"mms://d/4\"/>"));
    QStringList entries;
    GetContentType(server.Url("/mixed.m3u"), &entries);
    EXPECT_EQ(entries,
              (QStringList{server.Url("/abs/song.mp3"), "rtsp://b/2", "https://c/3.mp3", server.Url("/rel.mp3")}));
    entries.clear();
    GetContentType(server.Url("/mixed.asx"), &entries);
    EXPECT_EQ(entries, QStringList{"mms://d/4"});
}

TEST(ContentType, FindsTheEntriesOfLocalLists)
{
    // The list lies in a folder path of its own, with a name outside ASCII and a blank in it. Only
    // the relative entry gets the folder put in front; the Unix path and the drive path stay as
    // written.
    const QString pls = ScratchFile("lists/歌单 one.pls", AsBytes(std::string_view("[playlist]\r\nFile1=song.mp3\r\n"
                                                                                   "File2=\"/music/b c.mp3\"\r\n"
                                                                                   "File3=C:\\music\\d.mp3\r\n")));
    const QString folder = QFileInfo(pls).absolutePath();
    QStringList entries;
    EXPECT_EQ(GetContentType(pls, &entries), "audio/x-scpls");
    EXPECT_EQ(entries, (QStringList{folder + "/song.mp3", "/music/b c.mp3", "C:\\music\\d.mp3"}));

    // Covers a capital extension, a backslash turned into a slash, and comments and empty lines
    // skipped. The last entry names the list itself and is left out while the others stay, unlike
    // the remote list above.
    const QString m3u = ScratchFile("lists/a.M3U", AsBytes(std::string_view("#EXTM3U\n#EXTINF:5,Title\nsub\\x.mp3\n"
                                                                            "# note\n\nhttp://h/y.mp3\na.M3U\n")));
    entries.clear();
    EXPECT_EQ(GetContentType(m3u, &entries), "audio/x-mpegurl");
    EXPECT_EQ(entries, (QStringList{folder + "/sub/x.mp3", "http://h/y.mp3"}));

    // The first bytes give the type although the extension says nothing.
    EXPECT_EQ(GetContentType(ScratchFile("song.bin", AsBytes(std::string_view(".ra\xfd rest")))),
              "audio/x-pn-realaudio");
    // A file that cannot be read is still typed by its extension.
    EXPECT_EQ(GetContentType(ScratchPath("missing.asx")), "video/x-ms-asf");
    EXPECT_EQ(GetContentType(ScratchFile("x.avi", AsBytes(std::string_view("RIFF....AVI ")))), "");
}

TEST(ContentType, APipeOrATerminalIsTypedByItsNameWithoutWaitingForIt)
{
    // Reading either would wait until something writes to it.
    const QString pipe = ScratchPath("waiting.m3u");
    // A pipe left by an earlier run would make mkfifo() fail.
    QFile::remove(pipe);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& name : {pipe, QStringLiteral("/dev/tty"), QStringLiteral("/dev/ptmx")}) {
        SCOPED_TRACE(name.toStdString());
        // Runs on another thread so that a probe that blocks is noticed after five seconds instead
        // of hanging the whole test run.
        auto probe = std::async(std::launch::async, [&] {
            QStringList entries;
            return std::pair(GetContentType(name, &entries), entries);
        });
        if (probe.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Lets a probe that waits for a writer go, so that the test can end.
            close(open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK));
            // The probe refers to variables of this loop, so it has to finish before the test
            // function is left.
            probe.wait();
            FAIL() << "the probe waited";
        }
        const auto [type, entries] = probe.get();
        // The pipe's name ends in .m3u and gives a type; the two terminal names have no extension
        // and give none.
        EXPECT_EQ(type, name == pipe ? "audio/x-mpegurl" : "");
        EXPECT_TRUE(entries.isEmpty());
    }
}
