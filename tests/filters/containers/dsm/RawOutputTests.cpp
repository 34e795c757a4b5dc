// One stream written alone by a muxer's raw output, in the file form of its type.

#include "filters/containers/dsm/DSMMuxerFilter.h"
#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/stock/FileWriter.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/ScriptedSource.h"
#include "util/GraphHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The result of the run and the bytes written; `file` is empty when no file was made.
struct Written {
    HRESULT outcome;
    Bytes file;
};

/// Feeds the samples to a muxer whose only connected output is the raw output of their input.
Written WriteAlone(const CMediaType& type, const std::vector<CapturedSample>& samples, const QString& name = "out")
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto source = MakeCom<CScriptedSource>(type, samples);
    const auto muxer = MakeCom<CDSMMuxerFilter>(false, false);
    const auto writer = MakeCom<CFileWriter>();
    const QString path = ScratchPath(name);
    writer->SetFileName(path);
    for (IBaseFilter* filter : std::initializer_list<IBaseFilter*>{source.Get(), muxer.Get(), writer.Get()})
        graph->AddFilter(*filter, "Filter");
    IPin* input = FindFreePin(muxer.Get(), PinDirection::Input);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so fits
    // only functions that return void.
    EXPECT_EQ(graph->ConnectDirect(source->Output(), *input, nullptr), S_OK);
    // The raw output is reached through the input it is paired with, so `input` is kept: once
    // connected, FindFreePin would no longer find it.
    IPin* raw = ComQuery<IBaseMuxerRelatedPin>(input)->GetPairedPin();
    EXPECT_EQ(graph->ConnectDirect(*raw, *writer->Pins()[0], nullptr), S_OK);
    // Kept before the graph is stopped, so that the caller sees the result of the run and not that
    // of the stop.
    const HRESULT outcome = PlayToEnd(*graph);
    ComQuery<IMediaControl>(graph)->Stop();
    return {outcome, QFile::exists(path) ? FileContents(path) : Bytes()};
}

CapturedSample Timed(std::string_view text, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync = true)
{
    return {ToBytes(AsBytes(text)), {.start = start, .stop = stop, .syncPoint = sync}};
}

// For data whose length in time does not matter: it stops one unit after its start and is always a
// sync point.
CapturedSample Timed(Bytes data, REFERENCE_TIME start)
{
    return {std::move(data), {.start = start, .stop = start + 1, .syncPoint = true}};
}

CMediaType SubtitleType(const GUID& subtype, std::string_view header = {})
{
    CMediaType type{MEDIATYPE_Subtitle, subtype};
    // The header text follows the structure directly in the format block, and dwOffset says where
    // it begins.
    type.SetFormat(SUBTITLEINFO{.dwOffset = sizeof(SUBTITLEINFO), .IsoLang = "ger"}, AsBytes(header));
    return type;
}

std::string Text(const Bytes& bytes)
{
    return std::string(AsText(bytes));
}

} // namespace

TEST(RawOutput, SubRipLeavesOutEmptyTextsAndTextsWithoutATime)
{
    const std::vector<CapturedSample> samples{Timed("  One  ", 0, 15000000),
                                              Timed("   ", 20000000, 30000000),
                                              {ToBytes(AsBytes(std::string_view("no time"))), {}},
                                              Timed("Two", 36610000000, 36620010000)};
    // Samples left out still use up a number, so the texts are numbered 1 and 4. Spaces around a
    // text are trimmed. 36610000000 units are 3661 s, which is 01:01:01, and the 10000 units
    // beyond the full second in the last stop make 1 ms.
    const Written written = WriteAlone(SubtitleType(MEDIASUBTYPE_UTF8), samples);
    EXPECT_EQ(written.outcome, S_OK);
    EXPECT_EQ(Text(written.file), "\xEF\xBB\xBF"
                                  "1\r\n00:00:00,000 --> 00:00:01,500\r\nOne\r\n\r\n"
                                  "4\r\n01:01:01,000 --> 01:01:02,001\r\nTwo\r\n\r\n");
}

TEST(RawOutput, SubStationLinesKeepTheirFields)
{
    const std::vector<CapturedSample> samples{Timed("1,0,Big,Ann,1,2,3,fx,Hello, world", 10000000, 25500000),
                                              Timed("2,0,Big,Ann,1,2,3", 30000000, 40000000)};
    // The first field of a sample is dropped, the second becomes Marked, and the two times are put
    // in after it. What follows the eighth comma is text and keeps its own commas. The second
    // sample ends after seven fields, without any text, and is left out.
    const Written written = WriteAlone(SubtitleType(MEDIASUBTYPE_SSA, "[Script Info]"), samples);
    EXPECT_EQ(Text(written.file), "\xEF\xBB\xBF[Script Info]\r\n\r\n\r\n[Events]\r\n"
                                  "Dialogue: Marked=0,0:00:01.00,0:00:02.55,Big,Ann,1,2,3,fx,Hello, world\r\n");
}

TEST(RawOutput, AdtsHeadersComeFromTheFormat)
{
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_AAC};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = 0xFF, .nChannels = 2, .nSamplesPerSec = 44100});
    const Written plain = WriteAlone(type, {Timed(Bytes(100, 7), 0)});
    // Seven bytes of header and the 100 of the sample.
    ASSERT_EQ(plain.file.size(), 107u);
    // 10 holds profile 0 and rate index 4, which is 44100 Hz; 80 holds the two channels. The frame
    // length counts the header too: 107 is 13 * 8 + 3, so 0D carries its upper bits and the top
    // three bits of 7F the remaining 3.
    EXPECT_EQ(Bytes(plain.file.begin(), plain.file.begin() + 7), (Bytes{0xFF, 0xF9, 0x10, 0x80, 0x0D, 0x7F, 0xFC}));

    // An audio-specific configuration of AAC LC at 24 kHz in mono overrides the format's numbers.
    type.SetFormat(WAVEFORMATEX{.wFormatTag = 0xFF, .nChannels = 2, .nSamplesPerSec = 44100, .cbSize = 2},
                   Bytes{0x13, 0x08});
    const Written configured = WriteAlone(type, {Timed(Bytes(1, 7), 0)});
    // 13 08 reads as object type 2, rate index 6 and one channel. The header stores the type less
    // one, so profile 1 with index 6 gives 58, and the single channel gives 40.
    EXPECT_EQ(Bytes(configured.file.begin(), configured.file.begin() + 4), (Bytes{0xFF, 0xF9, 0x58, 0x40}));
}

TEST(RawOutput, H264GetsStartCodesWithTheLengthSizeOfItsFormat)
{
    CMediaType type{MEDIATYPE_Video, FourCCGuid(FourCC("avc1"))};
    // Two parameter sets, then a length that passes the header's end.
    const Bytes sets{0, 2, 0x67, 0x42, 0, 1, 0x68, 0, 9, 0x65};
    // dwFlags is the size of the length fields, two bytes here, for the parameter sets as well as
    // for the samples.
    type.SetFormat(MPEG2VIDEOINFO{.cbSequenceHeader = uint32_t(sets.size()), .dwFlags = 2}, sets);
    const Written written =
        WriteAlone(type, {Timed(Bytes{0, 2, 0x65, 0x88, 0, 1, 0x41}, 0), Timed(Bytes{0, 5, 0x65}, 400000)});
    // A length that runs over is treated differently by place: in the header the rest is dropped,
    // so 0, 9, 0x65 does not appear, while in a sample the rest is written as it stands.
    EXPECT_EQ(written.file, (Bytes{0, 0, 0,   1, 0x67, 0x42, 0, 0, 0, 1, 0x68, // the parameter sets
                                   0, 0, 0,   1, 0x65, 0x88, 0, 0, 0, 1, 0x41, // two units of a picture
                                   0, 5, 0x65}));                              // a length that runs over
}

TEST(RawOutput, PcmBecomesAWaveFileEvenWithoutSamples)
{
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = 1,
                                .nChannels = 1,
                                .nSamplesPerSec = 8000,
                                .nAvgBytesPerSec = 16000,
                                .nBlockAlign = 2,
                                .wBitsPerSample = 16});
    for (const size_t count : {size_t(0), size_t(3)}) {
        std::vector<CapturedSample> samples;
        // 100 bytes at 16000 bytes a second last 6.25 ms, or 62500 units, so the samples follow
        // each other without a gap.
        for (size_t i = 0; i < count; ++i)
            samples.push_back(Timed(Bytes(100, uint8_t(i)), REFERENCE_TIME(i) * 62500));
        const Written written = WriteAlone(type, samples, QString("pcm%1.wav").arg(count));
        ByteReader in(written.file);
        EXPECT_EQ(AsText(in.Take(4)), "RIFF");
        // The size leaves out its own field and the tag before it. The 20 bytes are the WAVE tag
        // and the two chunk heads of 8 bytes each, the 18 the format block.
        EXPECT_EQ(in.U32LE(), 20 + 18 + 100 * count);
        // Passes over the WAVE and fmt tags, the size of the format chunk and the format block.
        in.Skip(8 + 4 + 18);
        EXPECT_EQ(AsText(in.Take(4)), "data");
        EXPECT_EQ(in.U32LE(), 100 * count);
        // Nothing may follow the data, and with no samples the file is a complete header with a
        // data size of 0.
        EXPECT_EQ(in.Remaining(), 100 * count);
    }
}

TEST(RawOutput, SsfSubtitlesAreGatheredIntoOneDocument)
{
    const std::vector<CapturedSample> samples{
        Timed("subtitle = { @ = \"One\"; };", 10000000, 20000000),
        Timed("subtitle = { @ = \"broken\" };", 20000000, 30000000),
        Timed("subtitle = { @ = \"Two\"; };", 30000000, 40000000),
    };
    // The header from the format opens the document. The second sample lacks the semicolon after
    // its string, so it is left out while the run still succeeds. The times of the samples are
    // added to each subtitle in seconds: 10000000 units become start = 1.
    const Written written = WriteAlone(SubtitleType(MEDIASUBTYPE_SSF, "style = { size = 9; };"), samples);
    EXPECT_EQ(written.outcome, S_OK);
    EXPECT_EQ(Text(written.file), "style = {\r\n\tsize = 9;\r\n};\r\n"
                                  "subtitle = {\r\n\t@ = \"One\";\r\n\ttime = {\r\n\t\tstart = 1;\r\n\t\tstop = 2;\r\n"
                                  "\t};\r\n};\r\n"
                                  "subtitle = {\r\n\t@ = \"Two\";\r\n\ttime = {\r\n\t\tstart = 3;\r\n\t\tstop = 4;\r\n"
                                  "\t};\r\n};\r\n");
}

TEST(RawOutput, VobSubPacksAreWholeAndIndexed)
{
    const std::vector<CapturedSample> samples{Timed(Bytes(5000, 1), 10000000), Timed(Bytes(2016, 2), 20000000),
                                              Timed(Bytes(2022, 3), 30000000)};
    const Written written = WriteAlone(SubtitleType(MEDIASUBTYPE_VOBSUB, "size: 720x576\n"), samples, "subs.sub");
    ASSERT_EQ(written.outcome, S_OK);
    // A subtitle begins in a new pack and fills whole ones: three for 5000 bytes, one for 2016 and
    // two for 2022.
    ASSERT_EQ(written.file.size(), 6 * 2048u);
    // Each pack: a pack header, the PES packet whose length covers the rest or is followed by padding.
    const size_t chunks[] = {2019, 2024, 957, 2016, 2019, 3};
    // A pack has room for 2024 bytes of payload, less the optional header fields. The first pack
    // of a subtitle spends 5 on its time stamp and holds 2019, so 5000 splits into 2019, 2024 and
    // 957. With 2016 bytes 3 would be left over, too few for the 6 bytes that a padding packet
    // needs at least, so the header is stretched to 8 instead.
    size_t payload = 0;
    for (size_t pack = 0; pack < 6; ++pack) {
        ByteReader in(ByteSpan(written.file).subspan(pack * 2048, 2048));
        in.Skip(14);
        EXPECT_EQ(in.U32BE(), 0x1BDu) << pack;
        const uint16_t length = in.U16BE();
        in.Skip(2);
        const uint8_t headerLength = in.U8();
        in.Skip(headerLength);
        EXPECT_EQ(in.U8(), 0x20) << pack;
        // The length counts what follows it: two flag bytes and the header length, the header
        // fields, the stream byte and the payload.
        EXPECT_EQ(length, 3 + headerLength + 1 + chunks[pack]) << pack;
        payload += chunks[pack];
        in.Skip(chunks[pack]);
        // Bytes left after the payload have to be one padding packet that reaches exactly to the
        // end of the pack.
        if (!in.AtEnd()) {
            EXPECT_EQ(in.U32BE(), 0x1BEu) << pack;
            const uint16_t padding = in.U16BE();
            EXPECT_EQ(padding, in.Remaining()) << pack;
        }
    }
    EXPECT_EQ(payload, 5000u + 2016 + 2022);
    // The index lies beside the .sub file under the same name, with the extension replaced.
    const QByteArray index = ToByteArray(FileContents(ScratchPath("subs.idx")));
    EXPECT_TRUE(index.startsWith("# VobSub index file, v7 (do not modify this line!)\r\nsize: 720x576\r\n"));
    EXPECT_TRUE(index.contains("id: de, index: 0\r\n"));
    // The second subtitle begins after three packs: 3 * 2048 = 6144, written in hex as 1800.
    EXPECT_TRUE(index.contains("timestamp: 00:00:02:000, filepos: 000001800\r\n")) << index.toStdString();
}

TEST(RawOutput, AVobSubIndexThatCannotBeMadeFailsTheRun)
{
    // A directory already has the name of the index, so no file can be created there, while the
    // .sub file itself is not in the way. The failure has to show in the result of the run.
    QDir().mkpath(ScratchPath("blocked.idx"));
    const Written written = WriteAlone(SubtitleType(MEDIASUBTYPE_VOBSUB), {Timed(Bytes(10, 1), 0)}, "blocked.sub");
    EXPECT_TRUE(Failed(written.outcome));
}
