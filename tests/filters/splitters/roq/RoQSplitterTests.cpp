// RoQ files that ffmpeg wrote, cut into their chunks.

#include "filters/splitters/roq/RoQSplitterFilter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace {

constexpr REFERENCE_TIME kFrame = kUnitsPerSecond / 30;

QString Film()
{
    return FfmpegFixture("film.roq", "-f lavfi -i testsrc2=s=64x48:r=30:d=2 -f lavfi -i sine=r=22050:d=2 "
                                     "-c:v roqvideo -c:a roq_dpcm");
}

uint16_t ChunkId(const CapturedSample& sample)
{
    return uint16_t(sample.data.at(0) | sample.data.at(1) << 8);
}

} // namespace

TEST(RoQSplitter, DeliversEveryChunkWholeFromTheStart)
{
    const QString film = Film();
    const auto source = MakeCom<CRoQSourceFilter>();
    DemuxRun run(source, film);
    const auto streams = run.Play();
    ASSERT_EQ(streams.size(), 2u);
    // Each frame after its codebook, where it has one of its own; the frames keep the time.
    REFERENCE_TIME time = 0;
    size_t frames = 0;
    for (const CapturedSample& chunk : streams[0]) {
        EXPECT_NEAR(double(*chunk.properties.start), double(time), 10);
        if (ChunkId(chunk) == 0x1011) {
            time = *chunk.properties.stop;
            ++frames;
        }
    }
    EXPECT_EQ(frames, 60u);
    EXPECT_EQ(source->GetDuration().ValueOr(0), 60 * kFrame);
    // The sound before the first codebook too: every sample that ffmpeg finds.
    size_t samples = 0;
    for (const CapturedSample& chunk : streams[1])
        samples += chunk.data.size() - 8;
    EXPECT_EQ(samples, FfmpegOutput("-i " + Quoted(film) + " -f s16le").size() / 2);
}

TEST(RoQSplitter, APassFromTheStartBeginsWithTheSoundBeforeTheFirstCodebook)
{
    // A sound chunk of 100 samples between the info chunk and the first codebook.
    Bytes file = FileContents(Film());
    ASSERT_EQ(file.at(8), 0x01);
    ASSERT_EQ(file.at(9), 0x10);
    Bytes sound{0x20, 0x10, 100, 0, 0, 0, 0, 0};
    sound.resize(sound.size() + 100, 0x01);
    file.insert(file.begin() + 24, sound.begin(), sound.end());
    DemuxRun run(MakeCom<CRoQSourceFilter>(), ScratchFile("early.roq", file));
    // The sound's pin comes first now, as the file's first stream.
    const std::vector<CapturedSample> chunks = run.Play().at(0);
    ASSERT_FALSE(chunks.empty());
    EXPECT_TRUE(chunks[0].data == sound);
    EXPECT_EQ(chunks[0].properties.start, 0);
    EXPECT_EQ(chunks[1].properties.start, 100 * kUnitsPerSecond / 22050);
}

TEST(RoQSplitter, ASeekStartsAtTheCodebookBeforeTheLastOneAtOrBeforeIt)
{
    DemuxRun run(MakeCom<CRoQSourceFilter>(), Film());
    std::vector<REFERENCE_TIME> codebooks;
    const std::vector<CapturedSample> through = run.Play().at(0);
    for (const CapturedSample& chunk : through) {
        if (ChunkId(chunk) == 0x1002)
            codebooks.push_back(*chunk.properties.start);
    }
    ASSERT_GT(codebooks.size(), 10u);
    for (const REFERENCE_TIME target : {codebooks[10], codebooks[10] + 5, kFrame / 2, 59 * kFrame, codebooks[3] - 1}) {
        const auto last =
            std::find_if(codebooks.rbegin(), codebooks.rend(), [&](REFERENCE_TIME time) { return time <= target; });
        const size_t at = size_t(codebooks.rend() - last - 1);
        const REFERENCE_TIME resumed = codebooks[at > 0 ? at - 1 : 0];
        const std::vector<CapturedSample> video = run.Play(target).at(0);
        ASSERT_FALSE(video.empty()) << target;
        EXPECT_EQ(ChunkId(video[0]), 0x1002) << target;
        EXPECT_NEAR(double(*video[0].properties.start), double(resumed - target), 10) << target;
    }
}
