/*
 * Checks two helpers of the save dialog without opening it: the shortening of long names and the
 * progress figures computed from bytes copied, total bytes and elapsed time in 100 ns units.
 */
#include "apps/orvid/dialogs/SaveDlg.h"

#include <gmock/gmock.h>

TEST(SaveDlg, ShortensLongNamesInTheMiddle)
{
    const QString sixty(60, 'a');
    EXPECT_EQ(ShortenedName(sixty), sixty);
    // 17 + 1 + 43 makes 61, one over the limit. The single middle letter gives way to two dots, so
    // the result is 62 long, longer than its input.
    const QString sixtyOne = QString(17, 'h') + QString(1, 'm') + QString(43, 't');
    EXPECT_EQ(ShortenedName(sixtyOne), QString(17, 'h') + ".." + QString(43, 't'));
    EXPECT_EQ(ShortenedName(sixtyOne).size(), 62);
}

TEST(SaveDlg, ReportsSpeedAndTimeLeftOnlyOnceTheCopyRuns)
{
    // With no time elapsed there is no rate to divide by, so speed and time left are 0.
    const CopyProgress before = CopyProgress::Of(0, 10 << 20, 0);
    EXPECT_EQ(before.kbPerSecond, 0);
    EXPECT_EQ(before.secondsLeft, 0);
    EXPECT_EQ(before.percent, 0);

    // 2 MiB of 10 in 2 s: 1024 KB/s, 8 s left, 20 %.
    const CopyProgress running = CopyProgress::Of(2 << 20, 10 << 20, 20'000'000);
    EXPECT_EQ(running.copiedKb, 2048);
    EXPECT_EQ(running.totalKb, 10240);
    EXPECT_EQ(running.kbPerSecond, 1024);
    EXPECT_EQ(running.secondsLeft, 8);
    EXPECT_EQ(running.percent, 20);

    EXPECT_EQ(CopyProgress::Of(5000, 0, 10'000'000).percent, 0) << "a total of 0 keeps the bar at 0";
}
