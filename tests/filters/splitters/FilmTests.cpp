// MP4, QuickTime and Flash Video files that ffmpeg wrote, against what it reads from them.

#include "filters/splitters/flv/FLVSplitterFilter.h"
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

namespace {

struct Film {
    const char* name;
    const char* extension;
    const char* codecs;
    // Set where the splitter joins the listed sound into larger samples, so that its samples can't
    // be matched one by one with ffprobe's packets.
    bool joinsSound = false;
};

constexpr Film kFilms[] = {
    {"AvcMp4", "mp4", "-c:v libx264 -c:a aac"},
    {"Mpeg2Mp4", "mp4", "-c:v mpeg2video -bf 2 -c:a libmp3lame -movflags faststart"},
    {"Mpeg4Mov", "mov", "-c:v mpeg4 -c:a aac"},
    {"PcmMov", "mov", "-c:v svq1 -c:a pcm_s16be", true},
    {"AvcFlv", "flv", "-c:v libx264 -c:a aac"},
    {"SorensonFlv", "flv", "-c:v flv1 -c:a libmp3lame"},
};

/// ffprobe prints microseconds.
constexpr double kRounding = 10;

class FilmByFfmpeg : public testing::TestWithParam<Film> {
protected:
    // The string_view makes this compare characters, not pointers. This member and the path must
    // stay above the run, whose initialiser reads both.
    const bool isFlv = GetParam().extension == std::string_view("flv");
    const QString path = FfmpegFixture(
        QString("film.") + GetParam().extension,
        QString("-f lavfi -i testsrc2=s=64x48:r=25:d=3 -f lavfi -i sine=d=3 -ac 2 -g 12 ") + GetParam().codecs);
    // The first branch is converted by hand because pointers to two different filter classes give
    // the conditional no common type.
    DemuxRun run{isFlv ? ComPtr<IBaseFilter>(MakeCom<CFLVSourceFilter>()) : MakeCom<CMP4SourceFilter>(), path};

    /// Pins come in the order in which a file introduces its streams.
    std::vector<CapturedSample> Play(const GUID& kind, REFERENCE_TIME from = 0)
    {
        // Plays again from the given time on each call. An empty stream has no sample to tell its
        // kind, so it is skipped, and a kind that isn't found gives an empty list.
        for (std::vector<CapturedSample>& stream : run.Play(from)) {
            if (!stream.empty() && stream[0].type.majortype == kind)
                return stream;
        }
        return {};
    }
};

} // namespace

TEST_P(FilmByFfmpeg, PayloadsAndTimesAreTheSame)
{
    for (const auto& [kind, stream] : {std::pair(MEDIATYPE_Video, "v:0"), std::pair(MEDIATYPE_Audio, "a:0")}) {
        const std::vector<CapturedSample> samples = Play(kind);
        // Only the joined bytes and the end of the last sample, exactly 3 s, can be compared here.
        if (kind == MEDIATYPE_Audio && GetParam().joinsSound) {
            EXPECT_TRUE(PayloadOf(samples) == CopiedPayload(path, stream)) << stream;
            EXPECT_EQ(samples.back().properties.stop, 3 * kUnitsPerSecond);
            continue;
        }
        // What lies wholly before the film begins is passed over, but for the one packet of sound that primes the
        // decoder for the first.
        std::vector<ProbedPacket> probed = ProbedPackets(path, stream);
        // Ends at the last of the leading packets that start at or before zero. With sound at -46,
        // -23, 0 and 23 ms it stops at index 2 and steps back to 1, so one packet is dropped. With
        // -23, 0 and 23 ms it goes to 1 and back to 0, and nothing is dropped.
        size_t first = 0;
        while (first + 1 < probed.size() && probed[first + 1].start && *probed[first + 1].start <= 0)
            ++first;
        first -= kind == MEDIATYPE_Audio && first > 0;
        // The copied payload still holds the dropped packets, so their bytes are skipped there
        // too. They have to be added up before the erase below removes their sizes.
        size_t primingBytes = 0;
        for (size_t i = 0; i < first; ++i)
            primingBytes += probed[i].size;
        probed.erase(probed.begin(), probed.begin() + ptrdiff_t(first));
        EXPECT_TRUE(PayloadOf(samples) == ToBytes(ByteSpan(CopiedPayload(path, stream)).subspan(primingBytes)))
            << stream;
        ASSERT_EQ(samples.size(), probed.size()) << stream;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(double(*samples[i].properties.start), double(*probed[i].start), kRounding) << stream << i;
            EXPECT_EQ(samples[i].properties.syncPoint, probed[i].isKeyFrame) << stream << i;
        }
    }
}

TEST_P(FilmByFfmpeg, ASeekStartsAtTheLastKeyFrameBeforeIt)
{
    const std::vector<ProbedPacket> probed = ProbedPackets(path, "v:0");
    // The targets are out of order, so the same run has to seek backwards as well as forwards.
    // 2990 lies after the start of the last picture, at 2960.
    for (const int milliseconds : {2990, 100, 970, 1040, 1700}) {
        const REFERENCE_TIME target = milliseconds * kUnitsPerMillisecond;
        // Searching from the back gives the last key frame at or before the target. With one every
        // 12 pictures of 40 ms, 1040 leads to the one at 960.
        const auto key = std::find_if(probed.rbegin(), probed.rend(), [&](const ProbedPacket& packet) {
            return packet.isKeyFrame && packet.start <= target;
        });
        const std::vector<CapturedSample> video = Play(MEDIATYPE_Video, target);
        // The distance from the back, plus one, counts the packets from the key frame to the end.
        // Of 75 packets with the key at index 24, the distance is 50 and 51 samples must come.
        ASSERT_EQ(std::ssize(video), key - probed.rbegin() + 1) << milliseconds;
        // Sample times count from the target, so a key frame at 960 ms starts at -80 ms after a
        // seek to 1040.
        EXPECT_NEAR(double(*video[0].properties.start), double(*key->start - target), kRounding) << milliseconds;
        EXPECT_LE(Play(MEDIATYPE_Audio, target).at(0).properties.start, 0) << milliseconds;
    }
}

// The film's name becomes the end of the test's name, so names in the table have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(, FilmByFfmpeg, testing::ValuesIn(kFilms), [](const auto& film) { return film.param.name; });

TEST(AvcFilm, TakesItsFrameTimeFromItsFramesAndTheirLength)
{
    // Three seconds of 25 pictures each: 40 ms a picture, as ffprobe says.
    const QString path = FfmpegFixture("frames25.mp4", "-f lavfi -i testsrc2=s=64x48:r=25:d=3 -c:v libx264");
    DemuxRun run{MakeCom<CMP4SourceFilter>(), path};
    const std::vector<std::vector<CapturedSample>> streams = run.Play(0);
    ASSERT_FALSE(streams.empty());
    ASSERT_FALSE(streams[0].empty());
    const CMediaType& type = streams[0][0].type;
    ASSERT_EQ(type.formattype, FORMAT_MPEG2Video);
    EXPECT_EQ(type.Format<MPEG2VIDEOINFO>()->hdr.AvgTimePerFrame, kUnitsPerSecond / 25);
    EXPECT_EQ(OutputOf({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=avg_frame_rate",
                        "-of", "csv=p=0", path})
                  .trimmed(),
              "25/1");
}
