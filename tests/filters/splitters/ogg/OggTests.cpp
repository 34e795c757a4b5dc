/*
 * Plays Ogg files through COggSourceFilter and checks the samples against ffmpeg's reading of the
 * same film. A small text file is built by hand for header values that the film does not offer:
 * TextFile makes the header and the line, and AppendPage wraps each in a page of its own. Times
 * are in units of 100 ns, and after a seek they count from the seek target.
 */
#include "filters/splitters/ogg/OggSplitterFilter.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gmock/gmock.h>

namespace {

QString Film()
{
    // 200 video frames, with a key frame at least every 30, so key frames lie no more than 1.2 s
    // apart.
    return FfmpegFixture("film.ogv",
                         "-f lavfi -i testsrc2=s=320x240:r=25:d=8 -f lavfi -i anoisesrc=d=8:r=44100:seed=1 "
                         "-af tremolo=f=3:d=1 -c:v libtheora -q:v 10 -g 30 -c:a libvorbis -metadata:s:a:0 "
                         "title=Evening -metadata:s:a:0 language=fre -metadata:s:a:0 CHAPTER01=0:00:05.250");
}

// Writes one Ogg page holding one whole packet. The packet must stay under 255 bytes: its size
// goes into a single segment entry, where 255 would mean that the packet goes on.
void AppendPage(Bytes& file, uint8_t flags, int64_t granule, uint32_t sequence, const Bytes& packet)
{
    ByteWriter out(file);
    out.Put(AsBytes(std::string_view("OggS\0", 5)));
    out.U8(flags);
    out.U64LE(uint64_t(granule));
    // Stream serial number, page number and checksum; the checksum is left at zero.
    for (const uint32_t field : {7u, sequence, 0u})
        out.U32LE(field);
    out.U8(1);
    out.U8(uint8_t(packet.size()));
    out.Put(packet);
}

/// A text stream in milliseconds with one line, from 3 s for 0.5 s.
Bytes TextFile(uint64_t samplesPerUnit)
{
    Bytes header = ToBytes(AsBytes(std::string_view("\1text\0\0\0\0\0\0\0\0", 13)));
    ByteWriter out(header);
    out.U32LE(56);
    out.U64LE(kUnitsPerMillisecond);
    out.U64LE(samplesPerUnit);
    // The type byte and the 56 bytes announced above; the fields not written stay zero.
    header.resize(57);

    Bytes file;
    AppendPage(file, 2, 0, 0, header);
    // 0x88 marks a key packet whose length takes two bytes: 0x01F4 is 500 units, or 0.5 s. The
    // page's granule 3000 gives the start, 3 s.
    AppendPage(file, 0, 3000, 1, {0x88, 0xF4, 0x01, 'H', 'i'});
    return file;
}

} // namespace

TEST(Ogg, GivesFfmpegsPacketsAfterTheThreeHeaders)
{
    const auto source = MakeCom<COggSourceFilter>();
    const auto streams = DemuxRun(source, Film()).Play();
    for (const auto& [index, specifier] : {std::pair(0, "v:0"), {1, "a:0"}}) {
        const std::vector<CapturedSample> samples(streams.at(size_t(index)).begin() + 3, streams[size_t(index)].end());
        const std::vector<ProbedPacket> expected = ProbedPackets(Film(), specifier);
        EXPECT_TRUE(PayloadOf(samples) == CopiedPayload(Film(), specifier)) << specifier;
        ASSERT_EQ(samples.size(), expected.size());
        // The first Vorbis packet gives no sound, and so has no time of its own.
        for (size_t i = 1; i < samples.size(); ++i) {
            ASSERT_NEAR(double(*samples[i].properties.start), double(*expected[i].start), 11 * kUnitsPerMillisecond)
                << specifier << i;
            ASSERT_EQ(samples[i].properties.syncPoint, expected[i].isKeyFrame);
        }
    }
    EXPECT_NEAR(double(*source->GetDuration()), 8e7, 1e5);
    EXPECT_EQ(source->Title(), "Evening");
    EXPECT_EQ(source->EnumPins()[1]->Name(), "French");
    // The chapter has a time but no name in the film, so its name is made from its number.
    EXPECT_EQ(source->GetMarkerTime(1), 5.25);
    EXPECT_EQ(source->GetMarkerName(1), "Chapter 1");
}

TEST(Ogg, ASeekStartsAtAKeyFrameAndLosesNoSound)
{
    DemuxRun run(MakeCom<COggSourceFilter>(), Film());
    // Forwards and backwards on one run, from almost the start to 0.1 s before the end.
    for (const REFERENCE_TIME target : {50'000'000, 1, 79'000'000, 25'000'000}) {
        const auto streams = run.Play(target);
        for (const std::vector<CapturedSample>& samples : streams) {
            const SampleProperties& first = samples.at(0).properties;
            EXPECT_TRUE(first.syncPoint);
            EXPECT_THAT(*first.start, testing::AllOf(testing::Le(0), testing::Gt(-3 * kUnitsPerSecond)));
        }
        EXPECT_NEAR(double(*streams[0].back().properties.stop + target), 8e7, 10);
    }
}

TEST(Ogg, ReadsStreamHeadersAndRefusesAScaleOfZero)
{
    const CapturedSample line =
        DemuxRun(MakeCom<COggSourceFilter>(), ScratchFile("a.ogm", TextFile(1))).Play().at(0).at(0);
    EXPECT_EQ(AsText(line.data), "Hi");
    EXPECT_EQ(line.properties.start, 30'000'000);
    EXPECT_EQ(line.properties.stop, 35'000'000);
    EXPECT_EQ(MakeCom<COggSourceFilter>()->Load(ScratchFile("b.ogm", TextFile(0)), nullptr), E_FAIL);
}
