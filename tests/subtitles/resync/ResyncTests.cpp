/*
 * Gives some subtitle lines new times and checks where the others land. Load fills a resync from a
 * list of starts, ModStart and ModEnd set anchors, and UpdatePreview works out the remaining times
 * in the copy that Line reads, so it has to run before the check. ShiftStartTimes changes that
 * copy at once. Lines are timed in milliseconds, whereas the rt arguments count units of 100
 * nanoseconds.
 */
#include "subtitles/resync/SubtitleResync.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

/// Text lines at the given starts, each one second long.
void Load(CSubtitleResync& resync, const std::vector<int>& starts)
{
    // The source ends with this function, so the resync must keep lines of its own. The starts
    // need not ascend.
    CSimpleTextSubtitle source;
    for (size_t i = 0; i < starts.size(); ++i)
        source.Append({.text = QString::number(i), .start = starts[i], .end = starts[i] + 1000, .readOrder = int(i)});
    source.CreateSegments();
    resync.LoadText(source, 25);
}

std::vector<int> Steps(int count, int step, int first = 0)
{
    std::vector<int> starts;
    for (int i = 0; i < count; ++i)
        starts.push_back(first + i * step);
    return starts;
}

const STSEntry& Line(const CSubtitleResync& resync, int row)
{
    return resync.Copy().entries.at(size_t(row));
}

} // namespace

TEST(SubtitleResync, OneAnchorShiftsItsSegmentAndASetEndStays)
{
    CSubtitleResync resync;
    Load(resync, Steps(10, 1000));
    resync.ModStart(3, 5000, false);
    resync.ModEnd(3, 6500, false);
    resync.UpdatePreview();
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(Line(resync, row).start, row * 1000 + 2000) << row;
    EXPECT_EQ(Line(resync, 2).end, 5000);
    // The shift of 2000 alone would put this end at 6000.
    EXPECT_EQ(Line(resync, 3).end, 6500);
}

TEST(SubtitleResync, TwoAnchorsStretchTheLineThroughThem)
{
    {
        CSubtitleResync resync;
        Load(resync, Steps(30, 1000));
        resync.ModStart(10, 11000, false);
        resync.ModStart(20, 22000, false);
        resync.UpdatePreview();
        // The anchors take 10 s to 11 s and 20 s to 22 s, a factor of 1.1 that also stretches the
        // length of a line.
        EXPECT_EQ(Line(resync, 15).start, 16500);
        EXPECT_EQ(Line(resync, 15).end - Line(resync, 15).start, 1100);
        EXPECT_EQ(Line(resync, 5).start, 5500);   // before the first anchor, on its line
        EXPECT_EQ(Line(resync, 25).start, 27500); // after the last
        EXPECT_EQ(Line(resync, 20).start, 22000);
    }
}

TEST(SubtitleResync, AnchorsWithOneOriginalStartHoldTheRowsBetween)
{
    CSubtitleResync resync;
    Load(resync, {0, 1000, 1000, 1000, 3000});
    resync.ModStart(1, 1500, false);
    resync.ModStart(3, 2500, false);
    resync.UpdatePreview();
    // Both anchors come from 1000, so no slope can be worked out between them, and this row keeps
    // its own times.
    EXPECT_EQ(Line(resync, 2).start, 1000);
    EXPECT_EQ(Line(resync, 2).end, 2000);
}

TEST(SubtitleResync, ASegmentsAnchorsMoveNoOtherSegment)
{
    CSubtitleResync resync;
    Load(resync, {0, 1000, 2000, 500, 1500});
    // Row 3 starts before row 2, which opens a new segment there.
    EXPECT_TRUE(resync.Flags(3) & CSubtitleResync::kSegmentBreak);
    resync.ModStart(1, 4000, false);
    resync.UpdatePreview();
    EXPECT_EQ(Line(resync, 2).start, 5000);
    EXPECT_EQ(Line(resync, 3).start, 500);
    EXPECT_EQ(Line(resync, 4).start, 1500);
    resync.ToggleSegmentBreak(3);
    resync.UpdatePreview();
    // With the break gone the shift of 3000 reaches this row too, from 1500 to 4500.
    EXPECT_EQ(Line(resync, 4).start, 4500);
}

TEST(SubtitleResync, NearestLine)
{
    CSubtitleResync resync;
    int64_t rt = 20'000'000;
    EXPECT_EQ(resync.FindNearestSub(rt, false), -2);
    EXPECT_EQ(rt, 0); // moved back 5 s, not below 0
    Load(resync, {600'000, 601'000});
    rt = 0;
    EXPECT_EQ(resync.FindNearestSub(rt, true), 0);
    EXPECT_EQ(rt, 6'000'000'000);
    rt = 6'015'000'000;
    // 601.5 s is past the last start, so the search forward finds nothing and must leave the time
    // alone.
    EXPECT_EQ(resync.FindNearestSub(rt, true), -1);
    EXPECT_EQ(rt, 6'015'000'000);
    rt = 6'005'000'000;
    EXPECT_EQ(resync.FindNearestSub(rt, false), 0);
}

TEST(SubtitleResync, AShiftThatWouldOverlapIsRefused)
{
    CSubtitleResync resync;
    Load(resync, {0, 1050, 3000});
    int64_t rt = 0;
    // Row 1 would start at 950, while row 0 ends at 1000.
    EXPECT_FALSE(resync.ShiftStartTimes(1, -100, rt));
    EXPECT_TRUE(resync.ShiftStartTimes(2, -100, rt));
    EXPECT_EQ(rt, 29'000'000);
    EXPECT_EQ(resync.Times(2).orgStart, 2900);
    EXPECT_EQ(Line(resync, 2).start, 2900) << "the saved copy moves by the shift, once";
    EXPECT_TRUE(resync.ShiftStartTimes(2, 100, rt));
    EXPECT_TRUE(resync.ShiftStartTimes(2, 100, rt));
    EXPECT_EQ(Line(resync, 2).start, 3100);
    EXPECT_EQ(Line(resync, 2).end, 4100);
}

TEST(SubtitleResync, Times)
{
    EXPECT_EQ(CSubtitleResync::FormatTime(-1500), "-00:00:01.500");
    // Writing allows three digits of hours, but reading refuses 24 hours and more.
    EXPECT_EQ(CSubtitleResync::FormatTime(360'000'000), "100:00:00.000");
    const std::pair<const char*, std::optional<int>> cases[] = {
        {" -00:00:01.500 ", -1500}, {"01:23:45.678", 5'025'678},  {"24:00:00.000", {}}, {"1:2:3", {}},
        {"00:60:00.000", {}},       {"00:00:00.99999999999", {}},
    };
    for (const auto& [text, ms] : cases)
        EXPECT_EQ(CSubtitleResync::ParseTime(text), ms) << text;
}

TEST(SubtitleResync, SavesTimesBeforeZeroAsZeroInTheFilesEncoding)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("lines.srt");
    CSubtitleResync resync;
    Load(resync, {500, 2000});
    // Save takes the path and the encoding from the copy, and lines loaded from memory come
    // without a file.
    resync.Copy().path = path;
    resync.Copy().encoding = TextEncoding::Utf16LE;
    resync.Copy().entries[0].text = QString::fromUtf8("零 ünï");
    // The shift of -1000 puts row 0 at -500 to 500. In the file its start becomes 0, and its end
    // stays 500.
    resync.ModStart(1, 1000, false);
    resync.UpdatePreview();
    ASSERT_TRUE(resync.Save());
    CSimpleTextSubtitle saved;
    ASSERT_TRUE(saved.Open(path));
    ASSERT_EQ(saved.entries.size(), 2u);
    EXPECT_EQ(saved.encoding, TextEncoding::Utf16LE);
    EXPECT_EQ(saved.entries[0].start, 0);
    EXPECT_EQ(saved.entries[0].end, 500);
    EXPECT_EQ(saved.entries[0].text, QString::fromUtf8("零 ünï"));
}
