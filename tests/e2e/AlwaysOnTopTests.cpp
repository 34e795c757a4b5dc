// Always on top, given while the player is busy with something else on the screen.

#include "e2e/Player.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// Red for five seconds, then blue for five.
QString RedThenBlueFilm()
{
    return FfmpegFixture("red then blue.mp4",
                         "-f lavfi -i color=red:s=320x240:r=25:d=5 -f lavfi -i color=blue:s=320x240:r=25:d=5 "
                         "-f lavfi -i sine=f=440:d=10:sample_rate=48000 "
                         "-filter_complex '[0][1]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2 "
                         "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac");
}

TEST(AlwaysOnTop, TheFilmGoesOnWhenGivenJustAfterAPauseAndPlay)
{
    PlayerProcess player({RedThenBlueFilm()});
    player.WaitForWindow();
    const auto shows = [&](QRgb colour) {
        return player.WaitForPicture(
            [&](const QImage& window) { return IsNear(window.pixel(window.width() / 3, window.height() / 3), colour); },
            10s);
    };
    ASSERT_TRUE(shows(qRgb(255, 0, 0)));

    // Pause and play put the play-state text over the picture, and it is still there when the window goes on top.
    player.Keys({"ctrl+space"});
    player.Keys({"ctrl+space"});
    player.Keys({"ctrl+a"});
    EXPECT_TRUE(WaitUntil([&] { return player.WindowState().contains("_NET_WM_STATE_ABOVE"); }, 5s));
    EXPECT_TRUE(shows(qRgb(0, 0, 255))) << "the picture and the clock go on";

    player.Keys({"ctrl+a"});
    EXPECT_TRUE(WaitUntil([&] { return !player.WindowState().contains("_NET_WM_STATE_ABOVE"); }, 5s));
    EXPECT_EQ(player.Close().exitCode, 0);
}

} // namespace
