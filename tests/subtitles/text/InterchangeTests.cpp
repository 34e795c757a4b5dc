// What we read and write, with ffmpeg as the judge.

#include "platform/base/CodePage.h"
#include "subtitles/text/Samples.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

namespace {

/// The entries that ffmpeg finds in a file, without markup, as `Describe` gives them.
Lines FfmpegEntries(const QString& path, const QString& options = {})
{
    // The text is matched lazily up to the first blank line and may span several lines. The entry
    // number before the times is left out.
    static const QRegularExpression entry(R"((\S+) --> (\S+)\n(.*?)\n\n)",
                                          QRegularExpression::DotMatchesEverythingOption);
    // The options stand before -i, so they apply to the input file and not to the output.
    const QString output = QString(FfmpegOutput(options + " -i " + Quoted(path) + " -c:s text -f srt")).remove('\r');
    Lines lines;
    for (const QRegularExpressionMatch& match : entry.globalMatch(output)) {
        const auto time = [&](int field) {
            return QTime::fromString(match.captured(field), "hh:mm:ss,zzz").msecsSinceStartOfDay();
        };
        // The text is joined with + after the arg calls, because a "%2" inside it would otherwise
        // be taken for a placeholder. An entry with nothing but italics marks or blanks is left
        // out.
        if (const QString text = match.captured(3).remove("<i>").remove("</i>").trimmed(); !text.isEmpty())
            lines.push_back(QString("%1-%2 ").arg(time(1)).arg(time(2)) + text);
    }
    return lines;
}

Lines PlainEntries(const CSimpleTextSubtitle& subtitle)
{
    Lines lines = Describe(subtitle, false);
    for (QString& line : lines)
        line.remove("<i>").remove("</i>");
    return lines;
}

// MicroDVD counts frames, so a rate is needed: at 25, frames 25 to 50 are 1000 to 2000 ms. The
// format is named because SubViewer files end in .sub too.
constexpr char kMicroDvdOptions[] = "-f microdvd -subfps 25";

} // namespace

TEST(SubtitleInterchange, WeReadWhatFfmpegReads)
{
    for (const std::string_view name : {"subrip.srt", "subviewer.sub", "microdvd.sub", "sami.smi", "vplayer.txt",
                                        "mpl2.txt", "script.ssa", "script.ass"}) {
        // data() serves as a C string here because the views are made from literals, which end in
        // a null.
        const QString path = ScratchFile(name.data(), AsBytes(SampleNamed(name).text));
        CSimpleTextSubtitle subtitle;
        ASSERT_TRUE(subtitle.Open(path)) << name;

        Lines ours = PlainEntries(subtitle);
        Lines theirs = FfmpegEntries(path, name == "microdvd.sub" ? kMicroDvdOptions : "");
        if (name == "vplayer.txt") { // The format has no end times, so each reader makes up its own.
            // Cuts the end time, so "5000-6250 Hello" becomes "5000 Hello" on both sides.
            for (Lines* lines : {&ours, &theirs})
                std::ranges::for_each(*lines, [](QString& line) { line.remove(QRegularExpression("-\\d+")); });
        }
        EXPECT_EQ(ours, theirs) << name;
    }
}

TEST(SubtitleInterchange, EveryEncodingIsReadAndWritten)
{
    // In GBK the second bytes of 剓, 剕 and 刓 are '{', '}' and '\', and that of 劆 is a no-break space in Latin-1.
    // In Big5 those of 功 and 四 are '\' and '|'.
    const struct {
        const char* iconvName;
        TextEncoding encoding;
        // Passed to Open for text whose bytes don't tell their code page: 134 goes with GBK and
        // 136 with Big5.
        int charSet;
        QString words;
    } cases[] = {
        {"UTF-8", TextEncoding::Utf8, 1, "歌🎤é"},
        {"UTF-16", TextEncoding::Utf16LE, 1, "歌🎤上"},
        {"GBK", TextEncoding::Plain, 134, "中剓文剕刓N劆"},
        {"BIG5", TextEncoding::Plain, 136, "成功N四季"},
    };
    for (const auto& [iconvName, encoding, charSet, words] : cases) {
        // Inside the quotes the | is MicroDVD's line break, not a shell pipe. The words come
        // twice, so that their awkward bytes stand both before that break and at the end of the
        // line.
        const QString script = "printf '{25}{50}%1|x%1\\r\\n' | iconv -f UTF-8 -t %2 > \"$OUT\"";
        CSimpleTextSubtitle subtitle;
        ASSERT_TRUE(subtitle.Open(Fixture("encoded.sub", script.arg(words, iconvName)), charSet));
        const Lines expected{"1000-2000 " + words + "\nx" + words};
        EXPECT_EQ(Describe(subtitle, false), expected) << iconvName;
        // iconv writes no mark for UTF-8, so that encoding has to be recognised from the bytes
        // themselves.
        EXPECT_EQ(subtitle.encoding, encoding);

        const QString path = ScratchPath("encoded.srt");
        ASSERT_TRUE(subtitle.SaveAs(path, SubtitleFormatId::Srt, 25, encoding));
        // Text in a code page has no mark, so ffmpeg must be told which one it is; the Unicode
        // files it has to recognise unaided.
        const bool bytes = encoding == TextEncoding::Plain;
        EXPECT_EQ(FfmpegEntries(path, bytes ? QString("-sub_charenc ") + iconvName : ""), expected);
        // Going through UTF-16 shows that the bytes were turned into the right characters and not
        // just copied from file to file. The file is then opened without a character set.
        ASSERT_TRUE(subtitle.SaveAs(path, SubtitleFormatId::Srt, 25, TextEncoding::Utf16BE));
        EXPECT_EQ(FfmpegEntries(path), expected);
        ASSERT_TRUE(subtitle.Open(path));
        EXPECT_EQ(Describe(subtitle, false), expected);
    }
}

TEST(SubtitleInterchange, ChineseWithoutAMarkIsReadInItsOwnCodePageWithTheEnglishInterface)
{
    // With a Western code page set, the Chinese text can't come out right merely by falling back
    // on the system's own.
    SetAnsiCodePage(CodePage::Western);
    for (const auto& [iconvName, words] : {std::pair("GBK", "我们今天晚上一起唱歌\r\n月亮很美丽，朋友们都来了"),
                                           {"BIG5", "我們今天晚上一起唱歌\r\n月亮很美麗，朋友們都來了"}}) {
        const QString script = "printf '1\r\n00:00:01,000 --> 00:00:02,500\r\n%1\r\n\r\n' | iconv -f UTF-8 -t %2 "
                               "> \"$OUT\"";
        const QString path = Fixture(QString("%1.srt").arg(iconvName), script.arg(words, iconvName));
        CSimpleTextSubtitle subtitle;
        ASSERT_TRUE(subtitle.Open(path));
        // ffmpeg is told the code page while Open above was not, so its reading can serve as the
        // standard.
        const Lines expected = FfmpegEntries(path, QString("-sub_charenc ") + iconvName);
        // Without this check, two empty lists would pass as equal.
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(Describe(subtitle, false), expected) << iconvName;
    }
}

TEST(SubtitleInterchange, FfmpegReadsWhatWeWrite)
{
    CSimpleTextSubtitle subtitle;
    subtitle.CreateDefaultStyle(kDefaultCharSet);
    subtitle.screenSize = kUsualPlayResolution;
    // Starts before zero, and `expected` has no line for it: it must be missing from each file
    // written below.
    subtitle.Add({"Before the start", true, -1000, 500});
    subtitle.Add({"Hello,\n{\\i1}world{\\i0}", true, 1000, 3000});
    subtitle.Add({"{\\an8}100%2 歌", true, 3'661'000, 3'662'000});
    subtitle.Add({"End", true, 3'663'000, 3'664'000});
    const Lines expected{"1000-3000 Hello,\nworld", "3661000-3662000 100%2 歌", "3663000-3664000 End"};

    // Counts on the ids running from 0 to Ass without a gap and on kSubtitleExtensions having the
    // same order.
    for (int id = 0; id <= int(SubtitleFormatId::Ass); ++id) {
        const auto format = SubtitleFormatId(id);
        // The name has no extension; SaveAs adds the one that belongs to the format.
        ASSERT_TRUE(subtitle.SaveAs(ScratchPath("movie"), format, 25, TextEncoding::Utf8));
        const QString path = ScratchPath("movie.").append(kSubtitleExtensions[id]);
        // For Psb ffmpeg isn't asked, and reading the file back is the whole check.
        if (format != SubtitleFormatId::Psb) {
            EXPECT_EQ(FfmpegEntries(path, format == SubtitleFormatId::Sub ? kMicroDvdOptions : ""), expected) << id;
        }
        CSimpleTextSubtitle reread;
        ASSERT_TRUE(reread.Open(path));
        EXPECT_EQ(PlainEntries(reread), expected) << id;
        EXPECT_FALSE(QFile::exists(path + ".style"));
    }
    // Numbering starts at 1 with the first entry written, although one was left out before it.
    EXPECT_THAT(AsText(FileContents(ScratchPath("movie.srt"))),
                testing::StartsWith("\xEF\xBB\xBF"
                                    "1\r\n00:00:01,000 --> 00:00:03,000\r\nHello,\r\n<i>world</i>\r\n\r\n2\r\n"));
}

TEST(SubtitleWriter, ScriptsAndStyleFilesKeepTheirStyles)
{
    for (const auto& [name, format] :
         {std::pair("script.ssa", SubtitleFormatId::Ssa), {"script.ass", SubtitleFormatId::Ass}}) {
        CSimpleTextSubtitle subtitle;
        CSimpleTextSubtitle reread;
        ASSERT_TRUE(OpenText(subtitle, SampleNamed(name).text));
        ASSERT_TRUE(subtitle.SaveAs(ScratchPath(name), format, -1, TextEncoding::Utf8));
        ASSERT_TRUE(reread.Open(ScratchPath(name)));
        EXPECT_EQ(reread.styles, subtitle.styles);
        EXPECT_EQ(reread.entries, subtitle.entries);

        // The trailing dot does not lead to a double one: the file is movie.en.srt, and the part
        // before the extension becomes the name "en". SubRip has no room for styles, so the
        // default style and the screen size have to come back from the style file beside it.
        ASSERT_TRUE(subtitle.SaveAs(ScratchPath("movie.en."), SubtitleFormatId::Srt));
        ASSERT_TRUE(reread.Open(ScratchPath("movie.en.srt")));
        EXPECT_EQ(reread.name, "en");
        EXPECT_EQ(reread.GetDefaultStyle(), subtitle.GetDefaultStyle());
        EXPECT_EQ(reread.screenSize, subtitle.screenSize);
    }
}

TEST(SubtitleWriter, FramesStayExactAndWhatCannotBeWrittenIsRefused)
{
    CSimpleTextSubtitle subtitle;
    ASSERT_TRUE(OpenText(subtitle, "{1}{101}A\n"));
    const QString path = ScratchPath("frames.SUB");
    // The entry is held in frames, so the rate changes nothing: 1 and 101 are written as they were
    // read.
    ASSERT_TRUE(subtitle.SaveAs(path, SubtitleFormatId::Sub, 23.976));

    EXPECT_FALSE(subtitle.SaveAs(path, SubtitleFormatId::Usf, 25));
    // The parent of this path is a file, so nothing can be created there.
    EXPECT_FALSE(subtitle.SaveAs(path + "/below", SubtitleFormatId::Srt, 25));
    // 1 / 23.976 s is 41.7 ms, rounded to 42, and 101 / 23.976 s is 4212.5 ms, rounded to 4213.
    subtitle.ConvertToTimeBased(23.976);
    EXPECT_EQ(Describe(subtitle), Lines{"42-4213 A"});
    // The entry now has times, and without a usable rate they can't be turned back into frames.
    EXPECT_FALSE(subtitle.SaveAs(path, SubtitleFormatId::Sub, -1));
    // The refused saves above must leave the file of the first one untouched.
    EXPECT_EQ(AsText(FileContents(path)), "{1}{101}A\r\n");
}
