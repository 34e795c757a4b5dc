#include "e2e/Player.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr QRgb kRed = qRgb(220, 30, 30);
constexpr QRgb kBlue = qRgb(30, 60, 220);
/// The default skin's status display and the body of its strip.
constexpr QRgb kStatusPlate = qRgb(14, 15, 21);
constexpr QRgb kStrip = qRgb(32, 33, 44);
constexpr int kStripHeight = 64;
constexpr int kEdge = 3;
/// The strip lies under the picture, which the default skin makes 704 pixels wide with its borders; the right bar
/// takes the rest of the window.
constexpr int kStripWidth = 708;

/// Twenty seconds of red, then ten of blue.
QString RedThenBlue()
{
    return FfmpegFixture(
        "red-then-blue.mp4",
        "-f lavfi -i color=c=0xdc1e1e:s=320x240:r=25:d=20 -f lavfi -i color=c=0x1e3cdc:s=320x240:r=25:d=10 "
        "-filter_complex concat=n=2:v=1:a=0 -c:v libx264 -pix_fmt yuv420p -g 25");
}

bool StripShows(const QImage& window, QRgb colour)
{
    const QRect middle(kStripWidth / 4, window.height() / 4, kStripWidth / 2, window.height() / 3);
    return ShareNear(window, middle, colour) > 0.9;
}

/// Where the seek bar puts `share` of the media, in window co-ordinates.
QPoint SeekPoint(const QSize& window, double share)
{
    const int left = kEdge + 8;
    const int width = kStripWidth - 16;
    const int thumb = 14;
    return {left + thumb / 2 + int((width - thumb) * share), window.height() - kEdge - kStripHeight + 13};
}

TEST(Skin, TheStripShowsAndItsSeekBarSeeksByClickAndByDrag)
{
    PlayerProcess player({RedThenBlue()});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture([](const QImage& window) { return StripShows(window, kRed); }));

    const QImage window = player.WindowPicture();
    const QRect strip(0, window.height() - kEdge - kStripHeight, kEdge + kStripWidth, kStripHeight);
    EXPECT_GT(ShareNear(window, strip, kStatusPlate, 8), 0.1);
    EXPECT_GT(ShareNear(window, strip, kStrip, 16), 0.3);

    // Well before the blue would come by itself, and back again.
    using namespace std::chrono_literals;
    player.Click(SeekPoint(window.size(), 0.8));
    EXPECT_TRUE(player.WaitForPicture([](const QImage& shown) { return StripShows(shown, kBlue); }, 4s));
    player.Drag(SeekPoint(window.size(), 0.9), SeekPoint(window.size(), 0.1));
    EXPECT_TRUE(player.WaitForPicture([](const QImage& shown) { return StripShows(shown, kRed); }, 4s));
    EXPECT_EQ(player.Close().exitCode, 0);
}

/// A point on the volume slider, which keeps its distance to the strip's right end: `share` 0 is its left end.
QPoint VolumePoint(const QSize& window, double share)
{
    const int right = kEdge + kStripWidth - 8;
    const int left = right - 74;
    return {left + int(74 * share), window.height() - kEdge - kStripHeight + 44};
}

TEST(Skin, TheVolumeSliderSilencesAndRestoresTheSound)
{
    using namespace std::chrono_literals;
    constexpr double kTone = 1000;
    PlayerProcess player({FfmpegFixture("tone.mp3", "-f lavfi -i sine=f=440:r=44100 -t 30 -c:a libmp3lame")});
    player.WaitForWindow();
    ASSERT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(400) > kTone; }, 15s));
    const QSize window = player.WindowRect().size();

    player.Drag(VolumePoint(window, 0.6), VolumePoint(window, -0.2));
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) < 20; }, 5s));
    player.Click(VolumePoint(window, 0.97));
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) > kTone; }, 5s));
    EXPECT_EQ(player.Close().exitCode, 0);
}

} // namespace
