#include "e2e/Player.h"
#include "support/Fixtures.h"

#include <QFile>

#include <gmock/gmock.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Places in the main window, as its default size lays them out: the "Ktv Settings" group of the task list, its item,
// and the pane's "Open Song..." button.
constexpr QPoint kKtvGroup{983, 212};
constexpr QPoint kKtvItem{985, 240};
constexpr QPoint kOpenSong{817, 128};

constexpr QRgb kFilmColour = qRgb(30, 160, 60);

bool WindowShown(const QString& title)
{
    return RunProcess({"xdotool", "search", "--onlyvisible", "--name", title}).exitCode == 0;
}

} // namespace

TEST(KaraokePane, ASongOpenedWhileAFilmPlaysIsHeardAtOnce)
{
    // The film's own sound is silence, so that whatever is heard is the song.
    const QString film = FfmpegFixture(
        "green film.mkv", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=30 -f lavfi -i anullsrc=r=48000:cl=stereo "
                                  "-t 30 -c:v libx264 -pix_fmt yuv420p -c:a aac")
                              .arg(kFilmColour & 0xFFFFFF, 6, 16, QChar('0')));
    const QString song =
        FfmpegFixture("tone song.mp3", "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=20\" "
                                       "-c:a libmp3lame -b:a 128k");
    const QByteArray lyrics = "[ti:Tone]\n[00:01.00]The first line\n[00:05.00]The second line\n";
    QFile lyricFile(song.chopped(4) + ".lrc");
    ASSERT_TRUE(lyricFile.open(QIODevice::WriteOnly) && lyricFile.write(lyrics) == lyrics.size());
    lyricFile.close();

    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), kFilmColour) > 0.2;
    })) << "the film did not show";
    player.Click(kKtvGroup);
    std::this_thread::sleep_for(1s);
    player.Click(kKtvItem);
    std::this_thread::sleep_for(1s);
    player.Click(kOpenSong);
    ASSERT_TRUE(WaitUntil([] { return WindowShown("^Open Song"); })) << "no file dialog";
    std::this_thread::sleep_for(300ms);
    OutputOf({"xdotool", "type", "--delay", "10", song});
    OutputOf({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("^Open Song"); }));

    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) > 3000; }, 5s)) << "the song did not start";
    // It goes on by itself: neither the film nor the pane stops it.
    std::this_thread::sleep_for(3s);
    EXPECT_GT(player.LoudnessOfLast(1000), 3000) << "the song stopped";
    EXPECT_EQ(player.Close().exitCode, 0);
}
