// The subtitle database as a user meets it: File › Subtitle Database › Download against a loopback server, the
// chooser, and the subtitle on the picture.

#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"
#include "support/TracedWidgets.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Pure blue shade with no white in it, so that near-white pixels can be told apart from the film.
constexpr QRgb kFilmColour = qRgb(20, 40, 160);

// A whole HTTP reply in one string. The length is taken from the body, so a body of 3000 bytes of
// 0x01 is framed as exactly as a text one.
QByteArray Ok(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
}

/// File › Subtitle Database › Download..., as the keyboard reaches it; the chooser's window, or empty.
QString OpenChooser(const PlayerProcess& player)
{
    QString window;
    // A try spends 2.1 s on its three keys and then waits up to 5 s for the window, so an empty
    // result comes only after some 21 s.
    for (int attempt = 0; attempt < 3 && window.isEmpty(); ++attempt) {
        // No window is named to xdotool here, so the keys go to whichever window has the focus.
        // The pause gives each menu time to open before the next letter is sent.
        for (const char* key : {"alt+f", "b", "d"}) {
            RunProcess({"xdotool", "key", key});
            std::this_thread::sleep_for(700ms);
        }
        // The test stores what it finds in `window`, so the last poll leaves either the chooser's
        // id or an empty string, which is what the loop and the caller look at.
        WaitUntil([&] { return !(window = player.VisibleWindow("^Subtitles available online")).isEmpty(); }, 5s);
        if (window.isEmpty())
            RunProcess({"xdotool", "key", "Escape", "Escape", "Escape"});
    }
    return window;
}

} // namespace

// Takes the path that succeeds from menu to picture. The cue runs from 0 to 60 s, as long as the
// film, so it does not matter at which second the download finishes.
TEST(SubtitleDb, DownloadedSubtitleShowsOnThePicture)
{
    ForgetStoredState();
    // The ticket has a space in it, and the server gives out subtitle 5 only when the request
    // carries it as `t+k` with nothing after it. A ticket sent in any other form gets the junk
    // body, and no white text appears.
    const QByteArray answer = "ticket=t k\nmovie=Blue|Film\nsubtitle=5\nname=blue.srt\ndiscs=1\ndisc_no=1\nformat=srt\n"
                              "language=English\nendsubtitle\nsubtitle=6\nname=junk.srt\nendsubtitle\nendmovie\nend\n";
    ScriptedServer server([&](int client, const QByteArray& request) {
        if (request.startsWith("GET /db/index.php?player=orv&"))
            ScriptedServer::Send(client, Ok(answer));
        else if (request.startsWith("GET /db/dl.php?id=5&ticket=t+k "))
            ScriptedServer::Send(client, Ok("1\n00:00:00,000 --> 00:01:00,000\nWWWWWWWWWWWWWWWW\n"));
        else
            ScriptedServer::Send(client, Ok(QByteArray(3000, '\x01')));
    });
    {
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nISDb=" + server.Url("/db/").mid(7).toUtf8() + "\n");
    }
    // `qRgb` also sets the alpha byte; the mask takes it off and leaves 1428a0, padded to the six
    // hex digits that ffmpeg reads as a colour.
    const QString film = FfmpegFixture("blue film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=60 "
                                                                "-c:v libx264 -pix_fmt yuv420p")
                                                            .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "the film did not show";

    const QString window = OpenChooser(player);
    ASSERT_FALSE(window.isEmpty()) << "no chooser";
    std::this_thread::sleep_for(500ms);
    // The first row ticked, and the loaded subtitles replaced.
    RunProcess({"xdotool", "key", "--window", window, "Tab", "Home", "space", "Tab", "space"});
    std::this_thread::sleep_for(500ms);
    player.Screenshot().save(ScratchPath("chooser.png"));
    RunProcess({"xdotool", "key", "--window", window, "Return"});
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Only the lower half is searched, where the subtitle is expected. In a 640x480
            // picture that is 153600 pixels, so at least 77 of them must be near white.
            const QImage picture = player.Screenshot();
            return ShareNear(picture, QRect(0, picture.height() / 2, picture.width(), picture.height() / 2),
                             qRgb(255, 255, 255), 50) > 0.0005;
        },
        15s))
        << "the subtitle did not show";
    player.Screenshot().save(ScratchPath("subtitle.png"));
    EXPECT_EQ(player.Close().exitCode, 0);
}

// Downloads one good and one junk subtitle together: id 5 gets a valid cue, while id 6 matches
// neither prefix and gets the 3000 junk bytes.
TEST(SubtitleDb, ABodyThatIsNoSubtitleIsToldWholeOnScreen)
{
    ForgetStoredState();
    const QByteArray answer =
        "ticket=t\nmovie=Film\nsubtitle=5\nname=good.srt\nendsubtitle\nsubtitle=6\nname=junk.srt\n"
        "endsubtitle\nendmovie\nend\n";
    ScriptedServer server([&](int client, const QByteArray& request) {
        if (request.startsWith("GET /db/index.php?player=orv&"))
            ScriptedServer::Send(client, Ok(answer));
        else if (request.startsWith("GET /db/dl.php?id=5&"))
            ScriptedServer::Send(client, Ok("1\n00:00:00,000 --> 00:01:00,000\nWWWWWWWW\n"));
        else
            ScriptedServer::Send(client, Ok(QByteArray(3000, '\x01')));
    });
    {
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nISDb=" + server.Url("/db/").mid(7).toUtf8() + "\n");
    }
    const QString trace = ScratchPath("database widgets.txt");
    const QByteArray savedTrace = qgetenv("MELODRA_WIDGET_TRACE");
    // Set before the player is started, since a child process takes its environment at its start,
    // and put back straight after so that processes started later do not write to this trace.
    qputenv("MELODRA_WIDGET_TRACE", trace.toUtf8());
    const QString film = FfmpegFixture("blue film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=60 "
                                                                "-c:v libx264 -pix_fmt yuv420p")
                                                            .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
    PlayerProcess player({film});
    qputenv("MELODRA_WIDGET_TRACE", savedTrace);
    player.WaitForWindow();
    const QString window = OpenChooser(player);
    ASSERT_FALSE(window.isEmpty()) << "no chooser";
    std::this_thread::sleep_for(500ms);
    // The list has the focus: both rows ticked, then Download & Open.
    RunProcess({"xdotool", "key", "--window", window, "Home", "space", "Down", "space"});
    std::this_thread::sleep_for(500ms);
    RunProcess({"xdotool", "key", "--window", window, "Return"});
    // Some text that the screen shows whole.
    const auto toldWhole = [&] {
        // The trace is read afresh at each poll, because the message appears only after the
        // download has been answered. Text that is there but does not fit its control does not
        // count.
        const std::vector<TracedElement> shown = ReadTracedWidgets(trace).elements;
        return std::ranges::any_of(
            shown, [](const TracedElement& e) { return e.fits && e.text.contains("junk.srt is not a subtitle"); });
    };
    EXPECT_TRUE(WaitUntil(toldWhole, 15s)) << "the failure was not shown whole";
    player.Screenshot().save(ScratchPath("not a subtitle.png"));
    EXPECT_EQ(player.Close().exitCode, 0);
}
