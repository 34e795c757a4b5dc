/*
 * Plays a film of one flat colour and reads from a small spot near the window's bottom whether
 * controls cover it. The test enters full screen, expects the spot covered, then film-coloured
 * after the time-out, and covered again once F11 restores the window.
 */
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kFilmColour = qRgb(40, 170, 60);

/// Whether the film shows where the player bar stands while the window is not full screen.
bool FilmWhereTheBarIs(const QImage& window)
{
    // In a 1920x1080 window this is the 20-pixel square from (630, 1010).
    const QRect spot(window.width() / 3 - 10, window.height() - 70, 20, 20);
    return ShareNear(window, spot, kFilmColour) > 0.9;
}

TEST(FullScreen, TheControlsShowForTheirTimeOutThenGiveTheFilmTheirRoom)
{
    // Written and closed before the player starts, so that the settings are on disk by then.
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nFullScreenCtrls=1\nFullScreenCtrlsTimeOut=2\n");
    ini.close();
    // qRgb sets the alpha byte, so the mask drops it: ffmpeg gets 0x28aa3c.
    const QString film = FfmpegFixture("full screen film.mp4", QString("-f lavfi -i color=c=0x%1:s=320x240:r=25:d=60 "
                                                                       "-c:v libx264 -pix_fmt yuv420p")
                                                                   .arg(kFilmColour & 0xffffff, 6, 16, QChar('0')));
    PlayerProcess player({film});
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitForPicture(ShowsColour(kFilmColour))) << "the film did not show";
    const QRect before = player.WindowRect();

    player.Keys({"F11"});
    ASSERT_TRUE(WaitUntil([&] { return player.WindowRect().width() > before.width(); }, std::chrono::seconds(10)))
        << "the window did not go full screen";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FilmWhereTheBarIs(player.WindowPicture())) << "the controls show as full screen begins";
    EXPECT_TRUE(player.WaitForPicture(FilmWhereTheBarIs, std::chrono::seconds(10)))
        << "the controls did not hide after their time-out";
    // The clock starts only after the window is seen to have grown, so less than the full two
    // seconds may be measured.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));

    player.Keys({"F11"});
    EXPECT_TRUE(WaitUntil([&] { return player.WindowRect().width() == before.width(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(player.WaitForPicture([](const QImage& window) { return !FilmWhereTheBarIs(window); }))
        << "the player bar is back out of full screen";
}

} // namespace
