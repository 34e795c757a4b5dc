// Subtitle files served as subtitle streams: ssf files through their splitter, text files through the ASS source.

#include "filters/splitters/ssf/SSFSplitterFilter.h"
#include "filters/splitters/subtitles/SubtitleSource.h"
#include "platform/graph/FormatBlocks.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

QString Header(const CMediaType& type)
{
    // The format block begins with a SUBTITLEINFO, whose dwOffset tells where the header text
    // starts.
    return QString::fromUtf8(ToByteArray(ByteSpan(type.format).subspan(type.Format<SUBTITLEINFO>()->dwOffset)));
}

QString Text(const CapturedSample& sample)
{
    return QString::fromUtf8(ToByteArray(sample.data));
}

// The entries stand out of time order, and one has no text, so the test can see both the sorting
// and the split between header and packets.
constexpr char kSsf[] = R"(style#big = { size = 32; };
subtitle = { time = { start = 4; stop = 5; }; @ = "Third"; };
subtitle = { time = { start = 1; stop = 2; }; @ = "First"; };
subtitle = { time = { start = 2; stop = 9; }; };
subtitle = { time = { start = 2.5; stop = 3; }; @ = "Second"; };
)";

} // namespace

TEST(SsfSplitter, SharedDefinitionsMakeTheHeaderAndSubtitlesThePackets)
{
    const auto filter = MakeCom<CSSFSourceFilter>();
    DemuxRun run(filter, ScratchFile("a.ssf", AsBytes(std::string_view(kSsf))));
    const CMediaType type = filter->Pins()[0]->EnumMediaTypes().at(0);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_SSF);
    const QString header = Header(type);
    // This reads from the end of the structure, to see that the byte order mark comes first in the
    // text.
    EXPECT_TRUE(AsText(ByteSpan(type.format).subspan(sizeof(SUBTITLEINFO))).starts_with("\xEF\xBB\xBFstyle#big = {"));
    EXPECT_TRUE(header.contains(u"stop = 9;")) << "a subtitle without text stays in the header";
    EXPECT_FALSE(header.contains(u"First"));
    // The last segment ends with the last subtitle that shows, not the one that starts last.
    EXPECT_EQ(*filter->GetDuration(), 5 * kUnitsPerSecond);

    const auto samples = run.Play();
    ASSERT_EQ(samples[0].size(), 3u);
    // Packets come in order of start time, 1, 2.5 and 4 s, though the file lists the one at 4 s
    // first.
    EXPECT_TRUE(Text(samples[0][0]).contains(u"\"First\""));
    EXPECT_TRUE(Text(samples[0][1]).contains(u"\"Second\""));
    EXPECT_EQ(samples[0][1].properties.start, 25 * kUnitsPerSecond / 10);
    EXPECT_EQ(samples[0][2].properties.stop, 5 * kUnitsPerSecond);
}

TEST(SsfSplitter, OpensAFileOfStylesAloneAndRefusesBrokenSyntax)
{
    const auto styles = MakeCom<CSSFSourceFilter>();
    DemuxRun run(styles, ScratchFile("b.ssf", AsBytes(std::string_view("style = { size = 1; };"))));
    // Without subtitles the file still opens, with a duration of 0 and a stream that ends without
    // a packet.
    EXPECT_EQ(*styles->GetDuration(), 0);
    EXPECT_TRUE(run.Play()[0].empty());
    EXPECT_THROW(DemuxRun(MakeCom<CSSFSourceFilter>(), ScratchFile("c.ssf", AsBytes(std::string_view("a = {")))),
                 std::exception);
}

TEST(SubtitleSource, ServesEntriesAsAssEventsFromWhereASeekLands)
{
    const QString path = ScratchFile("a.srt", AsBytes(std::string_view("1\n00:00:03,000 --> 00:00:04,000\nThree\n\n"
                                                                       "2\n00:00:01,000 --> 00:00:02,000\nOne\nline\n\n"
                                                                       "3\n00:00:05,000 --> 00:00:06,000\nFive\n\n")));
    const auto source = MakeCom<CSubtitleSourceASS>();
    DemuxRun run(source, path);
    EXPECT_EQ(source->Load(path, nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(source->GetCurFile(), path);
    const CMediaType type = source->Pins()[0]->EnumMediaTypes().at(0);
    const QString header = Header(type);
    EXPECT_TRUE(header.contains(u"Style: Default,")) << header.toStdString();
    EXPECT_FALSE(header.contains(u"Dialogue:"));

    const auto all = run.Play();
    ASSERT_EQ(all[0].size(), 3u);
    // A packet holds the fields of an ASS event without its times, which travel in the sample's
    // properties. The line break inside the entry becomes \N.
    EXPECT_EQ(Text(all[0][0]), "1,0,Default,,0,0,0,,One\\Nline");
    EXPECT_EQ(all[0][0].properties.start, kUnitsPerSecond);

    // At 3.5 s the entry from 3 to 4 s is still showing, so it is delivered with a start of 3 -
    // 3.5 = -0.5 s. One unit past its end, in the next run, it is left out.
    const auto inside = run.Play(3 * kUnitsPerSecond + kUnitsPerSecond / 2);
    ASSERT_EQ(inside[0].size(), 2u);
    EXPECT_TRUE(Text(inside[0][0]).endsWith(u"Three"));
    EXPECT_EQ(inside[0][0].properties.start, -kUnitsPerSecond / 2);
    const auto after = run.Play(4 * kUnitsPerSecond + 1);
    ASSERT_EQ(after[0].size(), 1u);
    EXPECT_TRUE(Text(after[0][0]).endsWith(u"Five"));

    // At twice the speed the times count half the distance from the seek.
    ASSERT_EQ(ComQuery<IMediaSeeking>(source->Pins()[0])->SetRate(2.0), S_OK);
    // A rate of 0 is refused and leaves the rate at 2, as the times below show.
    EXPECT_EQ(ComQuery<IMediaSeeking>(source->Pins()[0])->SetRate(0), E_INVALIDARG);
    const auto fast = run.Play(2 * kUnitsPerSecond);
    // The entry from 1 to 2 s ends right at the seek and is left out. The next starts at (3 - 2) /
    // 2 = 0.5 s, and the last stops at (6 - 2) / 2 = 2 s.
    ASSERT_EQ(fast[0].size(), 2u);
    EXPECT_EQ(fast[0][0].properties.start, kUnitsPerSecond / 2);
    EXPECT_EQ(fast[0][1].properties.stop, 2 * kUnitsPerSecond);
}

TEST(SubtitleSource, RefusesFilesWithoutEntries)
{
    const auto source = MakeCom<CSubtitleSourceASS>();
    EXPECT_EQ(source->Load(ScratchFile("empty.srt", AsBytes(std::string_view("nothing here\n"))), nullptr), E_FAIL);
    // A failed Load leaves no pin and no file name behind.
    EXPECT_TRUE(source->Pins().empty());
    EXPECT_TRUE(source->GetCurFile().isEmpty());
}
