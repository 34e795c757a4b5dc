/*
 * Parses scripts from text and from bytes, then checks the dump, the resolved times, the segments
 * and the line given in an error. Parsed reads what DumpOf writes, so documents are compared by
 * their dumps instead of node by node. A time may refer to the id of an earlier one, and a
 * TimeOffsets handed from node to node carries those ids, so nodes are visited in document order.
 */
#include "subtitles/ssf/SubtitleFile.h"

#include <gtest/gtest.h>

using namespace ssf;

namespace {

QString DumpOf(const NodeFactory& document)
{
    WCharOutputStream out;
    document.Dump(out);
    return out.GetString();
}

SubtitleFile Parsed(const QString& text)
{
    SubtitleFile file;
    WCharInputStream in(text);
    file.Parse(in);
    return file;
}

constexpr char kScript[] = R"(// a style and three subtitles, out of order
style#big = { font = { face = "Arial"; size = 32; }; color = white; };
subtitle = { time = { id = second; start = 2; stop = 0:03.5; }; @ = "Two"; };
subtitle = { time = { start = 0.5; stop = 1.5; }; @ = "One \"quoted\"\nline"; };
subtitle = { time = { start = second; stop = 5; }; style = big; @ = "Three"; };
)";

} // namespace

TEST(Ssf, DumpReadsBackToTheSameDocument)
{
    const SubtitleFile file = Parsed(QString::fromUtf8(kScript));
    // The dump is laid out afresh and differs from the source text, so the comparison is between a
    // first and a second dump.
    const QString dumped = DumpOf(file);
    EXPECT_EQ(DumpOf(Parsed(dumped)), dumped);
    EXPECT_TRUE(dumped.contains(u"@ = \"One \\\"quoted\\\"\\nline\";")) << dumped.toStdString();
    EXPECT_TRUE(dumped.startsWith(u"style#big = {\n\tfont = {\n\t\tface = \"Arial\";")) << dumped.toStdString();

    // A byte order mark, then a three-byte and a four-byte character; the latter takes a surrogate
    // pair in a QString.
    const Bytes utf8 =
        ToBytes(AsBytes(std::string_view("\xEF\xBB\xBFsubtitle = { @ = \"\xE4\xBD\xA0\xF0\x9F\x8E\xA4\"; };")));
    SubtitleFile fromBytes;
    MemoryInputStream in(utf8, false);
    fromBytes.Parse(in);
    EXPECT_EQ(fromBytes.GetRootRef().nodes[0]->Find(u"@")->GetAsString(),
              QString::fromUtf8("\xE4\xBD\xA0\xF0\x9F\x8E\xA4"));
}

TEST(Ssf, TimesFollowTheirIdsAndMakeSegments)
{
    const SubtitleFile file = Parsed(QString::fromUtf8(kScript));
    // Shared by the whole loop: the first subtitle records `second` with its stop of 3.5, and the
    // third takes that as its start.
    TimeOffsets offsets;
    std::vector<Time> times;
    for (const auto& node : file.GetRootRef().nodes) {
        Time time;
        if (node->GetAsTime(time, offsets))
            times.push_back(time);
    }
    ASSERT_EQ(times.size(), 3u);
    EXPECT_FLOAT_EQ(times[0].stop, 3.5f);
    EXPECT_FLOAT_EQ(times[2].start, 3.5f);
    ASSERT_EQ(file.Segments().size(), 3u);
    EXPECT_FLOAT_EQ(file.Segments().front().start, 0.5f);
    EXPECT_FLOAT_EQ(file.Segments().back().stop, 5.0f);
}

TEST(Ssf, AppendCanSetEachNewSubtitlesTime)
{
    SubtitleFile file = Parsed(u"style = { size = 10; };"_qs);
    WCharInputStream in(u"subtitle = { time = { start = 1; stop = 2; }; @ = \"x\"; };"_qs);
    // The given 7.25 and 8.5 replace the 1 and 2 written in the script.
    file.Append(in, 7.25f, 8.5f, true);
    ASSERT_EQ(file.Segments().size(), 1u);
    EXPECT_FLOAT_EQ(file.Segments()[0].start, 7.25f);
    EXPECT_FLOAT_EQ(file.Segments()[0].stop, 8.5f);
    EXPECT_EQ(DumpOf(Parsed(DumpOf(file))), DumpOf(file));
}

TEST(Ssf, SyntaxErrorsSayWhere)
{
    // Lines count from 1. In "a = 1\n" the missing semicolon is noticed after the line break,
    // hence 2.
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"a = 1;\nb = ;", 2}, {"a = { b = 1;", 1}, {"a = \"open", 1},   {"}", 1},
        {"a = 1:75;", 1},     {"a = 1\n", 2},      {"a = \"\\q\";", 1}, {"/* never closed", 1},
    };
    for (const auto& [text, line] : cases) {
        try {
            Parsed(QString::fromUtf8(text));
            ADD_FAILURE() << text;
        } catch (const Exception& error) {
            EXPECT_EQ(error.line, line) << text;
        }
    }
    EXPECT_THROW(Parsed(QString(200, u'{').prepend(u"a = ")), Exception);

    // Both subtitles are sound syntax, so parsing succeeds; the fault shows when the time is asked
    // for, while Segments just leaves them out.
    const SubtitleFile bad = Parsed(u"subtitle = { time = { start = 3; stop = 1; }; }; subtitle = { time = 4; };"_qs);
    TimeOffsets offsets;
    Time time;
    for (const auto& node : bad.GetRootRef().nodes)
        EXPECT_THROW(node->GetAsTime(time, offsets), Exception);
    EXPECT_TRUE(bad.Segments().empty());
}
