// The subtitle database's client: the file hash the service matches on, the queries, the answer's form, and the
// exchanges against a loopback server that answers well, badly or never. The binary's other file makes the application.

#include "apps/orvid/dialogs/SubtitleDb.h"
#include "apps/orvid/dialogs/SubtitleDlDlg.h"
#include "support/ScriptedServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

// Word k holds the value k, low byte first, so the file has 8 * count bytes and SumOf can work out
// the sum over any range of its words. For k = 258 the eight bytes are 02 01 00 00 00 00 00 00.
QByteArray Words(uint64_t count)
{
    QByteArray bytes;
    for (uint64_t k = 0; k < count; ++k)
        for (int b = 0; b < 8; ++b)
            bytes += char(k >> (8 * b));
    return bytes;
}

// The file object flushes and closes as it leaves scope, so the bytes are written out by the time
// the caller uses the path. A failed open is recorded but does not end the test.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

/// The sum of the words k for k in [from, to).
uint64_t SumOf(uint64_t from, uint64_t to)
{
    // The numbers below n add up to n * (n - 1) / 2, taken here for both ends: SumOf(2, 5) is 10 -
    // 1 = 9, which is 2 + 3 + 4.
    return (to * (to - 1) / 2) - (from == 0 ? 0 : from * (from - 1) / 2);
}

// Content-Length is the body's exact byte count, which tells the client where the answer ends.
QByteArray Ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

} // namespace

// The expected hash is the file's size in bytes plus the little-endian 64-bit words of its first
// and its last 65536 bytes, 8192 words each. A file shorter than one window is covered whole by
// both, so its words count twice.
TEST(SubtitleDb, HashesTheWindowsTheServiceMatchesOn)
{
    QTemporaryDir dir;
    struct Case {
        QByteArray bytes;
        uint64_t hash;
    };
    // The last window starts at word 20000 - 8192 = 11808, past the first one's end at 8192.
    const uint64_t big = 20000; // words: the windows do not overlap
    // The last window starts at word 10000 - 8192 = 1808, so words 1808 to 8191 are summed twice.
    const uint64_t mid = 10000; // words: they overlap
    // Words(2).mid(8) drops word 0 and keeps the single word 1, which gives size 8 plus that word
    // once for each window, 10 in all. An empty file hashes to 0.
    const Case cases[] = {
        {{}, 0},
        {Words(2).mid(8), 8 + 2 * 1},
        // A short last read keeps the bytes of the word before: 0x0807060504030201, then 0x08070605 0c0b0a09.
        {QByteArray::fromHex("0102030405060708090a0b0c"), 12 + 2 * (0x0807060504030201ull + 0x080706050c0b0a09ull)},
        {Words(mid), mid * 8 + SumOf(0, 8192) + SumOf(mid - 8192, mid)},
        {Words(big), big * 8 + SumOf(0, 8192) + SumOf(big - 8192, big)},
    };
    int i = 0;
    for (const Case& c : cases) {
        filehash file;
        // The counter gives each case a file name of its own. A failed hash ends the test, since
        // the fields compared below would mean nothing.
        ASSERT_TRUE(ComputeFileHash(WriteFile(dir, QString::number(i++) + ".bin", c.bytes), file));
        EXPECT_EQ(file.size, uint64_t(c.bytes.size()));
        EXPECT_EQ(file.hash, c.hash) << c.bytes.size();
    }
    filehash none;
    EXPECT_FALSE(ComputeFileHash(dir.filePath("missing.avi"), none));
}

// Names go out as Latin-1 bytes, so é is the single escape %e9 and not the two bytes of its UTF-8
// form. A space becomes a plus sign, and a real plus becomes %2b. Size and hash are hexadecimal,
// padded with zeros to 16 digits: 8 ends in 08 and 10 in 0a.
TEST(SubtitleDb, QueriesEscapeNamesAndPadNumbers)
{
    const std::vector<filehash> files = {{"a b&c#d%e+f.avi", 8, 10},
                                         {QString::fromUtf8("é.mkv"), 0x1234, 0xfedcba9876543210ull}};
    EXPECT_EQ(BuildSubtitleDbQuery(files),
              "name[0]=a+b%26c%23d%25e%2bf.avi&size[0]=0000000000000008&hash[0]=000000000000000a&"
              "name[1]=%e9.mkv&size[1]=0000000000001234&hash[1]=fedcba9876543210");
    EXPECT_EQ(BuildSubtitleDbQuery({}), "");
    EXPECT_EQ(BuildLookupQuery(files[0]).left(11), "player=orv&");
    EXPECT_EQ(BuildDownloadQuery(42, "t&k n#"), "id=42&ticket=t%26k+n%23");
    EXPECT_EQ(JoinStringsA({"a", "b", "c"}, '|'), "a|b|c");
    // Slashes at the end of the host setting are dropped before the path is joined on, and the
    // scheme is put in front.
    EXPECT_EQ(SubtitleDbUrl("host:81/db//", "/test.php").toString(), "http://host:81/db/test.php");
}

TEST(SubtitleDb, ParsesTheAnswerWithMarkersBareOrAsKeys)
{
    // The spaces around the movie line must be trimmed, or its key and last title would not match.
    // The bare end line stops the parse, so movie D is left out and two movies remain.
    const IsdbAnswer answer = ParseIsdbAnswer("ticket=T1\n movie=A|B \nsubtitle=7\nname=a.srt\ndiscs=2\ndisc_no=1\n"
                                              "format=srt\nlanguage=English\niso639_2=eng\nnick=n\nemail=e\n"
                                              "endsubtitle\nsubtitle=8\nname=b.srt\nendsubtitle=\nendmovie\n"
                                              "movie=C\nsubtitle=9\nendsubtitle\nendmovie=\nend\nmovie=D\nendmovie\n");
    EXPECT_EQ(answer.ticket, "T1");
    ASSERT_EQ(answer.movies.size(), 2u);
    EXPECT_EQ(answer.movies[0].titles, (QList<QByteArray>{"A", "B"}));
    ASSERT_EQ(answer.movies[0].subs.size(), 2u);
    const isdb_subtitle& first = answer.movies[0].subs[0];
    EXPECT_EQ(first.id, 7);
    EXPECT_EQ(first.discs, 2);
    EXPECT_EQ(first.disc_no, 1);
    // Joining the text fields in a fixed order shows a value that landed in the wrong field with
    // one comparison.
    EXPECT_EQ(first.name + first.format + first.language + first.iso639_2 + first.nick + first.email,
              "a.srtsrtEnglishengne");
    EXPECT_EQ(answer.movies[0].subs[1].id, 8);
    EXPECT_EQ(answer.movies[1].subs.size(), 1u);
    // A movie counts only once its endmovie arrives, so an answer cut off before that yields no
    // movie rather than a half-filled one.
    EXPECT_TRUE(ParseIsdbAnswer("ticket=x\nmovie=A\nsubtitle=1\nendsubtitle\n").movies.empty());

    // As the service writes them: an empty key, the marker as its value.
    const IsdbAnswer served =
        ParseIsdbAnswer("movie=E\nsubtitle=3\nname=e.srt\n=endsubtitle\n=endmovie\n=end\nmovie=F\n=endmovie\n");
    ASSERT_EQ(served.movies.size(), 1u);
    ASSERT_EQ(served.movies[0].subs.size(), 1u);
    EXPECT_EQ(served.movies[0].subs[0].name, "e.srt");
}

// Rows follow the movies in order and the subtitles within each, so 2 + 2 subtitles make four rows
// and the last is id 4. Column 0 is the name read as UTF-8, column 3 the disc number over the disc
// count, column 4 the titles joined with commas.
TEST(SubtitleDb, ChooserListsRowsAndReturnsTheTickedOnes)
{
    IsdbAnswer answer = ParseIsdbAnswer("movie=A|B\nsubtitle=1\nname=x.srt\ndiscs=2\ndisc_no=1\nendsubtitle\n"
                                        "subtitle=2\nendsubtitle\nendmovie\nmovie=C\nsubtitle=3\nendsubtitle\n"
                                        "subtitle=4\nname=\xc3\xa9.srt\nendsubtitle\nendmovie\n");
    CSubtitleDlDlg dialog(answer.movies);
    QTreeWidget& list = dialog.List();
    ASSERT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.topLevelItem(0)->text(3), "1/2");
    EXPECT_EQ(list.topLevelItem(1)->text(4), "A, B");
    EXPECT_EQ(list.topLevelItem(2)->text(4), "C");
    EXPECT_EQ(list.topLevelItem(3)->text(0), QString::fromUtf8("é.srt"));
    EXPECT_FALSE(dialog.DownloadButton().isEnabled());
    list.topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(dialog.DownloadButton().isEnabled());
    // The button follows the ticks both ways: taking off the only one disables it again.
    list.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(dialog.DownloadButton().isEnabled());
    // The last row is ticked before the first, yet the choice comes back as ids 1 and 4, in the
    // order of the list and not of the ticks.
    list.topLevelItem(3)->setCheckState(0, Qt::Checked);
    list.topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog.ReplaceBox().setChecked(true);
    dialog.DownloadButton().click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.Chosen().size(), 2u);
    EXPECT_EQ(dialog.Chosen()[0].id, 1);
    EXPECT_EQ(dialog.Chosen()[1].id, 4);
    EXPECT_TRUE(dialog.Replace());

    // A tick in a dialog that is rejected must not come out as a choice.
    CSubtitleDlDlg closed(answer.movies);
    closed.List().topLevelItem(0)->setCheckState(0, Qt::Checked);
    closed.reject();
    EXPECT_TRUE(closed.Chosen().empty());
    EXPECT_FALSE(CSubtitleDlDlg({}).DownloadButton().isEnabled());
}

TEST(SubtitleDb, LookupAndDownloadReachTheServer)
{
    QTemporaryDir dir;
    // 9000 words are 72000 bytes, which is the 0x11940 expected in the request below. The two
    // windows overlap here, from word 808 to word 8191.
    const uint64_t words = 9000;
    const QString path = WriteFile(dir, "my film & #1 50%+.avi", Words(words));
    filehash file;
    ASSERT_TRUE(ComputeFileHash(path, file));
    // Computed from the file's known words, not by the client's sum.
    const uint64_t hash = words * 8 + SumOf(0, 8192) + SumOf(words - 8192, words);

    // Both are declared before the server, whose handler holds them by reference, so they outlive
    // it.
    std::mutex lock;
    QList<QByteArray> requests;
    ScriptedServer server([&](int client, const QByteArray& request) {
        {
            const std::lock_guard guard(lock);
            // Keeps the request line alone; the headers after it are not compared.
            requests << request.left(request.indexOf("\r\n"));
        }
        if (request.startsWith("GET /db/index.php?"))
            ScriptedServer::Send(client,
                                 Ok("ticket=a&b\nmovie=M\nsubtitle=5\nname=m.srt\nendsubtitle\nendmovie\nend\n"));
        else
            ScriptedServer::Send(client, Ok("1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    });
    const QString host = server.Url("/db/").mid(7);
    const InternetRead lookup =
        ReadInternetUrl(SubtitleDbUrl(host, "/index.php?" + BuildLookupQuery(file)), kIsdbAnswerLimit);
    ASSERT_TRUE(lookup.ok) << lookup.error.toStdString();
    const IsdbAnswer answer = ParseIsdbAnswer(lookup.body);
    ASSERT_EQ(answer.movies.size(), 1u);
    // The id and the ticket are taken from the parsed lookup, so the second request shows that
    // both survive the round trip. The ticket a&b has to be escaped, or the server would read b as
    // a parameter of its own.
    const InternetRead sub = ReadInternetUrl(
        SubtitleDbUrl(host, "/dl.php?" + BuildDownloadQuery(answer.movies[0].subs[0].id, answer.ticket)),
        kIsdbSubtitleLimit);
    EXPECT_TRUE(sub.ok);
    EXPECT_TRUE(sub.body.contains("Hello"));
    const QByteArray hex = QByteArray::number(qulonglong(hash), 16).rightJustified(16, '0');
    ASSERT_EQ(requests.size(), 2);
    // Qt writes an escape's digits in upper case on the wire; the two forms are one to a server.
    const QByteArray expected = "GET /db/index.php?player=orv&name[0]=my+film+%26+%231+50%25%2B.avi"
                                "&size[0]=0000000000011940&hash[0]=" +
                                hex + " HTTP/1.1";
    EXPECT_EQ(requests[0].toStdString(), expected.toStdString());
    EXPECT_EQ(requests[1].toStdString(), "GET /db/dl.php?id=5&ticket=a%26b HTTP/1.1");
}

TEST(SubtitleDb, FailuresComeBackAsMessagesInTime)
{
    struct Case {
        const char* what;
        ScriptedServer::Answer answer;
        qint64 limit;
    };
    const Case cases[] = {
        {"error",
         [](int client, const QByteArray&) {
             ScriptedServer::Send(client, "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\nConnection: close\r\n\r\nbad");
         },
         kIsdbAnswerLimit},
        {"endless",
         [](int client, const QByteArray&) {
             // Without a Content-Length the body would end only when the connection closes, so the
             // size limit has to end this read.
             ScriptedServer::Send(client, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
             const QByteArray chunk(65536, 'x');
             // The loop runs until a send fails, which happens after the client has closed its
             // end.
             while (ScriptedServer::Send(client, chunk)) {
             }
         },
         kIsdbAnswerLimit},
        {"silent",
         [](int client, const QByteArray&) {
             char c;
             recv(client, &c, 1, 0); // until the client goes
         },
         kIsdbAnswerLimit},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.answer);
        QElapsedTimer clock;
        clock.start();
        // The timeout is 1500 ms. The 5000 ms allowed below leave room for a slow machine and
        // still show that the silent server cannot hold the call.
        const InternetRead read = ReadInternetUrl(QUrl(server.Url("/x")), c.limit, 1500);
        EXPECT_FALSE(read.ok) << c.what;
        EXPECT_FALSE(read.error.isEmpty()) << c.what;
        // One byte past the limit may be read, which is enough to tell a body that is too long
        // from one that just fits.
        EXPECT_LE(read.body.size(), c.limit + 1) << c.what;
        EXPECT_LT(clock.elapsed(), 5000) << c.what;
    }
    // A port where nothing listens.
    QString dead;
    {
        // The server is destroyed at the end of the block, which leaves a well-formed address with
        // nobody behind its port.
        ScriptedServer gone([](int, const QByteArray&) {});
        dead = gone.Url("/test.php");
    }
    const InternetRead read = ReadInternetUrl(QUrl(dead), kIsdbAnswerLimit, 1500);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.error.isEmpty());

    // Cancel stops a read that would otherwise wait.
    ScriptedServer silent([](int client, const QByteArray&) {
        char c;
        recv(client, &c, 1, 0);
    });
    std::atomic<bool> cancel = false;
    QElapsedTimer clock;
    clock.start();
    // The flag is declared before the thread, and a jthread joins when destroyed, so the flag is
    // still there when the thread sets it.
    std::jthread stopper([&] {
        QThread::msleep(200);
        cancel = true;
    });
    // With a timeout of 10 s, an end within 2 s must come from the flag set after 200 ms. A
    // cancelled read is not ok but carries no message, which sets it apart from the failures
    // above.
    const InternetRead cancelled = ReadInternetUrl(QUrl(silent.Url("/x")), kIsdbAnswerLimit, 10000, &cancel);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.error.isEmpty());
    EXPECT_LT(clock.elapsed(), 2000);
}
