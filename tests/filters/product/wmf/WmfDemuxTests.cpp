/*
 * Plays a Windows Media file that ffmpeg made through the graph's own source and holds the samples
 * against the packets ffprobe lists and the payload ffmpeg copies. The fixture adds the source to
 * the graph, and the tests then play it whole or between two positions. The last test leaves the
 * fixture's run alone and offers a WAV file to a graph of its own.
 */
#include "filters/product/wmf/WmfDemuxFilter.h"
#include "platform/stock/StockFilters.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

namespace {

/// A small and a large video stream, then sound.
QString Film()
{
    return FfmpegFixture("film.wmv",
                         "-f lavfi -i testsrc2=s=64x48:r=25:d=6 -f lavfi -i testsrc2=s=160x120:r=25:d=6 "
                         "-f lavfi -i sine=d=6 -map 0 -map 1 -map 2 -c:v wmv2 -b:v:0 50k -b:v:1 300k -g 25 -c:a wmav2");
}

class WindowsMedia : public testing::Test {
protected:
    DemuxRun run{[](IFilterGraph& graph) {
        RegisterStockFilters();
        return *AddWindowsMediaSource(graph, Film());
    }};
};

} // namespace

TEST_F(WindowsMedia, GivesTheSoundAndTheBestPicture)
{
    const auto streams = run.Play();
    ASSERT_EQ(streams.size(), 2u);
    // Sound comes first although the file maps it last. The picture must be v:1, the larger stream
    // at 300k; v:0 gets no pin.
    for (const auto& [index, specifier] : {std::pair(0, "a:0"), {1, "v:1"}}) {
        const std::vector<CapturedSample>& samples = streams[size_t(index)];
        const std::vector<ProbedPacket> expected = ProbedPackets(Film(), specifier);
        EXPECT_TRUE(PayloadOf(samples) == CopiedPayload(Film(), specifier)) << specifier;
        ASSERT_EQ(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i].properties.start, expected[i].start) << specifier << i;
    }
}

TEST_F(WindowsMedia, PlaysFromAKeyFrameToTheStopPosition)
{
    // From 2.5 s to 4 s. Key frames lie 25 pictures, or 1 s, apart, so the first picture may start
    // before zero. The last starts near 4 - 2.5 = 1.5 s, give or take one picture of 40 ms.
    const std::vector<CapturedSample> pictures = run.Play(25'000'000, SeekPosition::At(40'000'000))[1];
    EXPECT_TRUE(pictures.at(0).properties.syncPoint);
    EXPECT_THAT(*pictures.front().properties.start, testing::AllOf(testing::Le(0), testing::Gt(-20'000'000)));
    EXPECT_NEAR(double(*pictures.back().properties.start), 15e6, 4e5);
}

TEST_F(WindowsMedia, AForeignFileLeavesTheGraphEmpty)
{
    const auto graph = MakeCom<CFilterGraph>();
    EXPECT_FALSE(AddWindowsMediaSource(*graph, FfmpegFixture("tone.wav", "-f lavfi -i sine=d=1")));
    EXPECT_TRUE(graph->EnumFilters().empty());
}
