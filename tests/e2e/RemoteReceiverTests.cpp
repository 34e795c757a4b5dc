/*
 * Feeds remote-control reports to a running player through a FIFO and judges the effect by ear,
 * from the loudness of its sound. The FIFO, its id file and the environment variable must exist
 * before the player starts, since the child inherits its environment then.
 */
#include "e2e/Player.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// Writes one report to the FIFO that stands for the receiver's node, as the kernel hands one in a read.
void Press(const QString& node, const QByteArray& report)
{
    // Opening a FIFO for writing blocks until a reader has it open, so this also waits for the
    // player.
    const int fd = open(QFile::encodeName(node).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, report.constData(), size_t(report.size())), report.size());
    close(fd);
}

} // namespace

TEST(RemoteReceiver, ThePlayPauseKeyPausesThePlayerAndPlaysItAgain)
{
    const QString devices = ScratchPath("hidraw");
    QDir().mkpath(devices);
    const QString node = devices + "/hidraw0";
    ASSERT_EQ(mkfifo(QFile::encodeName(node).constData(), 0600), 0);
    QFile id(node + ".id");
    ASSERT_TRUE(id.open(QIODevice::WriteOnly));
    id.write("4572:4572\n");
    id.close();
    qputenv("MELODRA_HIDRAW_DEVICES", QFile::encodeName(devices));
    // The 30 s outlast the waits below, at most 10 + 5 + 1 + 5 = 21 s, so silence means a pause
    // and not the end.
    const QString tone =
        FfmpegFixture("long tone.wav", "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=30\"");
    PlayerProcess player({tone});
    player.WaitForWindow();
    ASSERT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(200) > 3000; }, 10s)) << "the tone did not start";

    // The explicit length keeps the zero bytes, at the first of which a plain C string would end.
    const QByteArray playPause("\x03\x08\0\0\0\0\0\0", 8);
    Press(node, playPause);
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(300) < 300; }, 5s)) << "the key did not pause";
    // A report of another length is dropped whole.
    Press(node, playPause + QByteArray(1, 0));
    // Longer than the 500 ms measured next, so that window holds only sound from after the report.
    std::this_thread::sleep_for(1s);
    EXPECT_LT(player.LoudnessOfLast(500), 300) << "a report of 9 bytes was taken";
    Press(node, playPause);
    EXPECT_TRUE(WaitUntil([&] { return player.LoudnessOfLast(200) > 3000; }, 5s)) << "the key did not play again";
    EXPECT_EQ(player.Close().exitCode, 0);
    qunsetenv("MELODRA_HIDRAW_DEVICES");
}
