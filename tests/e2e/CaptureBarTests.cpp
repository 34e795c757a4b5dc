// The capture bar in the real program: a camera opened at start on a small screen, then closed.

#include "e2e/Player.h"
#include "support/FileCameras.h"
#include "support/Fixtures.h"
#include "support/Ports.h"

#include <gtest/gtest.h>

#include "platform/base/Paths.h"

#include <QFile>

namespace {

using namespace std::chrono_literals;

const QRect kScreen{0, 0, 1366, 768};

TEST(CaptureBar, TheWindowStaysOnTheScreenAndGivesBackItsHeightWhenTheCameraCloses)
{
    // The baseline run has no camera plugged in by this test; its scope ends the player before the
    // second one starts, and only the window's rectangle outlives it.
    ForgetStoredState();
    QRect alone;
    {
        PlayerProcess player;
        player.WaitForWindow();
        alone = player.WindowRect();
        ASSERT_EQ(player.Close().exitCode, 0);
    }

    // The settings are written after this and before the second player starts, so that run begins
    // with them alone.
    ForgetStoredState();
    CameraFolder cameras;
    cameras.Plug(0, Stream422(), "Desk Camera");
    const int port = FreeLocalPort();
    {
        // The block's end destroys the QFile, which flushes and closes it, so the whole text is on
        // disk before the player starts.
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nAutoOpenLastCamera=1\n").arg(port).toUtf8());
    }
    PlayerProcess player;
    player.WaitForWindow();
    ASSERT_TRUE(player.WaitUntilSaid("Ready")) << player.Said().join('\n').toStdString();
    // The bar takes its room from the view, and the window grows by what the screen has left.
    ASSERT_TRUE(WaitUntil([&] { return player.WindowRect().height() != alone.height(); }, 10s));
    const QRect withBar = player.WindowRect();
    // Edges count as inside: a window at y 100 may be 668 high, its last row being 767, but not
    // 669.
    EXPECT_TRUE(kScreen.contains(withBar))
        << withBar.x() << "," << withBar.y() << " " << withBar.width() << "x" << withBar.height();

    RunProcess(
        {"curl", "--silent", "--max-time", "20", QString("http://127.0.0.1:%1/command.html?wm_command=804").arg(port)});
    ASSERT_TRUE(player.WaitUntilSaid("Closed"));
    // Only the height must match the baseline; the window may have moved, as long as it is still
    // on the screen.
    EXPECT_TRUE(WaitUntil([&] { return player.WindowRect().height() == alone.height(); }, 5s))
        << "with the bar " << withBar.height() << ", after it " << player.WindowRect().height() << ", without "
        << alone.height();
    EXPECT_TRUE(kScreen.contains(player.WindowRect()));
    EXPECT_EQ(player.Close().exitCode, 0);
}

} // namespace
