/*
 * Checks that shifting subtitle lines through the player's web commands ends up in the .srt file
 * itself. The test writes a film and a subtitle of the same base name, starts the player with the
 * web server on, pauses, and seeks into a gap between lines. It then sends the shift commands and
 * polls the file with ffprobe. The settings and the subtitle must be on disk before the player
 * starts.
 */
#include "e2e/Player.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Ports.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr char kSubtitle[] = "1\n00:00:05,000 --> 00:00:06,000\nfirst\n\n"
                             "2\n00:00:10,000 --> 00:00:11,500\nsecond\n\n"
                             "3\n00:00:15,000 --> 00:00:16,000\nthird\n\n";

/// Each line of a subtitle file as ffprobe reads it: its start and its length, in milliseconds.
std::vector<std::pair<int, int>> ProbedLines(const QString& path)
{
    const QByteArray csv =
        RunProcess({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time", "-of", "csv=p=0", path})
            .output;
    std::vector<std::pair<int, int>> lines;
    for (const QByteArray& row : csv.split('\n')) {
        const QList<QByteArray> fields = row.trimmed().split(',');
        // ffprobe prints seconds, so "10.200000,1.500000" becomes {10200, 1500}; rounding keeps a
        // product just under a whole number from losing a millisecond. The empty row after the
        // last newline has one field and is dropped.
        if (fields.size() == 2)
            lines.emplace_back(qRound(fields[0].toDouble() * 1000), qRound(fields[1].toDouble() * 1000));
    }
    return lines;
}

TEST(SubtitleResync, TheRemotesKeysShiftALineAndTheLinesAfterItAndSaveThemOnceItIsLeft)
{
    const int port = FreeLocalPort();
    QFile ini(UserDataFolder() + "/Melodra.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\n").arg(port).toUtf8());
    ini.close();
    const QString folder = ScratchPath("resync");
    // QFile::copy refuses to overwrite, so a film left by an earlier run would fail the copy
    // below.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString film = folder + "/film.mp4";
    ASSERT_TRUE(QFile::copy(FfmpegFixture("resync film.mp4", "-f lavfi -i testsrc=s=320x240:r=25:d=30 -c:v libx264 "
                                                             "-pix_fmt yuv420p"),
                            film));
    const QString subtitle = folder + "/film.srt";
    QFile srt(subtitle);
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write(kSubtitle);
    srt.close();

    PlayerProcess player({film});
    player.WaitForWindow();
    const auto fetch = [&](const QString& target) {
        return RunProcess(
                   {"curl", "--silent", "--max-time", "20", QString("http://127.0.0.1:%1%2").arg(port).arg(target)})
            .output;
    };
    const auto command = [&](const QString& query) { return !fetch("/command.html?" + query).isNull(); };
    ASSERT_TRUE(WaitUntil([&] { return fetch("/status.html").contains("'00:00:30'"); })) << "the film opened";
    ASSERT_TRUE(command("wm_command=888"));
    // Seven seconds lies between the first line's end at 6 and the second's start at 10, so the
    // next line is the second.
    ASSERT_TRUE(command("wm_command=-1&position=0:00:07"));
    ASSERT_TRUE(WaitUntil([&] { return fetch("/status.html").contains("'00:00:07'"); }));
    ASSERT_TRUE(command("wm_command=32781")) << "next line: the second";
    ASSERT_TRUE(command("wm_command=32783"));
    ASSERT_TRUE(command("wm_command=32783"));
    ASSERT_TRUE(command("wm_command=32782"));
    ASSERT_TRUE(command("wm_command=32783"));
    ASSERT_TRUE(command("wm_command=887")) << "playing on leaves the line";
    // Three presses of 32783 and one of 32782 leave two steps of 100 ms: 10000 becomes 10200 and
    // 15000 becomes 15200. The first line and all lengths stay.
    const std::vector<std::pair<int, int>> expected = {{5000, 1000}, {10200, 1500}, {15200, 1000}};
    std::vector<std::pair<int, int>> lines;
    EXPECT_TRUE(WaitUntil(
        [&] {
            lines = ProbedLines(subtitle);
            return lines == expected;
        },
        std::chrono::seconds(15)));
    // Stops here on a wrong count, since the loop indexes `expected` by the lines read.
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, expected[i].first) << i;
        EXPECT_EQ(lines[i].second, expected[i].second) << i;
    }
}

} // namespace
