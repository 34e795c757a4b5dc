#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(EndOfFile, TheLoopCountPlaysAFileThatManyTimesAndThenStops)
{
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The tool bar plays each file once, so the playback options say how often.
    ini.write("[Settings]\nMovieLoop=0\nLoopNum=3\nRewind=1\n");
    ini.close();
    const QString tone = FfmpegFixture("one second tone.wav",
                                       "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=1\"");
    PlayerProcess player({tone});
    player.WaitForWindow();
    ASSERT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(200) > 3000; }, 10s)) << "the tone did not start";
    // The third playing still sounds past two seconds; after it the player stays quiet.
    std::this_thread::sleep_for(2200ms);
    EXPECT_GT(player.LoudnessOfLast(200), 3000) << "the file was not played again";
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) < 300; }, 5s)) << "the file played on";
    std::this_thread::sleep_for(2000ms);
    EXPECT_LT(player.LoudnessOfLast(1500), 300) << "the file played on past its count";
    EXPECT_EQ(player.Close().exitCode, 0);
}
