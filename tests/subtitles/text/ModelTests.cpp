/*
 * Checks the subtitle model without files: how entries become time segments, how times are looked
 * up, and how styles and code page text are kept. Segments hold indices into `entries` ordered by
 * readOrder, and they can be built in one go or kept up to date entry by entry. The tests compare
 * them with lists worked out by brute force. An entry covers its start but not its end.
 */
#include "platform/base/Random.h"
#include "subtitles/text/EntryText.h"
#include "subtitles/text/Samples.h"

TEST(SubtitleModel, ASegmentListsOnlyTheEntriesReadFirst)
{
    // Entries that begin one after another and end together, read in the opposite order.
    constexpr int kCount = 1000;
    // Append leaves the segments to one later CreateSegments, while Add keeps them current; both
    // ways must give the same lists.
    CSimpleTextSubtitle bulk;
    CSimpleTextSubtitle added;
    for (int i = 0; i < kCount; ++i) {
        const STSEntry entry{.text = "x", .start = i, .end = kCount, .readOrder = kCount - i};
        bulk.Append(entry);
        added.Add(entry);
    }
    bulk.CreateSegments();
    for (const CSimpleTextSubtitle* subtitle : {&bulk, &added}) {
        for (const int time : {0, 100, kCount - 1}) {
            // At `time` the entries 0 to `time` are visible, and a later index is read earlier. If
            // the limit cuts the list, the highest indices stay: for a size of n it runs from
            // `time` down to `time` + 1 - n.
            std::vector<int> expected(std::min<size_t>(time + 1, STSTimeSegment::kMostEntries));
            std::iota(expected.rbegin(), expected.rend(), time + 1 - int(expected.size()));
            ASSERT_TRUE(subtitle->SearchSegment(time, 25).segment);
            EXPECT_EQ(subtitle->SearchSegment(time, 25).segment->entries, expected) << time;
        }
    }
}

TEST(SubtitleModel, SegmentsListWhatIsVisibleInReadOrder)
{
    constexpr int kSpan = 100;
    // The fixed seed gives the same entries on each run, so a failing round can be repeated.
    RandomGenerator random(1);
    for (int round = 0; round < 100; ++round) {
        CSimpleTextSubtitle subtitle;
        for (int i = 0; i < 12; ++i) {
            const int start = random.Next() % kSpan;
            // 5 and 12 share no factor, so the read orders 0, 5, 10, 3, 8 and so on are all
            // different and sorting by them has no ties. A length of 0 can occur, and such an
            // entry is visible at no time.
            subtitle.Add({.text = "x", .start = start, .end = start + random.Next() % 30, .readOrder = i * 5 % 12});
        }
        const auto check = [&] {
            for (int time = -1; time < 2 * kSpan; ++time) {
                std::vector<int> visible;
                for (int i = 0; i < std::ssize(subtitle.entries); ++i) {
                    if (subtitle.entries[i].start <= time && time < subtitle.entries[i].end)
                        visible.push_back(i);
                }
                std::ranges::sort(visible, {}, [&](int i) { return subtitle.entries[i].readOrder; });
                const STSTimeSegment* segment = subtitle.SearchSegment(time, 25).segment;
                ASSERT_EQ(segment ? segment->entries : std::vector<int>(), visible) << round << ' ' << time;
            }
        };
        check();
        // Sorting moves entries to other indices, so the segments must follow.
        subtitle.Sort(true);
        check();
    }
}

TEST(SubtitleModel, SearchesSayWhereATimeFalls)
{
    CSimpleTextSubtitle subtitle;
    // This entry is blank and the next ends before it starts; neither is kept, as the list after
    // Sort shows.
    subtitle.Add({" ", true, 0, 10});
    subtitle.Add({"backwards", true, 10, 0});
    subtitle.Add({.text = "upper", .start = 20, .end = 30, .layer = 1});
    EXPECT_EQ(subtitle.SearchSegment(5, 25).index, -1);
    subtitle.Add({"lower", true, 20, 30});
    subtitle.Add({"first", true, 0, 10});
    // Entries with the same start are ordered by layer, so "lower" comes before "upper" although
    // it was added later.
    subtitle.Sort();
    EXPECT_EQ(Describe(subtitle), (Lines{"0-10 first", "20-30 lower", "20-30 upper"}));

    // The gap from 10 to 20 counts as segment 1. SearchSub gives the last entry begun by then, so
    // 15 gives 0, but of the two that start at 20 it gives the first.
    for (const auto [time, segment, entry] : {std::array{-5, -1, -1}, {0, 0, 0}, {15, 1, 0}, {20, 2, 1}, {30, 3, 2}}) {
        EXPECT_EQ(subtitle.SearchSegment(time, 25).index, segment) << time;
        EXPECT_EQ(subtitle.SearchSub(time, 25), entry) << time;
    }
}

TEST(SubtitleModel, ARedefinedStyleMovesAsideWithItsEntries)
{
    CSimpleTextSubtitle subtitle;
    subtitle.AddStyle("", {.relativeTo = STSStyle::kRelativeToVideo});
    subtitle.AddStyle("Title3", {});
    subtitle.AddStyle("Title4", {});
    // The leading stars are no part of the style's name.
    subtitle.Add({"x", true, 0, 1, "**Title3"});
    subtitle.AddStyle("Title3", {});
    // The old Title3 has to give way. Title4 is taken, so it becomes Title5, and the entry that
    // used it goes along.
    subtitle.AddStyle("Title3", {.shearX = 1});

    EXPECT_EQ(subtitle.entries[0].style, "Title5");
    EXPECT_EQ(subtitle.styles.at("Title3").shearX, 1);
    EXPECT_EQ(subtitle.GetStyleCopy(0), STSStyle{.relativeTo = STSStyle::kRelativeToVideo});
}

TEST(SubtitleStyle, SettingsStringRoundTripsOrGivesTheDefault)
{
    EXPECT_EQ(
        StyleToString({}),
        "20;20;20;20;2;0;2.000000;2.000000;3.000000;3.000000;0xffffff;0x00ffff;0x000000;0x000000;0x00;0x00;0x00;"
        "0x80;1;Arial;18.000000;100.000000;100.000000;0.000000;700;0;0;0;0;0.000000;0.000000;0.000000;0.000000;2");
    const STSStyle style{{1, 2, 3, 4},
                         5,
                         1,
                         6,
                         7,
                         8,
                         9.5,
                         {10, 11, 12, 13},
                         {14, 15, 16, 17},
                         134,
                         "宋体",
                         18,
                         19,
                         20,
                         21,
                         400,
                         true,
                         false,
                         true,
                         22,
                         23,
                         24,
                         25,
                         -26,
                         0,
                         0,
                         1};
    EXPECT_EQ(StringToStyle(StyleToString(style)), style);
    // 9.5 is written as 9.500000, so the field becomes "x00000". One unreadable field discards the
    // whole string, and so does a string that is too short.
    EXPECT_EQ(StringToStyle(StyleToString(style).replace("9.5", "x")), STSStyle());
    EXPECT_EQ(StringToStyle("1;2;"), STSStyle());
}

TEST(EntryText, CharacterSetSwitchesAreFollowedBothWays)
{
    const QString text = "é{\\fe128}ボ{\\b1\\fe134}中{\\fe}é";
    // Each byte is held as one Latin-1 character. The second byte of ボ in set 128 is '{' itself,
    // and an empty \fe returns to the set given by the caller.
    const QString bytes = QString::fromLatin1("\xE9{\\fe128}\x83{{\\b1\\fe134}\xD6\xD0{\\fe}\xE9");
    EXPECT_EQ(TaggedTextToCodePage(text, 0), bytes);
    EXPECT_EQ(TaggedTextFromCodePage(bytes, 0), text);
    // Index 10 is that second byte and is passed over; the tag starts at 11.
    EXPECT_EQ(FindCharInText(bytes, u'{', 2, false, 0), 11);
    // 0xFF starts no character, and the last 0xD6 lacks its second byte, so both stay as Latin-1.
    EXPECT_EQ(TextFromCodePage(QString::fromLatin1("\xD6\xD0\xFF\xD6"), 134), "中ÿÖ");

    CSimpleTextSubtitle subtitle;
    subtitle.Add({"x", false, 0, 1});
    // The entry was added with false and keeps its text as code page bytes. A line break is stored
    // as \N, and a brace that isn't closed is plain text.
    subtitle.SetStr(0, text + "\n\\h{open", true);
    EXPECT_EQ(subtitle.entries[0].text, bytes + "\\N\\h{open");
    EXPECT_EQ(subtitle.GetStrW(0, false), "éボ中é\n {open");
}
