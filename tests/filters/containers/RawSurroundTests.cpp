// Bare AC-3, E-AC-3 and DTS files, and their repacking between the wave and the DVD types.

#include "filters/containers/avi2ac3/AVI2AC3Filter.h"
#include "filters/containers/dtsac3/DTSAC3Source.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/MediaGuids.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedSource.h"

#include <gtest/gtest.h>

using dtsac3::Coding;
using dtsac3::ReadStreamLayout;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the strings can use spaces to
// set header fields apart.
Bytes Hex(const char* hex)
{
    return ToBytes(AsBytes(QByteArray::fromHex(hex)));
}

double FfprobeSeconds(const QString& path)
{
    return OutputOf({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path})
        .trimmed()
        .toDouble();
}

struct Encoded {
    const char* name;
    // Pasted right behind "-c:a ", so it may carry further encoder options after the codec name.
    const char* codec;
    Coding coding;
};

// Each row becomes one instance of every RawSurround test. The sine is generated at 48 kHz, so
// low.eac3 is resampled to 32 kHz and covers a second sample rate.
constexpr Encoded kEncoded[] = {
    {"tone.ac3", "ac3 -b:a 448k", Coding::Ac3},
    {"tone.eac3", "eac3", Coding::Eac3},
    {"low.eac3", "eac3 -ar 32000", Coding::Eac3},
    {"tone.dts", "dca -strict -2", Coding::Dts},
};

} // namespace

TEST(RawSurroundHeaders, CutTheFileAsTheFirstFrameSays)
{
    // The expected chunks hold six frames for E-AC-3 and DTS but three for AC-3. For AC-3, three
    // frames of 1536 samples at 48 kHz last 96 ms, which is 960000 units. In the first E-AC-3 row
    // the size field 0FF means (255 + 1) * 2 = 512 bytes a frame, and its duration is cut to whole
    // units by the integer division.
    const struct {
        const char* hex;
        Coding coding;
        uint32_t sampleRate;
        uint32_t chunkSize;
        REFERENCE_TIME chunkDuration;
    } cases[] = {
        // 448 kbit/s AC-3: 1792-byte frames.
        {"0B77 0000 1E40 0000", Coding::Ac3, 48000, 3 * 1792, 960'000},
        // E-AC-3 with the half rates: 22050 Hz, six blocks a frame.
        {"0B77 00FF D080 0000", Coding::Eac3, 22050, 6 * 512, 6 * 1536 * kUnitsPerSecond / 22050},
        // E-AC-3 of one block a frame at 32 kHz: the real rate times the duration.
        {"0B77 007F 8080 0000", Coding::Eac3, 32000, 6 * 256, 6 * 256 * kUnitsPerSecond / 32000},
        // DTS of 2012-byte frames at 1509750 bit/s: 64 ms a chunk exactly.
        {"7FFE8001 00 FC 7DB0 37 00 0000", Coding::Dts, 48000, 6 * 2012, 640'000},
    };
    for (const auto& [hex, coding, sampleRate, chunkSize, chunkDuration] : cases) {
        const auto layout = ReadStreamLayout(Hex(hex));
        ASSERT_TRUE(layout) << hex;
        EXPECT_EQ(layout->coding, coding) << hex;
        EXPECT_EQ(layout->sampleRate, sampleRate) << hex;
        EXPECT_EQ(layout->chunkSize, chunkSize) << hex;
        EXPECT_EQ(layout->chunkDuration, chunkDuration) << hex;
    }
    // A reserved frame size, a bsid of 9, DTS bit-rate codes 29 to 31 and a DTS rate of 0, which would divide by 0.
    for (const char* refused : {"0B77 0000 2640 0000", "0B77 0000 1E48 0000", "7FFE8001 00 FC 7DB0 37 A0 0000",
                                "7FFE8001 00 FC 7DB0 03 00 0000", "7FFE8001 00 FC 7DB0 37 E0 0000", "1234 5678"})
        EXPECT_FALSE(ReadStreamLayout(Hex(refused))) << refused;
}

class RawSurround : public testing::TestWithParam<Encoded> {
protected:
    // Must stay declared before layout, whose initialiser reads this file: members are initialised
    // in the order of their declaration.
    const QString path =
        FfmpegFixture(GetParam().name, QString("-f lavfi -i sine=f=1000:r=48000:d=2.3 -ac 2 -c:a ") + GetParam().codec);
    const std::optional<dtsac3::StreamLayout> layout = ReadStreamLayout(FileContents(path));
};

TEST_P(RawSurround, LastsAsLongAsFfprobeSaysAndDeliversTheWholeFile)
{
    // The fixture's initialisers cannot stop a test, so each test checks the optional before it
    // dereferences it.
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->coding, GetParam().coding);
    DemuxRun run(MakeCom<CDTSAC3Source>(), path);
    const std::vector<CapturedSample> samples = run.Play().at(0);
    ASSERT_FALSE(samples.empty());
    // The tolerance is one chunk, since the file need not be a whole number of chunks long.
    EXPECT_NEAR(double(*samples.back().properties.stop) / kUnitsPerSecond, FfprobeSeconds(path),
                double(layout->chunkDuration) / kUnitsPerSecond);
    // The last chunk too, however short.
    EXPECT_TRUE(PayloadOf(samples) == FileContents(path));
    // Starts are compared with a product, not a running sum, so a rounding error that grew from
    // chunk to chunk would show.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i].properties.start, REFERENCE_TIME(i) * layout->chunkDuration) << i;
}

TEST_P(RawSurround, ASeekStartsAtTheChunkThatHoldsItsTarget)
{
    ASSERT_TRUE(layout);
    DemuxRun run(MakeCom<CDTSAC3Source>(), path);
    const Bytes file = FileContents(path);
    // A target inside a chunk, one exactly on a boundary and one just after the beginning. For
    // tone.ac3 with its 960000-unit chunks they fall in chunks 7, 5 and 0; the boundary belongs to
    // the chunk that starts there, not to the one before.
    for (const REFERENCE_TIME target : {REFERENCE_TIME(7'000'000), layout->chunkDuration * 5, REFERENCE_TIME(1)}) {
        const std::vector<CapturedSample> samples = run.Play(target).at(0);
        ASSERT_FALSE(samples.empty());
        const size_t chunk = size_t(target / layout->chunkDuration);
        EXPECT_TRUE(samples[0].data == ToBytes(ByteSpan(file).subspan(chunk * layout->chunkSize, layout->chunkSize)))
            << target;
        // The chunk may begin before the target, yet its time is not negative: in tone.ac3 chunk 7
        // starts at 6720000, 280000 units ahead of the target 7000000, and is still stamped 0.
        EXPECT_EQ(samples[0].properties.start, 0);
        EXPECT_TRUE(samples[0].properties.discontinuity);
    }
}

// The prefix is left empty. GoogleTest takes only letters, digits and underscores in parameter
// names, so tone.ac3 turns into tone_ac3.
INSTANTIATE_TEST_SUITE_P(, RawSurround, testing::ValuesIn(kEncoded), [](const auto& encoded) {
    return QString(encoded.param.name).replace('.', '_').toStdString();
});

TEST(RawSurroundSource, WrapsItsChunksInADvdsPacketsAndPacks)
{
    const QString path = FfmpegFixture("tone.ac3", "-f lavfi -i sine=f=1000:r=48000:d=2.3 -ac 2 -c:a ac3 -b:a 448k");
    const Bytes file = FileContents(path);
    // The number is the count of bytes ahead of the payload: 21 for the PES header with its four
    // audio bytes, and 14 more for the pack header in front of it, which makes 35.
    for (const auto& [major, headers] : {std::pair(MEDIATYPE_MPEG2_PES, 21), {MEDIATYPE_DVD_ENCRYPTED_PACK, 35}}) {
        const auto source = MakeCom<CDTSAC3Source>();
        ASSERT_EQ(source->Load(path, nullptr), S_OK);
        auto graph = MakeCom<CFilterGraph>();
        graph->AddFilter(*source, "Source");
        auto sink = MakeCom<CCaptureSink>(MediaTypePair{major});
        graph->AddFilter(*sink, "Sink");
        // Without a reference clock nothing waits for presentation times, so the file runs through
        // as fast as it can be read.
        ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
        CMediaType type{.majortype = major, .subtype = MEDIASUBTYPE_DOLBY_AC3, .formattype = FORMAT_None};
        ASSERT_EQ(graph->ConnectDirect(*source->EnumPins().front(), sink->Input(), &type), S_OK);
        ASSERT_EQ(PlayToEnd(*graph), S_OK);
        const std::vector<CapturedSample> samples = sink->Samples();
        // With a single sample the first and the last would be the same, and the check of the
        // short packet would prove nothing.
        ASSERT_GE(samples.size(), 2u);
        const ByteSpan first = samples[0].data;
        ASSERT_EQ(first.size(), 5376u + size_t(headers));
        // Skips the pack header where there is one: 0 bytes for PES, 14 for a pack.
        const ByteSpan pes = first.subspan(size_t(headers) - 21);
        // The length field 150f is 5391: the 5376 payload bytes plus the 15 header bytes that
        // follow the field. The header data length 08 covers five bytes of time stamp, here 0, and
        // three of stuffing.
        EXPECT_EQ(ToByteArray(ToBytes(pes.first(21))).toHex(), "000001bd150f8180082100010001ffffff80010001");
        EXPECT_TRUE(ToBytes(first.subspan(size_t(headers))) == ToBytes(ByteSpan(file).first(5376)));
        // The short last chunk's packet says its own length.
        const ByteSpan last = samples.back().data;
        // Bytes 4 and 5 of the packet hold its length, high byte first. It leaves out the first 6
        // of the 21 header bytes, hence the 15.
        EXPECT_EQ(size_t(last[size_t(headers) - 21 + 4] << 8 | last[size_t(headers) - 21 + 5]),
                  last.size() - headers + 15);
    }
}

namespace {

CMediaType WaveType(uint16_t tag)
{
    CMediaType type{.majortype = MEDIATYPE_Audio, .subtype = FourCCGuid(tag)};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = tag, .nChannels = 2, .nSamplesPerSec = 48000, .nBlockAlign = 1});
    return type;
}

// The format block says PCM whatever the coding is; only the subtype tells AC-3 from DTS.
CMediaType DvdType(const GUID& subtype)
{
    CMediaType type{.majortype = MEDIATYPE_MPEG2_PES, .subtype = subtype};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_PCM, .nChannels = 6, .nSamplesPerSec = 48000});
    return type;
}

/// What the repacker makes of the samples, in the output type `output`.
std::vector<CapturedSample> Repacked(const CMediaType& input, std::vector<CapturedSample> samples, CMediaType output)
{
    auto graph = MakeCom<CFilterGraph>();
    ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
    auto source = MakeCom<CScriptedSource>(input, std::move(samples));
    auto repacker = MakeCom<CAVI2AC3Filter>();
    auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*repacker, "Repacker");
    graph->AddFilter(*sink, "Sink");
    // Pin 0 is the input and pin 1 the output. The checks are EXPECT because ASSERT can only be
    // used in functions that return void.
    EXPECT_EQ(graph->ConnectDirect(source->Output(), *repacker->EnumPins()[0], nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(*repacker->EnumPins()[1], sink->Input(), &output), S_OK);
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
    return sink->Samples();
}

CapturedSample Timed(Bytes data, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    CapturedSample sample{.data = std::move(data)};
    sample.properties.SetTime(start, stop);
    sample.properties.syncPoint = true;
    return sample;
}

} // namespace

TEST(AviToAc3, WrapsAWaveSampleInOnePacket)
{
    CMediaType pes{.majortype = MEDIATYPE_MPEG2_PES, .subtype = MEDIASUBTYPE_DOLBY_AC3, .formattype = FORMAT_None};
    const std::vector<CapturedSample> out =
        Repacked(WaveType(WAVE_FORMAT_DOLBY_AC3), {Timed(Bytes(1000, 0x42), 0, 320'000)}, pes);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].data.size(), 1021u);
    // Here the length 03f7 is 1015, which is 1000 + 15.
    EXPECT_EQ(ToByteArray(ToBytes(ByteSpan(out[0].data).first(21))).toHex(),
              "000001bd03f78180082100010001ffffff80010001");
    EXPECT_EQ(out[0].properties.start, 0);
}

TEST(AviToAc3, CutsALongWaveSampleIntoSectors)
{
    // A sector of 2048 bytes less 35 of headers leaves room for 2013, so 70000 bytes need 34 full
    // pieces and a last one of 1558. The zero filling keeps any other sync word out of the
    // payload.
    Bytes payload(70'000, 0);
    payload[2013 + 100] = 0x7F; // a frame that begins in the second piece
    payload[2013 + 101] = 0xFE;
    payload[2013 + 102] = 0x80;
    payload[2013 + 103] = 0x01;
    CMediaType pack{.majortype = MEDIATYPE_DVD_ENCRYPTED_PACK, .subtype = MEDIASUBTYPE_DTS, .formattype = FORMAT_None};
    CapturedSample sample = Timed(payload, 0, 3'500'000);
    const std::vector<CapturedSample> out = Repacked(WaveType(WAVE_FORMAT_DTS), {sample}, pack);
    ASSERT_EQ(out.size(), 35u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].data.size(), i < 34 ? 2048u : 70'000 - 34 * 2013 + 35) << i;
        EXPECT_EQ(ToByteArray(ToBytes(ByteSpan(out[i].data).first(4))).toHex(), "000001ba") << i;
        // Only the first piece carries a start time; the rest continue the same wave sample.
        EXPECT_EQ(out[i].properties.start.has_value(), i == 0) << i;
    }
    // The first piece holds 2013 of the 70000 bytes, and so as much of the time.
    EXPECT_EQ(out[0].properties.stop, REFERENCE_TIME(3'500'000) * 2013 / 70'000);
    // Behind the 14-byte pack header, bytes 19 and 20 of the packet point to the first frame that
    // begins in it. The pointer counts from 1, so a frame at offset 100 of the piece gives 101.
    EXPECT_EQ(int(out[1].data[14 + 19] << 8 | out[1].data[14 + 20]), 101);
    EXPECT_TRUE(PayloadOf(out).size() == 70'000 + 35 * 35);
}

TEST(AviToAc3, TakesTheDvdHeadersOffAndDropsASampleThatTheyOutrun)
{
    const Bytes frame = Hex("0B77 1122 3344");
    // A 14-byte pack header, then a PES header with five bytes of time stamp, then the four audio
    // bytes; the frame appended next is all that should come out.
    Bytes wrapped = Hex("000001BA 4400040004010189C3F8  000001BD 0010 8180 05 2100010001  80010001");
    Append(wrapped, frame);
    const std::vector<CapturedSample> out =
        Repacked(DvdType(MEDIASUBTYPE_DOLBY_AC3),
                 {Timed(wrapped, 0, 10), Timed(Hex("000001BD 0010 8180 40 21"), 10, 20), Timed(frame, 20, 30)},
                 WaveType(WAVE_FORMAT_DOLBY_AC3));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].data == frame);
    EXPECT_TRUE(out[1].data == frame);
    // The start of 20 shows that the second output is the third input, with its own time kept.
    EXPECT_EQ(out[1].properties.start, 20);
}

TEST(SimpleSourceLoad, ARefusedFileLeavesNoPinAndTheNextFileLoads)
{
    const QString good = FfmpegFixture("tone.ac3", "-f lavfi -i sine=f=1000:r=48000:d=2.3 -ac 2 -c:a ac3 -b:a 448k");
    // A run of equal bytes holds none of the sync words.
    const Bytes noise(4096, 0x5A);
    const QString bad = ScratchFile("noise.ac3", noise);
    const auto source = MakeCom<CDTSAC3Source>();
    EXPECT_TRUE(Failed(source->Load(bad, nullptr)));
    EXPECT_TRUE(source->EnumPins().empty());
    EXPECT_TRUE(source->GetCurFile().isEmpty());
    // The same source object is used again, so anything left behind by the refused load would show
    // here.
    ASSERT_EQ(source->Load(good, nullptr), S_OK);
    ASSERT_EQ(source->EnumPins().size(), 1u);
    EXPECT_EQ(source->GetCurFile(), good);
    Result<REFERENCE_TIME> duration = ComQuery<IMediaSeeking>(source->EnumPins().front())->GetDuration();
    ASSERT_TRUE(duration);
    EXPECT_NEAR(double(*duration) / 1e7, FfprobeSeconds(good), 0.05);
}

TEST(SimpleSourceClock, RunsAtTheRateAndEndsAtTheStop)
{
    const QString path = FfmpegFixture("tone.ac3", "-f lavfi -i sine=f=1000:r=48000:d=2.3 -ac 2 -c:a ac3 -b:a 448k");
    // Three AC-3 frames of 1536 samples at 48 kHz, or 5376 bytes at this bit rate.
    constexpr REFERENCE_TIME kChunk = 960'000;
    auto graph = MakeCom<CFilterGraph>();
    ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
    const auto source = MakeCom<CDTSAC3Source>();
    ASSERT_EQ(source->Load(path, nullptr), S_OK);
    // A source takes one file: a second load is refused, even of the same path, and the first
    // stays in place.
    EXPECT_EQ(source->Load(path, nullptr), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(source->GetCurFile(), path);
    EXPECT_TRUE(MakeCom<CDTSAC3Source>()->GetCurFile().isEmpty());
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(*source, "Source");
    graph->AddFilter(*sink, "Sink");
    ASSERT_EQ(graph->ConnectDirect(*source->EnumPins().front(), sink->Input(), nullptr), S_OK);
    const auto seeking = ComQuery<IMediaSeeking>(graph);

    // At twice the speed each sample covers half its time, and the sample number still goes up by one.
    ASSERT_EQ(seeking->SetRate(2.0), S_OK);
    ASSERT_EQ(seeking->SetPositions(SeekPosition::At(0), SeekPosition::At(5 * kChunk)), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    std::vector<CapturedSample> samples = sink->Samples();
    ASSERT_EQ(samples.size(), 5u);
    // The fifth sample starts 4 chunks into the file, which at double speed is 2 chunks of playing
    // time, and it lasts half a chunk.
    EXPECT_EQ(samples[4].properties.start, 2 * kChunk);
    EXPECT_EQ(samples[4].properties.stop, 2 * kChunk + kChunk / 2);
    // The rate changes the times only; the sample still holds the bytes of chunk 4, from offset
    // 21504.
    EXPECT_TRUE(ToBytes(ByteSpan(samples[4].data)) == ToBytes(ByteSpan(FileContents(path)).subspan(4 * 5376, 5376)));

    // A start beyond the stop delivers nothing more.
    ComQuery<IMediaControl>(graph)->Stop();
    ASSERT_EQ(seeking->SetRate(1.0), S_OK);
    ASSERT_EQ(seeking->SetPositions(SeekPosition::At(6 * kChunk), SeekPosition::At(5 * kChunk)), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    // The sink keeps the samples of the earlier run, so an unchanged count of 5 means that this
    // run added none.
    EXPECT_EQ(sink->Samples().size(), 5u);
}
