/*
 * Feeds small literal inputs to the text, language, colour, geometry, timecode and file helpers
 * and compares exact results. Nearly every check stands alone; the geometry test reuses one result
 * object, and the file test creates scratch files before it searches for them. Several lookups are
 * joined into one string, so a wrong part shows up in the whole.
 */
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "util/ColorSpaces.h"
#include "util/Files.h"
#include "util/Geometry.h"
#include "util/Languages.h"
#include "util/NamedColors.h"
#include "util/Text.h"
#include "util/Timecode.h"

#include <gmock/gmock.h>

#include <numbers>

using testing::ElementsAre;
using testing::FieldsAre;
using testing::FloatEq;

TEST(Languages, TheFirstMatchingRowWins)
{
    EXPECT_EQ(LcidOfIso6392("DEU"), 1031u);
    EXPECT_EQ(LcidOfIso6392("english"), 1033u);
    EXPECT_EQ(LcidOfIso6392("---"), kNoSubtitlesLcid);
    EXPECT_EQ(LanguageNameOfIso6392("nob"), "Bokmål, Norwegian");
    EXPECT_EQ(Iso6392OfIso6391("de") + Iso6392OfIso6391("SQ") + Iso6391OfIso6392("zho"), "geralbzh");
    EXPECT_EQ(Iso6392OfLanguageName("castilian") + Iso6392OfLanguageName("Flemish"), "spadut");
    // Empty and unknown input gives an empty string, and so does "ace", a three-letter code
    // without a two-letter one.
    EXPECT_EQ(Iso6392OfIso6391("") + Iso6392OfLanguageName("") + Iso6391OfIso6392("ace") + LanguageNameOfIso6392("xx"),
              "");
}

TEST(Text, SplitsAndReadsHexadecimal)
{
    EXPECT_THAT(SplitStringW(" a ;; b ;c", u';'), ElementsAre("a", "", "b", "c"));
    // With a limit of 2 the last part keeps its separators.
    EXPECT_THAT(SplitStringW(" a ; b ;c", u';', 2), ElementsAre("a", "b ;c"));
    EXPECT_THAT(SplitStringW("", u';'), ElementsAre(""));
    // A last digit without a partner is dropped. In the next case the pair holding Z and the one
    // after it both read as 0, yet the count of bytes stays.
    EXPECT_THAT(HexTextToBytes(" 0a1F2 "), ElementsAre(0x0A, 0x1F));
    EXPECT_THAT(HexTextToBytes("0A1Z11"), ElementsAre(0x0A, 0, 0));
    // Decoding ends at the zero byte, so the x behind it is lost.
    EXPECT_EQ(DecodeUtf8(QByteArray("\xC3\xA9\0x", 4)), "é");
    // The numbers are Windows character sets: the same character goes from GB2312 to Big5.
    EXPECT_EQ(RecodeText("\xD6\xD0", 134, 136), "\xA4\xA4");
}

TEST(Text, EscapedFileNamesCannotChangeAQuery)
{
    const QByteArray name = "a b&c+50%41#\xE9";
    EXPECT_EQ(EscapeUrl(name), "a+b%26c%2b50%2541%23%e9");
    EXPECT_EQ(UnescapeUrl(EscapeUrl(name)), name);
    EXPECT_EQ(EscapeUrl("a b+c%#", UrlEscaping::Raw), "a b%2Bc%#");
    EXPECT_EQ(UnescapeUrl("a%2Bb+c&amp;d%4"), "a+b c&d%4");
    EXPECT_EQ(UnescapeUrl("a+%zz", UrlEscaping::Raw), "a+%zz");
}

TEST(Colors, NamesHaveTheirCssValues)
{
    // Named colours are 0xRRGGBB, unlike the COLORREF values below, which keep red in the lowest
    // byte.
    EXPECT_EQ(FindNamedColor("Aqua"), 0x00FFFFu);
    EXPECT_EQ(FindNamedColor("purple"), 0x800080u);
    EXPECT_EQ(FindNamedColor("comflowerblue"), 0x6495EDu);
    EXPECT_EQ(FindNamedColor("paleturqoise"), FindNamedColor("paleturquoise"));
    EXPECT_EQ(FindNamedColor("nocolor"), std::nullopt);
}

TEST(Colors, ConvertFromOtherSpaces)
{
    // Cr comes before Cb. Red is 200 + 1.402 * 127 = 378 and is held to 255; blue falls below zero
    // and is held to 0.
    EXPECT_EQ(YCbCrToRgb601(200, 255, 0), MakeColorRef(255, 153, 0));
    EXPECT_EQ(YCbCrToRgb709(100, 148, 108), MakeColorRef(131, 94, 62));
    // Hue 360 and negative hues are out of range and give white.
    const std::pair<float, COLORREF> hues[] = {{0, 0x0000FF},   {60, 0x00FFFF},  {150, 0x7FFF00}, {210, 0xFF7F00},
                                               {270, 0xFF007F}, {330, 0x7F00FF}, {360, 0xFFFFFF}, {-30, 0xFFFFFF}};
    for (const auto& [hue, color] : hues)
        EXPECT_EQ(HSVToRGB(hue, 1, 1), color) << hue;
    EXPECT_EQ(HSVToRGB(400, 0, 0.5f), 0x7F7F7Fu);
}

TEST(Geometry, IntersectsLinesOrMeasuresTheirDistance)
{
    LineIntersection result;
    IntersectLines({0, 1}, {2, 1}, {3, 2}, {3, 4}, result);
    EXPECT_THAT(result, FieldsAre(3, 1, FloatEq(std::numbers::pi_v<float> / 2), 4));
    IntersectLines({0, 0}, {1, 0}, {0, 5}, {1, 5}, result);
    // Parallel lines never cross, and the first two fields still show the 3 and 1 of the call
    // before.
    EXPECT_THAT(result, FieldsAre(3, 1, 2, 0));
    EXPECT_EQ(DistancePointToLine({0, 0}, {0, 1}, {0, 1}, {0, 0}, {1, 0}), 1);
    EXPECT_EQ(DistancePointToLine({0, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}), 0);
}

TEST(Timecode, CutsTimesDownToWholeFrames)
{
    const REFERENCE_TIME time = 3723'345 * kUnitsPerMillisecond;
    // 0.345 s at 25 fps is 8.625 frames, cut to 8; the way back gives 8 * 40 = 320 ms. Without a
    // rate the frames are ignored.
    EXPECT_EQ(RefTimeToTimecode(time, 25), (Timecode{1, 2, 3, 8}));
    EXPECT_EQ(TimecodeToRefTime({1, 2, 3, 8}, 25), 3723'320 * kUnitsPerMillisecond);
    EXPECT_EQ(TimecodeToRefTime({1, 2, 3, 8}), 3723 * kUnitsPerSecond);
    EXPECT_EQ(FormatRefTime(time), "01:02:03:345");
}

TEST(Files, ResolvesPathsAndPatterns)
{
    EXPECT_EQ(ResolveProgramPath("skins\\..\\new.skn"), UserDataFolder() + "/new.skn");
    EXPECT_EQ(ResolveProgramPath("/a/../b"), "/b");
    EXPECT_EQ(ResolveProgramPath(R"(\\server\share)"), R"(\\server\share)");
    EXPECT_EQ(StripToRoot("/proc/no/such/file"), "/proc");

    const QString library = ScratchFile("LIB[x].so.1.2.3", {});
    ScratchFile("libx.so.1", {});
    // Brackets are literal and case is ignored. Read as a set, [x] would find the second file
    // instead.
    EXPECT_THAT(FindFilesByPattern(ScratchPath("lib[x].s?.*")), ElementsAre(library));
    // The file is empty, so the version comes from its name: 16 bits for each number, with 0 for
    // the absent fourth.
    EXPECT_EQ(QueryFileVersion(library), 0x0001'0002'0003'0000u);
}
