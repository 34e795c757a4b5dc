/*
 * Checks the pure functions and small value types behind the player's controls: key frame search
 * and jumps, balance, boost and rate arithmetic, display texts, the subtitle choice, product links
 * and the decision at the end of a file. Most tests call a function with literal input and compare
 * the whole result, so they need neither a window nor a graph. The subtitle index keeps state
 * between calls, so the order of its steps matters. Times are in units of 100 ns, ten million to
 * the second.
 */
#include "apps/orvid/frame/CommandLineMessage.h"
#include "apps/orvid/frame/PlaybackMath.h"
#include "apps/orvid/frame/ProductLinks.h"
#include "apps/orvid/frame/StreamChoice.h"

#include <gtest/gtest.h>

TEST(PlaybackMath, FindsTheKeyFrameAtOrBefore)
{
    const std::vector<int64_t> keys{100, 200, 300};
    struct Case {
        int64_t time;
        int index;
    };
    // The index is that of the last key not later than the time: 199 still belongs to the key at
    // 100, while 200 already belongs to its own. Before the first key, or with no keys, the answer
    // is -1, so callers must test for it before indexing.
    for (auto [time, index] : {Case{50, -1}, Case{100, 0}, Case{199, 0}, Case{200, 1}, Case{300, 2}, Case{999, 2}})
        EXPECT_EQ(FindKeyFrameIndex(time, keys), index) << time;
    EXPECT_EQ(FindKeyFrameIndex(5, {}), -1);
}

TEST(PlaybackMath, JumpsByKeyFrame)
{
    constexpr int64_t s = 10'000'000;
    const std::vector<int64_t> keys{0, 10 * s, 20 * s};
    // Within a second after a key frame, backward goes to the one before it.
    EXPECT_EQ(KeyFrameJumpTarget(10 * s + s / 2, keys, false), 0);
    // Later than that, it goes back to the key frame just passed.
    EXPECT_EQ(KeyFrameJumpTarget(15 * s, keys, false), 10 * s);
    // At the first key frame it stays there.
    EXPECT_EQ(KeyFrameJumpTarget(0, keys, false), 0);
    // Forward takes the first key after the time, so 12 s leads to 20 s. Past the last key, or
    // without keys, there is no target, which differs from a target of 0.
    EXPECT_EQ(KeyFrameJumpTarget(12 * s, keys, true), 20 * s);
    EXPECT_EQ(KeyFrameJumpTarget(21 * s, keys, true), std::nullopt);
    EXPECT_EQ(KeyFrameJumpTarget(s, {}, true), std::nullopt);
}

TEST(PlaybackMath, BalanceAndBoost)
{
    EXPECT_EQ(BalanceToAttenuation(0), 0);
    EXPECT_EQ(BalanceToAttenuation(100), 10000);
    EXPECT_EQ(BalanceToAttenuation(-100), -10000);
    // The curve is not linear: half way gives 1505, which matches 5000 × log10(2) = 1505.15 with
    // the fraction dropped, and not 5000. The sign follows the side of the balance.
    EXPECT_EQ(BalanceToAttenuation(50), 1505);

    // One step multiplies the boost by 10^0.2, about 1.58. The result stays within 1 to 100, so a
    // decrease at 1 and an increase at 100 change nothing.
    EXPECT_FLOAT_EQ(StepVolumeBoost(1, BoostStep::Increase), std::pow(10.0f, 0.2f));
    EXPECT_FLOAT_EQ(StepVolumeBoost(1, BoostStep::Decrease), 1);
    EXPECT_FLOAT_EQ(StepVolumeBoost(50, BoostStep::Maximum), 100);
    EXPECT_FLOAT_EQ(StepVolumeBoost(100, BoostStep::Increase), 100);
    EXPECT_FLOAT_EQ(StepVolumeBoost(50, BoostStep::Minimum), 1);
}

TEST(PlaybackMath, RatesAndTexts)
{
    EXPECT_EQ(FileRateOfLevel(0), 1.0);
    EXPECT_EQ(FileRateOfLevel(2), 4.0);
    // Each level doubles or halves the rate, so level -3 gives 1/8. Powers of two are exact in a
    // double, which is why plain equality works here.
    EXPECT_EQ(FileRateOfLevel(-3), 0.125);
    EXPECT_EQ(RateDisplayText(0, 1.0), "Play");
    EXPECT_EQ(RateDisplayText(1, 2.0), "> x 2.0");
    // The sign of the level picks the arrow, and the rate is shown with one decimal. 0.25 lies
    // exactly between 0.2 and 0.3, and the text takes the lower digit.
    EXPECT_EQ(RateDisplayText(-2, 0.25), "< x 0.2");
    // An attenuation of -10000 counts as silence and shows 0%, although the position passed is 40.
    EXPECT_EQ(VolumeDisplayText(-10000, 40), "Vol: 0%");
    EXPECT_EQ(VolumeDisplayText(-800, 40), "Vol: 40%");
    // 37,255,000,000 units are 3725.5 s: one hour, two minutes and five seconds, with the half
    // second dropped.
    EXPECT_EQ(ClockLabel(37'255'000'000), "[01:02:05] ");
    EXPECT_EQ(SecondsToTime("3725"), 37'250'000'000);
    EXPECT_EQ(SecondsToTime("x"), std::nullopt);
}

TEST(SubtitleIndex, TogglesAndSteps)
{
    SubtitleIndex index;
    index.Toggle();
    EXPECT_EQ(index.Shown(), 0) << "from none the first stream comes on";
    index.Toggle();
    EXPECT_FALSE(index.IsOn());
    EXPECT_EQ(index.Remembered(), 0);
    // Stepping while off moves the remembered choice and keeps it off.
    index.Step(3, true);
    index.Step(3, true);
    EXPECT_FALSE(index.IsOn());
    EXPECT_EQ(index.Remembered(), 2);
    // With three streams the remembered index runs 0, 1, 2 and then wraps to 0. Stepping back from
    // 0 wraps to 2 in the same way.
    index.Step(3, true);
    EXPECT_EQ(index.Remembered(), 0);
    index.Toggle();
    index.Step(3, false);
    EXPECT_EQ(index.Shown(), 2);
}

TEST(StreamChoice, MenuAndControllerTexts)
{
    EXPECT_EQ(StreamGroupItemText({0, "Audio off", 0, false}, 0), "Disabled");
    // The language is appended in brackets unless the name already contains it, as "English AC3"
    // does. An ampersand is doubled because a single one would mark a menu shortcut.
    EXPECT_EQ(StreamGroupItemText({0, "Track 1", 1033, false}, 0), "Track 1 (English)");
    EXPECT_EQ(StreamGroupItemText({0, "English AC3", 1033, false}, 0), "English AC3");
    EXPECT_EQ(StreamGroupItemText({0, "A&B", 0, false}, 3), "A&&B (Unknown 3)");
    EXPECT_EQ(AudioTrackItemText("A: Undetermined default audio"), "Audio: Default Audio");
}

TEST(CommandLineMessage, TakesTheProductsLinks)
{
    QStringList withLink{"a.mp3", "MDRLINK://x/y.vid", "b.mp3"};
    // The call changes its argument: links move from the list into the result, and the remaining
    // names keep their order. The scheme matches in either case, while the link keeps its
    // spelling.
    EXPECT_EQ(TakeProductLinks(withLink), QStringList{"MDRLINK://x/y.vid"});
    EXPECT_EQ(withLink, (QStringList{"a.mp3", "b.mp3"}));
}

TEST(ProductLinks, ReadsKindSizeAndName)
{
    auto package = ParseProductLink("mdrlink://Site.example/fx/Snow.52341.duv");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->kind, ProductLinkKind::EffectPackage);
    // The link is lowered in case, and both the extension and the size before it are cut from the
    // address.
    EXPECT_EQ(package->source, "http://site.example/fx/snow");
    EXPECT_EQ(package->localName, "snow");
    EXPECT_EQ(package->expectedSize, 52341);

    auto song = ParseProductLink("mdrlink://site.example/k/song.aud");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->source, "http://site.example/k/song");

    // Refused in turn: an unlisted extension, a size of zero, a video without a size, a name made
    // of dots alone, and a negative size. The song above passes without a size, so that demand
    // depends on the kind.
    for (const char* refused : {"mdrlink://a/b.exe", "mdrlink://a/b.0.vid", "mdrlink://a/b.vid",
                                "mdrlink://a/...12.vid", "mdrlink://a/x.-5.duv"})
        EXPECT_EQ(ParseProductLink(refused), std::nullopt) << refused;
}

TEST(ProductLinks, SplitsAndJoins)
{
    EXPECT_EQ(SplitStringA(" a , b ,c ", ','), (QStringList{"a", "b", "c"}));
    // The limit counts the parts returned: the last one keeps its separators and inner spaces, and
    // loses just the outer ones.
    EXPECT_EQ(SplitStringA(" a , b ,c ", ',', 2), (QStringList{"a", "b ,c"}));
    EXPECT_EQ(JoinStrings({"a", "b"}, ';'), "a;b");
    EXPECT_EQ(JoinStrings({}, ';'), "");
}

TEST(PlaybackMath, TheEndOfAFilePlaysItAgainUntilTheLoopCountThenFinishes)
{
    struct Case {
        int playedBefore;
        bool forever;
        int count;
        bool rewind, exitFullScreen, fullScreen;
        bool again, rewound, leaves;
    };
    // The file plays again if looping is endless or playedBefore + 1 is below the count: 1 of 3
    // repeats, 2 of 3 finishes. Rewinding and leaving full screen are considered only when it
    // finishes, and leaving also needs full screen to be on. A count of 0 or -5 finishes after the
    // first play.
    const Case cases[] = {
        {0, false, 1, false, true, true, false, false, true},  {0, false, 3, true, true, true, true, false, false},
        {1, false, 3, true, true, true, true, false, false},   {2, false, 3, true, true, false, false, true, false},
        {9, true, 1, true, true, true, true, false, false},    {0, false, 0, false, false, true, false, false, false},
        {0, false, -5, true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        const EndOfFileSteps steps =
            EndOfFileStepsFor(c.playedBefore, c.forever, c.count, c.rewind, c.exitFullScreen, c.fullScreen);
        EXPECT_EQ(steps.playAgain, c.again) << c.playedBefore << " of " << c.count;
        EXPECT_EQ(steps.rewind, c.rewound) << c.playedBefore << " of " << c.count;
        EXPECT_EQ(steps.leaveFullScreen, c.leaves) << c.playedBefore << " of " << c.count;
    }
}
