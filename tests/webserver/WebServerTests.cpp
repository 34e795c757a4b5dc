/*
 * Drives the whole web server over HTTP with a fake player behind it and compares replies, headers
 * and the calls the player received. Tests set the player's state or the settings, call Start,
 * fetch with curl through Get, Curl or Raw, and then read the recorded commands, seeks, volumes
 * and opened files. Calls to the player run on the test's thread, so that thread must keep serving
 * while a request is under way; some tests hold it back deliberately to see what the server does.
 * Language, settings and current folder belong to the whole process.
 */
#include "WebTestSupport.h"

#include "platform/graph/FormatBlocks.h"
#include "platform/ui/UiString.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "webserver/UiBridge.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace {

class WebServer : public testing::Test, public WebServerTest {};

// Needs a reply that still has its header, as from Get or Raw; text without an empty line gives an
// empty body.
QByteArray BodyOf(const QByteArray& reply)
{
    const qsizetype end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

TEST_F(WebServer, AnswersStatusWithASessionAndEscapedTexts)
{
    // The player counts in units of 100 ns and the reply in milliseconds, so 90 seconds become
    // 90000. The muted flag comes out as 1, just before the volume of 40.
    player.state = {90 * kUnitsPerSecond, 3600 * kUnitsPerSecond, 2, "/m/a.mp3", 40, true, "It's <b>\\", "Playing"};
    Start();
    const QByteArray reply = Get("/status.html");
    EXPECT_THAT(reply.toStdString(), StartsWith("HTTP/1.0 200 OK\r\n"));
    // The number differs from run to run, so only its form of eight hexadecimal digits is checked.
    EXPECT_THAT(reply.toStdString(), testing::ContainsRegex("Set-Cookie: ORVSESSIONID=[0-9a-f]{8}; path=/\r\n"));
    EXPECT_THAT(reply.toStdString(), HasSubstr("Server: ORV WebServer\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(BodyOf(reply),
              "OnStatus('It\\'s \\x3cb>\\\\', 'Playing', 90000, '00:01:30', 3600000, '01:00:00', 1, 40)");

    // A known session is kept, and the browser's cookies are not sent back to it: 1,500 of them made a header of
    // 30 KB.
    QByteArray cookies = "ORVSESSIONID=0badf00d";
    for (int i = 0; i < 1500; ++i)
        cookies += "; c" + QByteArray::number(i) + "=1";
    const QByteArray again = Raw("GET /status.html HTTP/1.0\r\nCookie: " + cookies + "\r\n\r\n");
    EXPECT_THAT(again.toStdString(), StartsWith("HTTP/1.0 200 OK\r\n"));
    EXPECT_THAT(again.toStdString(), Not(HasSubstr("Set-Cookie")));

    // HEAD: the same header, no body.
    const QByteArray head = Curl({"--head", Url("/index.html")});
    const QByteArray get = Get("/index.html");
    // Cuts out the whole "Content-Length: N" line, so both the presence and the value are
    // compared.
    const auto length = [](const QByteArray& text) {
        return text.mid(text.indexOf("Content-Length: "),
                        text.indexOf("\r\n", text.indexOf("Content-Length: ")) - text.indexOf("Content-Length: "));
    };
    EXPECT_EQ(length(head), length(get));
    EXPECT_EQ(BodyOf(head), "");
    // The HEAD reply announces the size that GET would send, although its own body is empty.
    EXPECT_EQ(length(get), "Content-Length: " + QByteArray::number(BodyOf(get).size()));
}

TEST_F(WebServer, RefusesWhatItDoesNotSpeak)
{
    Start();
    const QByteArray put = Raw("PUT / HTTP/1.0\r\n\r\n");
    EXPECT_THAT(put.toStdString(), StartsWith("HTTP/1.0 400 Bad Request\r\nSet-Cookie: ORVSESSIONID="));
    // Ending on the empty line shows that the refusal has no body.
    EXPECT_THAT(put.toStdString(), testing::EndsWith("Server: ORV WebServer\r\nConnection: close\r\n\r\n"));
    EXPECT_THAT(Raw("GET /\r\n\r\n").toStdString(), StartsWith("HTTP/1.0 400 Bad Request\r\n"));
    EXPECT_THAT(Raw("GET / HTTP/1.0\r\nX: " + QByteArray(100000, 'a') + "\r\n\r\n").toStdString(),
                StartsWith("HTTP/1.0 400 Bad Request\r\n"));
    // No body follows, so the refusal has to come from the announced length alone; a server that
    // first waited for the bytes would not answer.
    EXPECT_THAT(Raw("POST / HTTP/1.0\r\nContent-Length: 999999999\r\n\r\n").toStdString(),
                StartsWith("HTTP/1.0 400 Bad Request\r\n"));

    // A missing page, with .html or without an extension, leads to the 404 page. A missing picture
    // gets a plain 404, so that no HTML arrives where an image is expected.
    EXPECT_THAT(Get("/nothing.html").toStdString(),
                StartsWith("HTTP/1.0 301 Moved Permanently\r\nLocation: /404.html"));
    EXPECT_THAT(Get("/nothing").toStdString(), StartsWith("HTTP/1.0 301 Moved Permanently\r\n"));
    EXPECT_THAT(Get("/nothing.jpg").toStdString(), StartsWith("HTTP/1.0 404 Not Found\r\n"));
    EXPECT_THAT(Get("/default.css").toStdString(), HasSubstr("Content-Type: text/css\r\n"));
    EXPECT_THAT(Get("/remote.js").toStdString(), HasSubstr("Content-Type: text/javascript\r\n"));
    EXPECT_THAT(Get("/index.html?redir=/controls.html").toStdString(),
                StartsWith("HTTP/1.0 302 Found\r\nLocation: /controls.html\r\n"));
    // An escaped line end must not add a header line.
    const QByteArray injected = Get("/index.html?redir=/x%0d%0aSet-Cookie:%20evil=1");
    EXPECT_THAT(injected.toStdString(), Not(HasSubstr("evil")));
    EXPECT_THAT(injected.toStdString(), StartsWith("HTTP/1.0 400 Bad Request\r\n"));
}

TEST_F(WebServer, CompressesForClientsThatAskAndEscapesTheRequestPath)
{
    Start();
    const QByteArray plain = Curl({Url("/404.html")});
    // curl asks for compression and unpacks the body itself, so the body equals the plain one
    // while the header still names gzip.
    const QByteArray compressed = Get("/404.html", {"--compressed"});
    EXPECT_THAT(compressed.toStdString(), HasSubstr("Content-Encoding: gzip\r\nContent-Type: text/html\r\n"));
    EXPECT_EQ(BodyOf(compressed), plain);
    EXPECT_THAT(plain.toStdString(), HasSubstr("<h1>Not found</h1>"));
    EXPECT_THAT(plain.toStdString(), HasSubstr("<html lang=\"en\">"));
    // The page follows the language at once, without a restart. The language belongs to the
    // process, so it is set back before anything else relies on English texts.
    SetUiLanguage(UiLanguage::TraditionalChinese);
    EXPECT_THAT(Curl({Url("/404.html")}).toStdString(), HasSubstr("<h1>找不到</h1>"));
    SetUiLanguage(UiLanguage::English);
    EXPECT_THAT(Get("/404.html", {"-H", "Accept-Encoding: gzip;q=0.5"}).toStdString(), Not(HasSubstr("gzip")));

    // With this setting the page prints the request's variables, which puts names chosen by the
    // client into HTML; they have to come out escaped.
    CurrentSettings().WebServerPrintDebugIfo = true;
    PublishSettings();
    const QByteArray page = Curl({"--path-as-is", Url("/404.html?<script>=1")});
    EXPECT_THAT(page.toStdString(), HasSubstr("GET[&lt;script&gt;] = 1"));
    EXPECT_THAT(page.toStdString(), Not(HasSubstr("<script>=")));
}

TEST_F(WebServer, RunsCommandsSeeksAndSetsTheVolume)
{
    // With 200 seconds as the length, 50 percent is a seek to 100 seconds.
    player.state.duration = 200 * kUnitsPerSecond;
    player.state.mediaState = 1;
    Start();
    // A finished command sends the browser back to the page named in its Referer.
    const QByteArray seek = Get("/command.html?wm_command=-1&position=0:01:30", {"--referer", Url("/controls.html")});
    EXPECT_THAT(seek.toStdString(),
                StartsWith(("HTTP/1.0 302 Found\r\nLocation: " + Url("/controls.html") + "\r\n").toStdString()));
    Get("/command.html?wm_command=-1&position=1:30");
    Get("/command.html?wm_command=-1&percent=50");
    Get("/command.html?wm_command=-1&percent=x");
    // Four requests leave two seeks: the two position requests give a single entry of 90 seconds,
    // and a percent that is no number gives none.
    EXPECT_THAT(player.seeks, testing::ElementsAre(90 * kUnitsPerSecond, 100 * kUnitsPerSecond));

    Get("/command.html?wm_command=-2&volume=0");
    Get("/command.html?wm_command=-2&volume=250");
    // Volumes are held to 1 through 100, so 0 becomes 1 and 250 becomes 100.
    EXPECT_THAT(player.volumes, testing::ElementsAre(1, 100));

    Get("/command.html?wm_command=887");
    // The same variable is accepted from a posted form as from the query.
    Curl({"--data", "wm_command=888", Url("/command.html")});
    const QByteArray exit = Get("/command.html?wm_command=816");
    EXPECT_THAT(exit.toStdString(), StartsWith("HTTP/1.0 200 OK"));
    // Runs what is still queued for this thread, so a command delivered through the event queue is
    // in the list before it is read.
    QCoreApplication::processEvents();
    // The requests with -1 and -2 are missing here because the server handles seeking and volume
    // itself and does not pass them on as commands.
    EXPECT_THAT(player.commands, testing::ElementsAre(887, 888, 816));
}

TEST_F(WebServer, ShowsThePlayersStateOnTheControlsAndIndexPages)
{
    Start();
    const QByteArray idle = Curl({Url("/controls.html")});
    EXPECT_THAT(idle.toStdString(), HasSubstr("n/a"));
    EXPECT_THAT(idle.toStdString(), HasSubstr("00:00:00"));
    // A placeholder that nothing fills would stay in the page in its brackets.
    EXPECT_THAT(idle.toStdString(), Not(HasSubstr("[filepath]")));

    // The state changes while the server runs and is read afresh for the next page. The path mixes
    // markup, & and # with Chinese letters, and the link beside it leads to the folder /m.
    player.state = {61 * kUnitsPerSecond, 120 * kUnitsPerSecond, 2, "/m/<b> & 中#.mp3", 50, false, "t", "s"};
    const QByteArray playing = Curl({Url("/controls.html")});
    EXPECT_THAT(playing.toStdString(), HasSubstr("/m/&lt;b&gt; &amp; 中#.mp3"));
    EXPECT_THAT(playing.toStdString(), HasSubstr("path=/m\""));
    EXPECT_THAT(playing.toStdString(), HasSubstr("00:01:01"));
    EXPECT_THAT(playing.toStdString(), HasSubstr("Playing"));

    const QByteArray index = Curl({Url("/")});
    // The names of commands are escaped like file names, so <now> cannot become an element.
    EXPECT_THAT(index.toStdString(),
                HasSubstr("<option value=\"887\">Play</option>\r\n<option value=\"888\">Pause &lt;now&gt;</option>"));
}

TEST_F(WebServer, BrowsesFoldersAndOpensFilesByTheirNames)
{
    const QString folder = ScratchPath("media") + "/";
    QDir().mkpath(folder + "sub dir");
    // One name looks like a command-line option, one holds characters with a meaning in links, and
    // one mixes markup with Chinese letters.
    const QStringList names = {"-rf song.mp3", "a+b%c#d\"e.mp3", "<i>中文.mkv"};
    for (const QString& name : names)
        ScratchFile("media/" + name, AsBytes(std::string_view("0123456789")));
    ScratchFile("media/no known type.qqq", AsBytes(std::string_view("0123456789")));
    Start();

    const QByteArray listing = Curl({Url("/browser.html?path=" + QString(EscapeLinkValue(folder.toUtf8())))});
    EXPECT_THAT(listing.toStdString(), HasSubstr("&lt;i&gt;中文.mkv"));
    EXPECT_THAT(listing.toStdString(), HasSubstr("a+b%c#d&quot;e.mp3"));
    EXPECT_THAT(listing.toStdString(), HasSubstr("sub dir"));
    // Ten bytes round down to 0K.
    EXPECT_THAT(listing.toStdString(), HasSubstr("0K"));
    EXPECT_THAT(listing.toStdString(), Not(HasSubstr("<i>")));
    // A file of no known type shows no type name rather than a word in one language.
    EXPECT_THAT(listing.toStdString(),
                HasSubstr("no known type.qqq</a></td><td class=\"filetype\"><nobr>&nbsp</nobr>"));

    // Each link, as the page has it, opens its file.
    for (const QString& name : names) {
        // Builds the link as the page should have written it, finds it in the listing and then
        // requests it unchanged. An escaping mistake on either side would miss the file.
        const QByteArray link = "/browser.html?path=" + EscapeLinkValue((folder + name).toUtf8());
        EXPECT_THAT(listing.toStdString(), HasSubstr("href=\"" + link.toStdString() + "\""));
        Curl({"--path-as-is", Url(QString::fromLatin1(link))});
    }
    Curl({Url("/browser.html?focus=NO&path=" + QString(EscapeLinkValue((folder + names[0]).toUtf8())))});
    // A relative name names nothing, wherever the program was started.
    const QString here = QDir::currentPath();
    // The file does exist relative to this folder, so nothing but the rule on relative names can
    // keep it from opening. The folder belongs to the whole process and is set back right after.
    QDir::setCurrent(folder);
    Curl({Url("/browser.html?path=" + QString(EscapeLinkValue(names[0].toUtf8())))});
    QDir::setCurrent(here);
    // Three links and the request with focus=NO make four; the relative name added none. It is an
    // ASSERT because the lines below index into the list.
    ASSERT_EQ(player.opened.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(player.opened[size_t(i)], std::pair(folder + names[i], true));
    // focus=NO arrives at the player as false, where the plain links give true.
    EXPECT_FALSE(player.opened[3].second);

    // Without a path the page lists the roots of the file system.
    const QByteArray root = Curl({Url("/browser.html")});
    EXPECT_THAT(root.toStdString(), HasSubstr("Root"));
    EXPECT_THAT(root.toStdString(), HasSubstr("path=/\""));
}

TEST_F(WebServer, KeepsToTheWebRoot)
{
    const QString base = ScratchPath("site");
    QDir().mkpath(base + "/root/docs");
    QDir().mkpath(base + "/root2");
    QDir().mkpath(base + "/ROOT");
    ScratchFile("site/root/my page.html", AsBytes(std::string_view("<p>[path] mine</p>")));
    ScratchFile("site/root/docs/index.html", AsBytes(std::string_view("docs index")));
    // "root2" begins with the name of the root, so a comparison of leading characters alone would
    // count it as inside. "ROOT" does the same for a comparison that ignores case.
    ScratchFile("site/root2/secret.txt", AsBytes(std::string_view("secret")));
    ScratchFile("site/ROOT/secret.txt", AsBytes(std::string_view("secret")));
    ScratchFile("site/outside.txt", AsBytes(std::string_view("secret")));
    // The link lies inside the root but its target does not, so the target's real place has to be
    // checked.
    QFile::link(base + "/outside.txt", base + "/root/link.txt");
    ScratchFile("site/root/index.html", AsBytes(std::string_view("own index [wmcoptions]")));
    ScratchFile("site/root/big.bin", Bytes(6 * 1024 * 1024, 7));
    CurrentSettings().WebRoot = base + "/root";
    Start();

    // The placeholder in the user's own page is filled with the path as it was requested, still
    // escaped.
    EXPECT_EQ(Curl({Url("/my%20page.html")}), "<p>/my%20page.html mine</p>");
    EXPECT_EQ(Curl({Url("/docs/")}), "docs index");
    // An index.html in the root takes the place of the built-in page and still has its
    // placeholders filled.
    EXPECT_THAT(Curl({Url("/")}).toStdString(), HasSubstr("own index <option value=\"887\">"));
    // The targets step out with "..", plain or with an escaped slash or escaped dots, follow the
    // link, or put a zero byte into the name.
    for (const QString target : {"/../root2/secret.txt", "/..%2froot2/secret.txt", "/%2e%2e/ROOT/secret.txt",
                                 "/../outside.txt", "/link.txt", "/my%00page.html"})
        EXPECT_THAT(Get(target).toStdString(), Not(HasSubstr("secret"))) << target.toStdString();
    // A large reply leaves whole, compressed too (in several pieces); a film in the root is not read into memory.
    EXPECT_EQ(Curl({Url("/big.bin")}).size(), 6 * 1024 * 1024);
    CurrentSettings().WebServerUseCompression = true;
    // The server is already running, so the changed setting must be published to reach it.
    PublishSettings();
    EXPECT_EQ(Curl({"--compressed", Url("/big.bin")}), QByteArray(6 * 1024 * 1024, 7));
    QFile film(base + "/root/film.mp4");
    // 1 << 32 is 4 GB, set as a length without writing content. Reading it whole would exhaust
    // memory, so the server answers 404.
    ASSERT_TRUE(film.open(QIODevice::WriteOnly) && film.resize(qint64(1) << 32));
    film.close();
    EXPECT_THAT(Get("/film.mp4").toStdString(), StartsWith("HTTP/1.0 404 Not Found\r\n"));
}

TEST_F(WebServer, RunsScriptsWithTheirOwnStatusAndWithoutAShell)
{
    const QString root = ScratchPath("cgi");
    QDir().mkpath(root);
    // The script sets its own status and mixes both kinds of line end in its header. It then
    // copies the request body and prints three variables.
    ScratchFile("cgi/echo.SH",
                AsBytes(std::string_view("printf 'Status: 404 Not Found\\r\\nContent-Type: text/plain\\n\\n'\n"
                                         "cat\necho \"[$HTTP_PROXY][$HTTP_X_TEST][$QUERY_STRING]\"\n")));
    ScratchFile("cgi/bare.sh", AsBytes(std::string_view("echo no header\n")));
    ScratchFile("cgi/gone.pl", AsBytes(std::string_view("print 1")));
    ScratchFile("cgi/a;b.sh", AsBytes(std::string_view("printf 'Content-Type: text/plain\\n\\nsafe'\n")));
    CurrentSettings().WebRoot = root;
    // Entries are split at semicolons, spaces around them are ignored, letter case does not count,
    // and "bad", which has no equals sign, is skipped.
    CurrentSettings().WebServerCGI = ".SH=/bin/sh; .pl = /nonexistent/perl ;bad";
    Start();

    // One megabyte is more than a pipe holds. The server must read the script's output while it
    // still writes the body, or both sides would wait for each other.
    const QByteArray body(1024 * 1024, 'x');
    const QString bodyFile = ScratchFile("body", AsBytes(body));
    const QByteArray reply =
        Get("/echo.SH?q=1", {"-H", "Proxy: http://evil", "-H", "X-Test: yes", "--data-binary", "@" + bodyFile});
    EXPECT_THAT(reply.toStdString(), StartsWith("HTTP/1.0 404 Not Found\r\n"));
    EXPECT_THAT(reply.toStdString(), HasSubstr("Content-Type: text/plain\r\n"));
    // The first brackets are empty: a Proxy header must not become HTTP_PROXY, which many programs
    // take as their proxy setting. Other headers are passed on, as X-Test shows.
    EXPECT_EQ(BodyOf(reply), body + "[][yes][q=1]\n");

    // Output without a header is sent whole as the body.
    EXPECT_EQ(BodyOf(Get("/bare.sh")), "no header\n");
    EXPECT_THAT(Get("/gone.pl").toStdString(), StartsWith("HTTP/1.0 500 "));
    // The name holds a semicolon, at which a shell would split it into two commands. The text
    // arrives only if the name is passed as one argument.
    EXPECT_EQ(BodyOf(Get("/a%3bb.sh")), "safe");

    // A script that takes its time does not hold up the server's end.
    ScratchFile("cgi/slow.sh", AsBytes(std::string_view("sleep 20\n")));
    auto slow = std::async(std::launch::async, [this] {
        return RunProcess({"curl", "--silent", "--max-time", "20", Url("/slow.sh")}).output;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    Stop();
    // The script would sleep for 20 seconds, so Stop cannot have waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Waits for curl to end before the fixture that the thread uses goes away.
    slow.get();
}

TEST_F(WebServer, ServesOthersWhileARequestIsHalfSent)
{
    Start();
    auto stalled = std::async(std::launch::async, [this] {
        const int connection = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const char part[] = "POST /command.html HTTP/1.0\r\nContent-Length: 100\r\n\r\nwm_com";
        // Six bytes of the promised 100 are sent, without the string's closing zero, so the server
        // goes on expecting the rest.
        [[maybe_unused]] const auto sent = send(connection, part, sizeof part - 1, 0);
        return connection;
    });
    // The socket stays open until the other request has been timed, or the server would see an end
    // instead of a stall.
    const int connection = Pump(stalled);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(Get("/status.html").toStdString(), StartsWith("HTTP/1.0 200 OK"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    close(connection);

    // Only 127.0.0.1 is served while the setting says so, as it was when the server was made.
    EXPECT_EQ(Curl({"--interface", "127.0.0.2", Url("/status.html")}), "");
    // The listening address is chosen when the server is made: publishing this changes nothing
    // until Stop and Start.
    CurrentSettings().WebServerLocalhostOnly = false;
    PublishSettings();
    EXPECT_EQ(Curl({"--interface", "127.0.0.2", Url("/status.html")}), "");
    Stop();
    Start();
    EXPECT_THAT(Curl({"--interface", "127.0.0.2", Url("/status.html")}).toStdString(), StartsWith("OnStatus("));
}

TEST_F(WebServer, StopsWhileAPlayerCallWaits)
{
    Start();
    auto request = std::async(std::launch::async, [this] {
        return RunProcess({"curl", "--silent", "--max-time", "20", Url("/status.html")}).output;
    });
    // The server now waits for this thread, which does not serve it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    // Must return although a request is waiting for an answer that this thread is not giving;
    // joining that request first would leave both sides waiting.
    Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    request.get();

    // A taken port is reported.
    CWebServer first(player, context, port);
    // The first server still holds the port at this point, so the second must fail and say so in
    // Error.
    CWebServer second(player, context, port);
    EXPECT_EQ(first.Error(), "");
    EXPECT_NE(second.Error(), "");
}

TEST_F(WebServer, SaysSoWhenThePlayerDoesNotAnswer)
{
    Start();
    auto request = std::async(std::launch::async, [this] {
        return RunProcess({"curl", "--silent", "--include", "--max-time", "30", Url("/status.html")}).output;
    });
    // This thread serves no call for longer than the server waits.
    std::this_thread::sleep_for(UiBridge::kLongestWait + std::chrono::seconds(1));
    // Only now does this thread serve again, after the server's own limit has passed, so the late
    // answer must not end up in the reply.
    const QByteArray reply = Pump(request);
    EXPECT_THAT(reply.toStdString(), StartsWith("HTTP/1.0 503 Service Unavailable\r\n"));
    EXPECT_THAT(reply.toStdString(), Not(HasSubstr("OnStatus")));
}

TEST(WebServerStart, ReportsAWakeUpThatCannotBeMade)
{
    // In a child, with room for the listening socket and no descriptor more.
    const pid_t child = fork();
    if (child == 0) {
        // Ends the child by a signal if it hangs. The parent's waitpid then returns and WIFEXITED
        // is false, so the test fails instead of waiting forever.
        alarm(10);
        int argc = 1;
        char name[] = "tests";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        QObject context;
        FakePlayer player;
        // A server made once beforehand lets the undefined-behaviour checker learn the types it checks while it still
        // has descriptors to probe memory with.
        {
            CWebServer warmUp(player, context, FreeLocalPort());
        }
        // dup gives the lowest free descriptor, so every number below it is in use. A limit of
        // next + 1 then allows just that one: with next 5, numbers 0 to 5 are valid and the
        // listening socket takes the last.
        const int next = dup(0);
        close(next);
        const rlimit limit{rlim_t(next + 1), rlim_t(next + 1)};
        setrlimit(RLIMIT_NOFILE, &limit);
        bool reported = false;
        {
            CWebServer server(player, context, FreeLocalPort());
            reported = !server.Error().isEmpty();
        }
        // _exit leaves out the exit handlers and buffered output copied from the parent, which
        // would otherwise run or be written twice.
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

/// A 16 x 8 bottom-up bitmap of one colour.
Bytes SmallDib()
{
    BITMAPINFOHEADER header;
    header.biWidth = 16;
    header.biHeight = 8;
    header.biBitCount = 32;
    // Four bytes for each pixel make 512 bytes behind the header, and rows of 32-bit pixels need
    // no padding.
    Bytes dib(sizeof header + 16 * 8 * 4, 0x80);
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

TEST_F(WebServer, SendsSnapshotsAndAttachmentsSafely)
{
    Start();
    EXPECT_THAT(Get("/snapshot.jpg").toStdString(), StartsWith("HTTP/1.0 404 Not Found"));
    player.image = SmallDib();
    const QString jpeg = ScratchPath("snap.jpg");
    Curl({"--output", jpeg, Url("/snapshot.jpg")});
    // ffprobe decodes the reply on its own, so the picture must be a real JPEG with the bitmap's
    // size.
    EXPECT_EQ(
        OutputOf({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0", jpeg})
            .trimmed(),
        "mjpeg,16,8");

    player.attachment = WebAttachment{ToBytes(AsBytes(std::string_view("<script>[path]</script>"))), "text/html"};
    const QByteArray page = Get("/convres.html?id=2a");
    EXPECT_THAT(page.toStdString(), HasSubstr("Content-Security-Policy: sandbox\r\n"));
    // An attachment is sent byte for byte: unlike the pages of the root, its [path] is not filled
    // in. The sandbox header keeps its script from running in the browser.
    EXPECT_EQ(BodyOf(page), "<script>[path]</script>");
    // A type with a line end would add a header line of its own, so it is replaced by the neutral
    // octet-stream.
    player.attachment->mimeType = "text/html\r\nX-Evil: 1";
    EXPECT_THAT(Get("/convres.html?id=2a").toStdString(), HasSubstr("Content-Type: application/octet-stream\r\n"));
    EXPECT_THAT(Get("/convres.html?id=zz").toStdString(), StartsWith("HTTP/1.0 301"));
}

TEST(WebPages, WritesEveryFileIntoAFolder)
{
    const QString folder = ScratchPath("pages");
    // The call returns the files it could not write, so an empty list is success.
    EXPECT_THAT(CWebServer::WritePagesToFolder(folder), testing::IsEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 39);
    // Nothing can be created below /proc, so all 39 files are reported. Adding or removing a
    // built-in page changes both numbers.
    EXPECT_EQ(CWebServer::WritePagesToFolder("/proc/no-such").size(), 39);
}

} // namespace
