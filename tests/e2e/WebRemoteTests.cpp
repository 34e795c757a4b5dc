/*
 * Drives a running player over HTTP and checks the outcome in its status line, its pages, its
 * picture and the files it writes. The fixture starts a fresh player for each test on a free port,
 * with one folder for pictures and another as web root. Plain requests go through curl, while
 * tests that depend on scripts, forms or layout load pages in headless Chromium. Commands take
 * effect in the player on their own time, so many checks poll until the expected state appears.
 * Pausing before a seek keeps later position checks steady.
 */
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);

/// The player with its web remote on, playing a green film of 20 seconds, and a folder for its pictures.
class WebRemote : public testing::Test {
protected:
    // The settings file has to be complete before the player is started, since it carries the port
    // and both folders. Waiting for the film's colour at the end means a test body starts with a
    // picture already on show; a fatal failure in here skips the body.
    void SetUp() override
    {
        pictures = ScratchPath("pictures");
        QDir().mkpath(pictures);
        site = ScratchPath("site");
        QDir().mkpath(site);
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nSnapShotPath=%2\nSnapShotExt=.jpg\n"
                          "WebRoot=%3\n")
                      .arg(port)
                      .arg(pictures)
                      .arg(site)
                      .toUtf8());
        ini.close();
        // The mask drops the alpha byte that qRgb sets, leaving the six digits ffmpeg expects:
        // qRgb(40, 170, 60) gives 28aa3c. The sine track gives the film sound as well.
        film = FfmpegFixture("green film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=20 -f lavfi -i "
                                                       "sine=frequency=440:duration=20 -c:v libx264 -pix_fmt yuv420p "
                                                       "-c:a aac -shortest")
                                                   .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
        player.emplace(QStringList{film});
        player->WaitForWindow();
        ASSERT_TRUE(player->WaitForPicture(ShowsColour(kFilmColour))) << "The film did not show";
    }

    // The target is filled in last, so escapes in it such as %2F are not taken for placeholders by
    // a later arg().
    QString Url(const QString& target) const { return QString("http://127.0.0.1:%1%2").arg(port).arg(target); }
    QByteArray Curl(const QStringList& arguments) const
    {
        return RunProcess(QStringList{"curl", "--silent", "--max-time", "20"} + arguments).output;
    }
    /// What Chromium shows of a page once its scripts have run.
    QByteArray Chromium(const QString& target, const QStringList& more) const
    {
        return HeadlessChromium("chromium", QStringList{"--window-size=412,915"} + more, Url(target));
    }

    /// The player's state, as the controls page names it.
    QByteArray StateText() const
    {
        // Returns the first of the three words found anywhere in the page. With no answer, or none
        // of the words, the result is empty, which callers that poll treat as not there yet.
        const QByteArray page = Curl({Url("/controls.html")});
        for (const char* state : {"Playing", "Paused", "Stopped"})
            if (page.contains(state))
                return state;
        return {};
    }
    /// The volume, as the status line gives it.
    int Volume() const { return Curl({Url("/status.html")}).split(',').value(7).chopped(1).trimmed().toInt(); }

    // Picked when the fixture is constructed, so the settings file and every address built later
    // agree on it.
    int port = FreeLocalPort();
    QString pictures;
    QString site; ///< The web root.
    QString film;
    std::optional<PlayerProcess> player;
};

TEST_F(WebRemote, DrivesThePlayerFromABrowser)
{
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/status.html")}).startsWith("OnStatus("); }));
    const QByteArray status = Curl({Url("/status.html")});
    EXPECT_TRUE(status.contains(", '00:00:20', ")) << status.toStdString();

    // The controls page, as a phone's browser shows it with its scripts run.
    const QByteArray page = Chromium("/controls.html", {"--dump-dom"});
    EXPECT_TRUE(page.contains("green film.mp4")) << page.left(2000).toStdString();
    EXPECT_TRUE(page.contains("Playing"));
    const QString shot = ScratchPath("controls.png");
    Chromium("/controls.html", {"--screenshot=" + shot});
    const QImage controls(shot);
    ASSERT_FALSE(controls.isNull());
    if (qEnvironmentVariableIsSet("WEB_SCREENSHOT"))
        controls.save(qEnvironmentVariable("WEB_SCREENSHOT"));

    // Pause from the page's command, then seek; the player follows.
    Curl({Url("/command.html?wm_command=888")});
    Curl({Url("/command.html?wm_command=-1&position=0:00:12")});
    const QByteArray after = Curl({Url("/status.html")});
    // The third comma-separated field is the position in milliseconds, so 0:00:12 should read
    // about 12000. The tolerance allows for a seek that lands on a nearby frame.
    const int position = after.split(',').value(2).trimmed().toInt();
    EXPECT_NEAR(position, 12000, 600) << after.toStdString();
    // A film still playing would move on by about 700 ms in this time, so an unchanged position
    // shows that the pause held through the seek.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(Curl({Url("/status.html")}).split(',').value(2).trimmed().toInt(), position);

    // The volume moves the tool bar's slider, and the page reads it back.
    Curl({Url("/command.html?wm_command=-2&volume=35")});
    EXPECT_TRUE(Curl({Url("/status.html")}).endsWith(", 0, 35)")) << Curl({Url("/status.html")}).toStdString();

    // The picture on show, as a JPEG.
    const QString snapshot = ScratchPath("remote.jpg");
    // curl writes the body straight to a file, so decoding it as an image also proves that the
    // answer was a picture and not an error page.
    Curl({"--output", snapshot, Url("/snapshot.jpg")});
    const QImage picture(snapshot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(ShareNear(picture, picture.rect(), kFilmColour), 0.2);

    // A file clicked in the page's file browser plays.
    const QString other =
        FfmpegFixture("red film 中 #1+2.mp4", "-f lavfi -i color=c=0xc82020:s=320x240:r=25:d=5 -c:v libx264 "
                                              "-pix_fmt yuv420p");
    // The folder is encoded because it travels as a query value. The film's own name holds a
    // space, a non-ASCII letter, # and +, which the page has to escape in its link: a bare # would
    // cut the address short.
    const QByteArray listing = Curl({Url("/browser.html?path=" + QUrl::toPercentEncoding(QFileInfo(other).path()))});
    const qsizetype at = listing.indexOf("red film");
    ASSERT_GE(at, 0) << listing.toStdString();
    // Takes the link that stands last before the film's name in the listing. The 6 is the length
    // of href=" and the text runs up to the next quote, so href="/x">red film would yield /x.
    const qsizetype href = listing.lastIndexOf("href=\"", at);
    const QByteArray link = listing.mid(href + 6, listing.indexOf('"', href + 6) - href - 6);
    // Keeps curl from tidying dot segments in the path, so the link is requested just as the page
    // wrote it.
    Curl({"--path-as-is", Url(QString::fromLatin1(link))});
    EXPECT_TRUE(player->WaitForPicture([](const QImage& shown) {
        return ShareNear(shown, shown.rect(), qRgb(200, 32, 32)) > 0.2;
    })) << link.toStdString();
    // It opened as the playlist's current item, as a second start's file does, so the remote names it.
    EXPECT_TRUE(WaitUntil([&] { return Curl({Url("/controls.html")}).contains("red film 中 #1+2.mp4"); }));
}

TEST_F(WebRemote, ItsOwnPagesDriveThePlayerFromChromiumAndAnotherSitesPageCannot)
{
    // The film must be seen playing first; otherwise the pause checked below could not be credited
    // to the page.
    ASSERT_TRUE(WaitUntil([&] { return StateText() == "Playing"; }));
    // A page of the remote's own that sends commands as its pages do: through its script, and by a form.
    QFile drive(site + "/drive.html");
    ASSERT_TRUE(drive.open(QIODevice::WriteOnly));
    // The form is submitted only after the promise from Command() resolves, so the pause request
    // comes first and leaving the page does not cut it off. The form's address asks for a redirect
    // to /done.txt, whose text shows that the whole chain ran.
    drive.write("<!DOCTYPE html><html><body>\n"
                "<form id=\"volume\" action=\"/command.html?redir=/done.txt\" method=\"post\">"
                "<input type=\"hidden\" name=\"wm_command\" value=\"-2\">"
                "<input type=\"hidden\" name=\"volume\" value=\"35\"></form>\n"
                "<script src=\"/remote.js\"></script>\n"
                "<script>document.addEventListener(\"DOMContentLoaded\", () => Command(\"wm_command=888\")"
                ".then(() => document.getElementById(\"volume\").submit()));</script>\n"
                "</body></html>\n");
    drive.close();
    QFile done(site + "/done.txt");
    // Eight is the length of "all sent"; a short write would make the check on the dumped page
    // fail for the wrong reason.
    ASSERT_TRUE(done.open(QIODevice::WriteOnly) && done.write("all sent") == 8);
    done.close();
    EXPECT_TRUE(Chromium("/drive.html", {"--dump-dom"}).contains("all sent"));
    EXPECT_TRUE(WaitUntil([&] { return StateText() == "Paused"; }));
    EXPECT_EQ(Volume(), 35);

    // A page from elsewhere tries the same, and to close the player and open a film.
    const QString other = FfmpegFixture("red film.mp4", "-f lavfi -i color=c=0xc82020:s=320x240:r=25:d=5 -c:v libx264 "
                                                        "-pix_fmt yuv420p");
    // An empty target leaves just scheme, host and port, to which the page below adds its own
    // paths.
    const QString server = Url("");
    QFile elsewhere(ScratchPath("elsewhere.html"));
    ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
    // Both values go into one arg() call, which replaces them in a single pass; chained calls
    // could mistake the %2F escapes in the film's path for the placeholder %2. The page uses
    // images, a script's fetch and a form, and finally() submits the form whether or not the fetch
    // succeeded.
    elsewhere.write(QString("<!DOCTYPE html><html><body>\n"
                            "<img src=\"%1/command.html?wm_command=816\" referrerpolicy=\"no-referrer\">\n"
                            "<img src=\"%1/browser.html?path=%2\">\n"
                            "<form id=\"f\" action=\"%1/command.html\" method=\"post\">"
                            "<input name=\"wm_command\" value=\"-2\"><input name=\"volume\" value=\"5\"></form>\n"
                            "<script>fetch(\"%1/command.html?wm_command=887\", {mode: \"no-cors\", "
                            "referrerPolicy: \"no-referrer\"}).finally(() => document.getElementById(\"f\").submit());"
                            "</script>\n</body></html>\n")
                        .arg(server, QString::fromLatin1(QUrl::toPercentEncoding(other)))
                        .toUtf8());
    elsewhere.close();
    // The page is opened from a file address, so its requests do not come from the remote's own
    // origin.
    HeadlessChromium("chromium-elsewhere", {"--dump-dom"}, QUrl::fromLocalFile(elsewhere.fileName()).toString());
    // One check covers two commands: a closed player would give an empty state, and one that
    // obeyed 887 would say "Playing".
    EXPECT_EQ(StateText(), "Paused") << "the player still runs, and was not played";
    // The first page set 35 and the second asked for 5, so an unchanged value means the form had
    // no effect.
    EXPECT_EQ(Volume(), 35);
    EXPECT_FALSE(Curl({Url("/controls.html")}).contains("red film"));

    // An address typed into the browser is the user's own.
    Chromium("/command.html?wm_command=887", {"--dump-dom"});
    // The same command number that had no effect from the other page works here, so what decides
    // is where the request comes from, not the command.
    EXPECT_TRUE(WaitUntil([&] { return StateText() == "Playing"; }));
}

TEST_F(WebRemote, SavesASnapshotAndAThumbnailSheet)
{
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/status.html")}).startsWith("OnStatus("); }));
    Curl({Url("/command.html?wm_command=807")});
    // The snapshot's name is not known beforehand, so the test waits for any file of that pattern
    // in the configured folder and then loads the first.
    ASSERT_TRUE(WaitUntil([&] { return !QDir(pictures).entryList({"snapshot*.jpg"}).isEmpty(); }));
    const QImage snapshot(QDir(pictures).filePath(QDir(pictures).entryList({"snapshot*.jpg"}).value(0)));
    ASSERT_FALSE(snapshot.isNull());
    EXPECT_GT(ShareNear(snapshot, snapshot.rect(), kFilmColour), 0.2);

    // The sheet's dialog: a name typed, and the default grid.
    Curl({Url("/command.html?wm_command=888")});
    // Paused at three seconds, the film has a fixed position to compare with once the sheet is
    // done.
    Curl({Url("/command.html?wm_command=-1&position=0:00:03")});
    // One second instead of the usual 20 lets the test go on to the dialog even if the answer is
    // held back while that is open.
    RunProcess({"curl", "--silent", "--max-time", "1", Url("/command.html?wm_command=808")});
    QString dialog;
    // The search is limited to visible windows of this player's process with "Save" in the name.
    // It prints one window id per line; the first is used, and an empty result means the dialog is
    // not up yet.
    ASSERT_TRUE(WaitUntil([&] {
        dialog =
            QString(SearchWindows({"--all", "--onlyvisible", "--pid", QString::number(player->Id()), "--name", "Save"})
                        .output)
                .split('\n', Qt::SkipEmptyParts)
                .value(0);
        return !dialog.isEmpty();
    }));
    const QString sheetPath = pictures + "/sheet of green.jpg";
    RunProcess({"xdotool", "windowactivate", "--sync", dialog});
    // Selects the name already in the field, so that the typed path replaces it instead of being
    // added to it.
    RunProcess({"xdotool", "key", "--window", dialog, "ctrl+a"});
    RunProcess({"xdotool", "type", "--window", dialog, sheetPath});
    RunProcess({"xdotool", "key", "--window", dialog, "Return"});
    // The sheet needs pictures from several places in the film, so it gets a longer limit of its
    // own.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(sheetPath); }, std::chrono::seconds(60)));
    const QImage sheet(sheetPath);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 1024);
    if (qEnvironmentVariableIsSet("SHEET_SCREENSHOT"))
        sheet.save(qEnvironmentVariable("SHEET_SCREENSHOT"));
    // Sixteen green pictures cover a good share of it.
    EXPECT_GT(ShareNear(sheet, sheet.rect(), kFilmColour), 0.3);
    // Back where it was.
    const int position = Curl({Url("/status.html")}).split(',').value(2).trimmed().toInt();
    EXPECT_NEAR(position, 3000, 500);
}

/// A page of the web root that shows another of the remote's pages at a size and lists, into an element that
/// --dump-dom prints, each word of the texts holding `word` that a line break cuts in two, in a path the words of its
/// file's name.
constexpr char kBrokenWordsPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><style>
html, body { margin: 0; } iframe { border: 0; display: block; }
</style></head><body><iframe id="page"></iframe><pre id="trace"></pre><script>
const query = new URLSearchParams(location.search);
const frame = document.getElementById("page");
frame.style.width = query.get("width") + "px";
frame.style.height = "2000px";
frame.addEventListener("load", () => setTimeout(() => {
    const doc = frame.contentDocument;
    const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
    const found = ["checked"];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.includes(query.get("word")))
            continue;
        found.push("text\t" + node.textContent.trim());
        // The folders before a file's name run together as one word, which may break where it is wider than its line.
        const name = node.textContent.lastIndexOf("/") + 1;
        for (const match of node.textContent.matchAll(/[A-Za-z]+/g)) {
            if (match.index < name)
                continue;
            const range = doc.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
            if (tops.size > 1)
                found.push("broken\t" + match[0]);
        }
    }
    document.getElementById("trace").textContent = found.join("\n");
}, 800));
frame.src = query.get("page");
</script></body></html>
)";

// Opens a film with a long name and measures its text on two pages at two widths, four
// combinations in all. The measuring page loads the real page in a frame and compares the tops of
// the rectangles each word covers: a word with two different tops has been split over two lines.
TEST_F(WebRemote, ALongFilmNameBreaksBetweenItsWordsOnAPhoneAndOnTheDesktop)
{
    // The page is served from the web root so that it shares the origin of the pages it frames; a
    // browser would not let its script read the document of a frame from another origin.
    QFile page(site + "/words.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly) && page.write(kBrokenWordsPage) > 0);
    page.close();
    const QString name = "a film whose name runs on far beyond the room that a phone or a desktop gives it.mp4";
    const QString longFilm = FfmpegFixture(name, "-f lavfi -i color=c=0xc82020:s=320x240:r=25:d=5 -c:v libx264 "
                                                 "-pix_fmt yuv420p");
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/status.html")}).startsWith("OnStatus("); }));
    // Given a file instead of a folder, the browser page plays it, which puts the long name on the
    // controls page.
    Curl({Url("/browser.html?path=" + QUrl::toPercentEncoding(longFilm))});
    ASSERT_TRUE(WaitUntil([&] { return Curl({Url("/controls.html")}).contains(name.toUtf8()); }));

    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(longFilm).path()));
    for (const QString& shown : {QString("/controls.html"), "/browser.html?path=" + folder})
        for (const int width : {412, 1280}) {
            // The address in `page` is encoded once more because it is itself a query value. A
            // slash in the folder goes from %2F to %252F, and the page's URLSearchParams turns it
            // back into %2F. The encoded part is again filled in last, after the width.
            const QString address = Url(QString("/words.html?width=%1&word=beyond&page=%2")
                                            .arg(width)
                                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(shown))));
            const QByteArray dom =
                HeadlessChromium("chromium", {QString("--window-size=%1,2000").arg(width), "--dump-dom"}, address);
            const qsizetype start = dom.indexOf("<pre id=\"trace\">");
            const QString trace = QString::fromUtf8(dom.mid(start, dom.indexOf("</pre>", start) - start));
            // Without this check the next would pass on a page that never showed the name, since
            // no word would have been measured.
            EXPECT_TRUE(trace.contains("text\t")) << shown.toStdString() << " at " << width << " shows no name";
            EXPECT_FALSE(trace.contains("broken\t"))
                << shown.toStdString() << " at " << width << " breaks words: " << trace.toStdString();
        }
}

} // namespace
