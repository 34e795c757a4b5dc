/*
 * Converts hand-made timed text samples and compares the styled, plain and background packets with
 * the exact text expected. A sample is a 16-bit length, the text and then boxes that modify it.
 * Most tests share one sample entry and one stage, and change only what they are about.
 */
#include "Boxes.h"
#include "filters/splitters/mp4/TimedText.h"

#include <gtest/gtest.h>

using namespace mp4;

namespace {

const TimedTextEntry kEntry{.horizontalJustification = 1,
                            .verticalJustification = -1,
                            .background = {0x11, 0x22, 0x33, 0},
                            .style = {.size = 18, .color = {255, 255, 255, 255}},
                            .font = "Serif"};
const TextStage kStage{{640, 480}, {}, 2000};
// Colours are written with blue first and alpha is turned round, so an opaque 255 becomes 00 and
// the background 11 22 33 becomes 332211 in the highlights below.
const std::string kWhite = R"({\1cffffff\1a00})";
const std::string kStart = R"(0,0,Text,,2,2,2,2,,{\clip(0,0,640,480)}{\b0\i0\u0}{\fs18})" + kWhite +
                           R"({\fnTimes New Roman}{\an2}{\2cffffff\2a00})";

TextPackets Convert(const QByteArray& text, const QByteArray& modifiers, const TimedTextEntry* entry = &kEntry,
                    const TextStage& stage = kStage)
{
    // Dropping the first two bytes of the word leaves the 16-bit length: 00 05 for "Hello".
    return ConvertTextSample(AsBytes(Words({uint32_t(text.size())}).mid(2) + text + modifiers), entry, stage);
}

} // namespace

TEST(Mp4TimedText, ModifiersBecomeTags)
{
    const std::string highlight = R"({\1c332211\1aff})";
    // The karaoke entries end at 500 and 1200 ms, so the sweeps last 50 and 70 hundredths. The
    // blinking range ends at 255 and is cut to the text's end. A highlight that starts behind the
    // text does nothing, nor does a box whose size is 0 or larger than what is left.
    const std::pair<QByteArray, std::string> cases[] = {
        {{}, "Hello"},
        {BoxOf("krok", Hex("00000000 0002 000001f4 0000 0002 000004b0 0002 0005")),
         R"({\kt0\kf50})" + highlight + R"(He{\kt})" + kWhite + R"({\kt50\kf70})" + highlight + R"(llo{\kt})" + kWhite},
        {BoxOf("blnk", Hex("0001 00ff")),
         R"(H{\t(0, 750, \alpha&Hff&)}{\t(750, 1500, \alpha&H00&)}{\t(1500, 2250, \alpha&Hff&)}ello{\alpha})"},
        // The count promises more entries than the box has.
        {BoxOf("styl", Hex("ffff 0000 0001 0001 05 0c ff000080")) + BoxOf("free", Hex("0002 0003 0000 0000")),
         R"({\1c0000ff\1a7f}{\fs12}{\b1\i0\u1}H)" + kWhite + R"({\fs18}{\b0\i0\u0}ello)"},
        {BoxOf("hclr", Hex("010203ff")) + BoxOf("hlit", Hex("0004 0005")),
         R"(Hell{\3c030201\3a00}{\bord0.1}o)" + kWhite + R"({\bord})"},
        {BoxOf("hlit", Hex("0005 0009")), "Hello"},
        {Words({0}) + "hlit" + Hex("0000 0005"), "Hello"},
        {Words({99}) + "hlit" + Hex("0000 0005"), "Hello"},
    };
    for (const auto& [modifiers, tagged] : cases)
        EXPECT_EQ(Convert("Hello", modifiers).styled.toStdString(), kStart + tagged);
}

TEST(Mp4TimedText, KaraokeByLineSharesTheTimeByLength)
{
    TimedTextEntry entry = kEntry;
    entry.isKaraokeByLine = true;
    // The break counts as a character: each line has 2 of 5, and 2/5 of 2500 ms is 100 hundredths.
    EXPECT_EQ(Convert("ab\ncd", {}, &entry, {{640, 480}, {}, 2500}).styled.toStdString(),
              kStart + R"({\1c332211\1aff}{\kf100}ab\N{\kf100}cd)");
}

TEST(Mp4TimedText, TheBoxGivesMarginsAndBackground)
{
    // The box's top 10, left 20, bottom 50 and right 120 are moved by the stage's 5 and 400, which
    // gives the clip 25,410,125,450. Margins add 2 to each distance from the frame: 25 + 2 = 27
    // and 640 - 125 + 2 = 517.
    TimedTextEntry entry = kEntry;
    entry.background.alpha = 0xC0;
    const TextPackets packets =
        Convert("x", BoxOf("tbox", Hex("000a 0014 0032 0078")), &entry, {{640, 480}, {5, 400}, 1});
    EXPECT_TRUE(packets.styled.startsWith(R"(0,0,Text,,27,517,412,32,,{\clip(25,410,125,450)})"));
    EXPECT_EQ(packets.background.toStdString(), R"(0,-1,Text,,0,0,0,0,,{\an7\pos(25,410)\1c332211\1a3f\bord0\shad0})"
                                                R"({\p1}m 0 0 l 100 0 l 100 40 l 0 40 {\p0})");
    // Without a box, as ffmpeg writes its text tracks with an opaque black background, the text has the frame and
    // no background covers the picture.
    entry.background.alpha = 0xFF;
    const TextPackets boxless = Convert("x", {}, &entry, {{640, 480}, {}, 1});
    EXPECT_TRUE(boxless.styled.startsWith(R"(0,0,Text,,2,2,2,2,,{\clip(0,0,640,480)})"));
    EXPECT_TRUE(boxless.background.isEmpty()) << boxless.background.toStdString();
}

TEST(Mp4TimedText, WideTextAndLineBreaksAreRecoded)
{
    // The byte order mark selects UTF-16. Plain text keeps both line break characters, while
    // styled text makes them one \N. Without an entry no style tags are written.
    const TextPackets packets = Convert(Hex("feff 4e2d 000d 000a 0041"), {}, nullptr);
    EXPECT_EQ(packets.plain.toStdString(), "\uFEFF中\r\nA");
    EXPECT_EQ(packets.styled.toStdString(), "0,0,Text,,0000,0000,0000,0000,,\uFEFF中\\NA");
    // No length at all, a length of zero and a length beyond the data all give no text.
    for (const char* empty : {"", "0000", "0009 41"})
        EXPECT_TRUE(ConvertTextSample(AsBytes(Hex(empty)), &kEntry, kStage).styled.isEmpty());
}
