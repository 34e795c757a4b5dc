/*
 * Opens texts in the supported formats from memory and checks entries, styles, messages and
 * embedded fonts. The fixture swaps the subtitle message handlers for ones that collect into
 * `messages`, so a test can also tell that nothing was reported. Its `subtitle` is opened
 * repeatedly within a test, which relies on Open replacing what was read before. The last test
 * damages the samples and asks that whatever is still accepted can be searched and saved.
 */
#include "subtitles/text/Samples.h"
#include "subtitles/text/SubtitleMessages.h"
#include "subtitles/text/readers/EmbeddedFonts.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"
#include "support/OffscreenApplication.h"

#include <QFontDatabase>
#include <QGuiApplication>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class SubtitleReading : public testing::Test {
protected:
    SubtitleReading()
    {
        // Keeps what stands between the first pair of quotes, the style's name, and answers false
        // from the second message on, as a user who cancels would.
        const auto warn = [this](const QString&, const QString& text) {
            messages.push_back(text.section('"', 1, 1));
            return messages.size() < 2;
        };
        SetSubtitleMessages({[this](const QString& text) { messages.push_back(text); }, warn});
    }
    // The handlers capture `this`, so they must be gone before the fixture is.
    ~SubtitleReading() override { SetSubtitleMessages(m_usualMessages); }

    CSimpleTextSubtitle subtitle;
    Lines messages;

private:
    // Initialised before the constructor's body runs, so it holds the handlers that were set
    // before the test.
    SubtitleMessages m_usualMessages = CurrentSubtitleMessages();
};

// Turns Base64 digits into the alphabet of script files: the value 0 to 63 is added to '!', so 'A'
// becomes '!' and '/' becomes '`'. Padding is left out because '=' has no value.
std::string EncodeFont(ByteSpan font)
{
    constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (const char digit : ToByteArray(font).toBase64(QByteArray::OmitTrailingEquals)) {
        text += char('!' + kBase64.find(digit));
        // The line break counts in the size, so a period of 81 gives lines of 80 characters.
        if (text.size() % 81 == 80)
            text += '\n';
    }
    return text;
}

} // namespace

TEST_F(SubtitleReading, EveryFormatIsRecognisedAndItsMarkupConverted)
{
    for (const Sample& sample : Samples()) {
        EXPECT_TRUE(OpenText(subtitle, sample.text)) << sample.name;
        EXPECT_EQ(Describe(subtitle), sample.entries) << sample.name;
    }
    EXPECT_THAT(messages, IsEmpty());
}

TEST_F(SubtitleReading, AssGivesSettingsStylesAndFields)
{
    ASSERT_TRUE(OpenText(subtitle, SampleNamed("script.ass").text));
    // The script sets a width of 1280 and no height; 1024 is filled in.
    EXPECT_EQ(subtitle.screenSize, QSize(1280, 1024));
    EXPECT_EQ(std::tuple(subtitle.defaultWrapStyle, subtitle.collisions, subtitle.scaledBorderAndShadow),
              std::tuple(2, 1, true));
    // Colours are split from their alpha: &H10010203 gives 0x010203 and 0x10. The single vertical
    // margin 3 serves for top and bottom, and a Bold of -1 becomes the weight 700.
    EXPECT_EQ(StyleToString(subtitle.GetStyleCopy(1)).remove(".000000"),
              "1;2;3;3;7;1;4;4;5;5;0x010203;0x040506;0x070809;0x0a0b0c;0x10;0x20;0x30;0xf0;134;Times;30;90;80;2;700;"
              "1;1;1;0;0;1.500000;0;0;2");
    EXPECT_EQ(subtitle.entries[1],
              (STSEntry{"100%1 歌", true, 3602000, 3604250, "Sign", "Bob", "Banner;5", {4, 6, 5, 6}, 3, 1}));
}

TEST_F(SubtitleReading, OtherStyleLayouts)
{
    // In the SSA case alignment 6 becomes 8, the back colour also serves as the outline colour,
    // and the alpha 64 is 0x40. In the V4.00++ case, which has four margins, the negative scale -5
    // and outline -1 become 0. In the USF case the red of #40FF0000 ends up in the low byte.
    const std::pair<std::string_view, const char*> cases[] = {
        {SampleNamed("script.ssa").text,
         "11;12;13;13;8;1;1;1;2;2;0xffffff;0x00ffff;0x800000;0x800000;0x40;0x40;0x40;0x80;0;Tahoma;24;100;100;0;700;0;"
         "0;0;0;0;0;0;0;2"},
        {"[Script Info]\nScriptType: V4.00++\nStyle: S,F,9,1,2,3,4,0,0,0,0,-5,100,0,0,1,-1,0,2,1,2,3,4,0,1\n"
         "Dialogue: 0,0:00:00.00,0:00:01.00,S,,0,0,0,0,no effect field\n",
         "1;2;3;4;2;0;0;0;0;0;0x000001;0x000002;0x000003;0x000004;0x00;0x00;0x00;0x00;0;F;9;0;100;0;400;0;0;0;0;0;0;0;"
         "0;1"},
        {SampleNamed("script.xss").text,
         "9;10;11;11;8;1;1;1;2;2;0x000001;0x000002;0x000003;0x000004;0x05;0x06;0x07;0x08;0;Arial;20;100;100;0;400;1;0;"
         "0;1;0;45;0;0;2"},
        {SampleNamed("document.usf").text,
         "20;20;72;72;8;0;2;2;3;3;0x0000ff;0x00ffff;0x000000;0x000000;0x40;0x00;0x00;0x80;1;Times;24;100;100;0;400;0;0;"
         "0;0;0;0;0;0;2"},
        {"{DEFAULT}{c:$0000FF}{S:22}{y:iu}{p:0}{h:134}{f:Times}\n{1}{2}A\n",
         "20;20;20;20;8;0;2;2;3;3;0x0000ff;0x00ffff;0x000000;0x000000;0x00;0x00;0x00;0x80;134;Times;22;100;100;0;700;1;"
         "1;0;0;0;0;0;0;2"},
    };
    for (const auto& [text, style] : cases) {
        ASSERT_TRUE(OpenText(subtitle, text)) << text;
        EXPECT_EQ(StyleToString(subtitle.GetStyleCopy(0)).remove(".000000"), style);
        EXPECT_EQ(subtitle.entries[0].effect, "");
    }
}

TEST_F(SubtitleReading, UnusualTimes)
{
    const std::pair<const char*, Lines> cases[] = {
        {"00.00.01.5-->00.00.03.000 X1:2\nA\n", {"1005-3000 A"}},
        {"{100}{}A\n{150}{}B\n{300}{310}C\n", {"4000-6000 A", "6000-8400 B", "12000-12400 C"}},
        {"<sami>\n<BODY class=a1><SYNC Start=20>A\n", {"20-2147483647 A"}},
    };
    for (const auto& [text, entries] : cases) {
        EXPECT_TRUE(OpenText(subtitle, text));
        EXPECT_EQ(Describe(subtitle), entries);
    }
}

TEST_F(SubtitleReading, OnlyAFaultAfterEntriesIsASyntaxError)
{
    // Text that yields no entries is refused silently, since it may simply be something else. Once
    // an entry has been read, a bad line is reported and the entries are dropped.
    EXPECT_FALSE(OpenText(subtitle, "Dear diary,\nnothing today.\n"));
    EXPECT_FALSE(OpenText(subtitle, "[Script Info]\nStyle: Short,Arial\n"));
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_FALSE(OpenText(subtitle, "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 -> later\nB\n"));
    EXPECT_THAT(messages, ElementsAre("Syntax error at line 6!\t"));
    EXPECT_THAT(subtitle.entries, IsEmpty());
}

TEST_F(SubtitleReading, UnknownStylesAreReportedOnceUntilTheUserCancels)
{
    // A is named once although it is used twice. The answer to B is false, so C goes unreported,
    // yet the file still opens and its entries use Default.
    std::string script = "[Events]\n";
    for (const std::string style : {"A", "A", "B", "C"})
        script += "Dialogue: Marked=0,0:00:00.00,0:00:01.00," + style + ",,0,0,0,,x\n";
    ASSERT_TRUE(OpenText(subtitle, script));
    EXPECT_THAT(messages, ElementsAre("A", "B"));
    EXPECT_THAT(subtitle.entries, testing::Each(testing::Field(&STSEntry::style, "Default")));
}

TEST_F(SubtitleReading, EmbeddedFontsAreInstalledAndEndAtTheNextSection)
{
    const OwnOffscreenApplication<QGuiApplication> application;

    const Bytes font = FileContents("/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf");
    const std::string encoded = EncodeFont(font);
    // Makes sure that the font data has a line starting with '[', which must not be mistaken for
    // the next section.
    ASSERT_NE(encoded.find("\n["), std::string::npos);
    ASSERT_TRUE(OpenText(subtitle, "[Fonts]\nfontname: a.ttf\n" + encoded + "\n[Events]\n"));
    EXPECT_THAT(QFontDatabase::applicationFontFamilies(0), ElementsAre("Liberation Mono"));
    EXPECT_EQ(DecodeEmbeddedFont(QString::fromStdString(encoded).remove('\n')), font);
    // These characters all stand for zero bits, which decode well but make no font.
    EXPECT_FALSE(InstallEmbeddedFont(QString(81, '!')));
}

TEST_F(SubtitleReading, DamagedFilesAreRefusedOrUsable)
{
    for (const Sample& sample : Samples()) {
        for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
            constexpr int kCharSets[] = {kDefaultCharSet, 128, 134};
            // The damage is set by the seed, which is printed on failure so that the variant can
            // be found again. Refusing it is a valid outcome.
            if (!subtitle.OpenFromMemory(Mutate(AsBytes(sample.text), seed), kCharSets[seed % 3], {}))
                continue;
            for (int i = 0; i < std::ssize(subtitle.entries); ++i) {
                ASSERT_TRUE(subtitle.styles.contains(subtitle.entries[i].style)) << sample.name << ' ' << seed;
                // The result is not looked at; the search just has to cope with any start time.
                subtitle.SearchSegment(subtitle.EntryStartTime(i, 25), 25);
            }
            const auto encoding = seed % 4 < 2 ? TextEncoding::Plain : TextEncoding::Utf8;
            // The sum runs from 0 to 5: seed 4 gives 4 and seed 9 gives 4 + 1.
            ASSERT_TRUE(subtitle.SaveAs(ScratchPath("damaged"), SubtitleFormatId(seed % 5 + seed % 2), 25, encoding));
        }
    }
}
