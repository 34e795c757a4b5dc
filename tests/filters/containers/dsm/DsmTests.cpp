// DSM files as the muxer writes them and the splitter reads them.

#include "filters/containers/dsm/DSMMuxerFilter.h"
#include "filters/splitters/dsm/DSMSplitterFilter.h"
#include "platform/graph/FilterGraph.h"
#include "platform/stock/FileWriter.h"
#include "support/CaptureSink.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/ScriptedSource.h"
#include "util/GraphHelpers.h"

#include <gtest/gtest.h>

using namespace dsm;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the strings only group the
// fields.
Bytes Hex(const char* hex)
{
    return ToBytes(AsBytes(QByteArray::fromHex(hex)));
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        Append(all, part);
    return all;
}

// Without a `start` the sample carries no times at all, and `stop` has no effect on the bytes.
Bytes Sample(uint8_t stream, bool sync, std::optional<REFERENCE_TIME> start, REFERENCE_TIME stop, const Bytes& payload)
{
    return Joined({SampleHead(stream, sync, start, stop, payload.size()), payload});
}

const CMediaType kVideo{MEDIATYPE_Video, "31435641-0000-0010-8000-00AA00389B71"_guid, FORMAT_None};
const CMediaType kText{MEDIATYPE_Text, GUID(), FORMAT_None};

/// Stream 0 of video with a key frame each second, stream 1 of text, and what a file carries besides.
Bytes MadeFile(int seconds, bool withIndex)
{
    // The stream types stand before the first sample, and the index comes last, since its
    // positions are known only once the samples are written.
    Bytes file = Joined({FileInfoPacket({{"TITL", "A film"}}), MediaTypePacket(0, kVideo),
                         StreamInfoPacket(0, {{"NAME", "Picture"}, {"LANG", "ger"}}), MediaTypePacket(1, kText),
                         StreamInfoPacket(1, {{"LANG", "xyz"}}),
                         ResourcePacket(CDSMResource("a.txt", "notes", "text/plain", {1, 2, 3})),
                         ChaptersPacket({{0, "One"}, {kUnitsPerSecond, "Two"}})});
    std::vector<IndexEntry> index;
    for (int frame = 0; frame < seconds * 10; ++frame) {
        // The times begin at one second rather than zero, so a reader has to take the first time
        // off to start at 0.
        const REFERENCE_TIME start = kUnitsPerSecond + frame * kUnitsPerSecond / 10;
        // Taken before the sample is appended, so the entry holds the position of the sample's
        // first byte.
        if (frame % 10 == 0)
            index.push_back({start, int64_t(file.size())});
        Append(file, Sample(0, frame % 10 == 0, start, start + kUnitsPerSecond / 10, Bytes(500, uint8_t(frame))));
        // Frames 5, 15, 25 and so on: one text in each second, never beside a key frame.
        if (frame % 10 == 5)
            Append(file, Sample(1, true, start, start + 1, ToBytes(AsBytes(std::string_view("words")))));
    }
    // The packet is written either way; without an index it is just its six bytes of head.
    Append(file, SyncPointsPacket(withIndex ? index : std::vector<IndexEntry>{}));
    return file;
}

} // namespace

TEST(DsmFormat, PacketsAreWrittenAsTheFormatSays)
{
    // The first item keeps its default start of 0, which takes no bytes: its head byte is 00 and
    // the name follows. The second starts 10'000'000 units later, 989680 in hex, so its head byte
    // 30 announces three bytes. Names end with a zero byte. The expected bytes begin after the six
    // of the packet's head.
    std::vector<DSMChapterItem> items(2);
    items[0].name = "a";
    items[1] = {kUnitsPerSecond, "b"};
    const Bytes chapters = ChaptersPacket(items);
    // After the four signature bytes comes one byte with the packet type in its upper five bits
    // and the number of length bytes, less one, in its lower three. In the first sample head, 21
    // is type 4 with two length bytes, and 03ED is 1005: the stream, the flags, three bytes of
    // duration and 1000 of payload.
    const struct {
        Bytes written;
        const char* hex;
    } cases[] = {
        {SyncPointsPacket({}), "44534D532800"},
        {SampleHead(0, true, 0, 400000, 1000), "44534D532103ED 00 83 061A80"},
        {Sample(1, false, std::nullopt, 0, {7, 8, 9}), "44534D532005 01 40 070809"},
        {SampleHead(2, false, -256, -300, 0), "44534D532004 02 50 0100"},
        {Bytes(chapters.begin() + 6, chapters.end()), "00 6100 30 989680 6200"},
        {FileInfoPacket({{"TITL", "x"}}), "44534D530007 01 5449544C 7800"},
        // GUIDs in their memory layout, the flags and sample size big-endian, the format block as it stands.
        {MediaTypePacket(2, CMediaType{MEDIATYPE_Video, MEDIASUBTYPE_PCM, GUID(), {9, 8}, false, true, 5}),
         "44534D53 1037 02 76696473 0000 1000 800000AA00389B71 01000000 0000 1000 800000AA00389B71 40000005"
         "00000000 0000 0000 0000000000000000 0908"},
    };
    // In a sample's flags, 80 marks a key frame, 40 a negative start, the next three bits count
    // the bytes of the start and the last three those of the duration. So 83 is a key frame at 0
    // with three bytes of duration, and 50 a start of -256 in two bytes. A negative start of no
    // bytes, 40, means no times. A stop before the start, -300 against -256, gives a duration of
    // zero, which takes no bytes.
    for (const auto& [written, hex] : cases)
        EXPECT_EQ(written, Hex(hex)) << hex;
}

TEST(DsmSplitter, ReadsStreamsPropertiesAttachmentsAndChapters)
{
    const auto filter = MakeCom<CDSMSourceFilter>();
    DemuxRun run(filter, ScratchFile("made.dsm", MadeFile(3, true)));
    const std::vector<CBasePin*> pins = filter->Pins();
    ASSERT_EQ(pins.size(), 2u);
    // The language code is turned into a name and put behind the stream's own name. Stream 1 has
    // no name, and its code is no known language, so the code itself serves.
    EXPECT_EQ(pins[0]->Name(), "Picture (German)");
    EXPECT_EQ(pins[1]->Name(), "xyz");
    EXPECT_EQ(filter->GetProperty("TITL"), "A film");
    EXPECT_EQ(filter->GetResourceCount(), 1);
    ASSERT_EQ(filter->GetChapterCount(), 2);
    EXPECT_EQ(filter->GetChapter(1)->start, kUnitsPerSecond);
    // The file's times run from 1 s to 4 s; the duration is the span between them.
    EXPECT_EQ(*filter->GetDuration(), 3 * kUnitsPerSecond);
    EXPECT_EQ(filter->ListKeyFrames()->size(), 3u);

    const auto samples = run.Play();
    ASSERT_EQ(samples[0].size(), 30u);
    EXPECT_EQ(samples[1].size(), 3u);
    // The first frame is stored at 1 s and delivered at 0.
    EXPECT_EQ(samples[0][0].properties.start, 0);
    EXPECT_EQ(samples[0][29].data, Bytes(500, 29));
}

TEST(DsmSplitter, SeeksToAKeyFrameAtOrBeforeTheTarget)
{
    for (const bool withIndex : {true, false}) {
        DemuxRun run(MakeCom<CDSMSourceFilter>(), ScratchFile("seek.dsm", MadeFile(4, withIndex)));
        // 2.5 s is the time of frame 25, so the nearest key frame before it is frame 20.
        const auto samples = run.Play(2 * kUnitsPerSecond + kUnitsPerSecond / 2);
        ASSERT_FALSE(samples[0].empty()) << withIndex;
        EXPECT_TRUE(samples[0][0].properties.syncPoint) << withIndex;
        const uint8_t frame = samples[0][0].data.at(0);
        // An earlier key frame, 0 or 10, is accepted too, but 30 would lie past the target.
        EXPECT_TRUE(frame % 10 == 0 && frame <= 20) << withIndex << " " << int(frame);
    }
}

TEST(DsmSplitter, PassesOverBrokenPacketsAndStrayBytes)
{
    // A small file still has its duration, and the tail does not add the head's chapters again.
    const Bytes file = MadeFile(1, false);
    const auto filter = MakeCom<CDSMSourceFilter>();
    {
        DemuxRun run(filter, ScratchFile("small.dsm", file));
        EXPECT_EQ(*filter->GetDuration(), kUnitsPerSecond);
        EXPECT_EQ(filter->GetChapterCount(), 2);
        EXPECT_EQ(filter->GetResourceCount(), 1);
    }

    // A sample too short for its times, a packet longer than any file, a sample longer than this one, and two stray
    // bytes at the end.
    const size_t cut = file.size() - 6;
    // The six bytes cut off are the empty index packet, so the broken packets follow right after
    // the samples.
    Bytes broken(file.begin(), file.begin() + cut);
    // A length of 1 leaves room for the stream number but not for the flags.
    Append(broken, Hex("44534D532001 00"));
    // FF announces eight length bytes, all of them FF.
    Append(broken, Hex("44534D53FF FFFFFFFFFFFFFFFF 00"));
    // A good sample between the broken packets shows that reading picks up again after the first
    // two.
    Append(broken, Sample(0, false, kUnitsPerSecond * 3, kUnitsPerSecond * 4, {1}));
    Append(broken, Hex("44534D5321FFFF 0080"));
    // The first half of a signature, so the search for the next packet meets the end of the file
    // in the middle of a match.
    Append(broken, Hex("4453"));
    DemuxRun run(MakeCom<CDSMSourceFilter>(), ScratchFile("broken.dsm", broken));
    const auto samples = run.Play();
    // Ten frames of the one second and the sample put in above; the one whose length runs past the
    // end is not delivered.
    ASSERT_EQ(samples[0].size(), 11u);
    EXPECT_EQ(samples[0].back().data, Bytes{1});
}

TEST(DsmSplitter, RefusesWhatIsNotDsm)
{
    // In turn: a sample packet with no file information before it, a head without any sample, file
    // information whose first byte is 2 where the muxer's packets have 1, and bytes without a
    // signature.
    for (const Bytes& file : {Hex("44534D532000"), Joined({FileInfoPacket({}), MediaTypePacket(0, kVideo)}),
                              Joined({Hex("44534D53000102"), MediaTypePacket(0, kVideo)}), Hex("0000")}) {
        EXPECT_THROW(DemuxRun(MakeCom<CDSMSourceFilter>(), ScratchFile("bad.dsm", file)), std::exception);
    }
}

TEST(DsmMuxer, WritesWhatTheSplitterReadsBack)
{
    std::vector<CapturedSample> video;
    for (int frame = 0; frame < 40; ++frame) {
        const REFERENCE_TIME start = frame * kUnitsPerSecond / 10;
        video.push_back({Bytes(300, uint8_t(frame)),
                         {.start = start, .stop = start + kUnitsPerSecond / 10, .syncPoint = frame % 10 == 0}});
    }
    // A text that is only a non-breaking space counts as empty and is left out. The second lacks
    // the semicolon, so it is ordinary text and has to come back byte for byte.
    const std::vector<CapturedSample> text{{ToBytes(AsBytes(std::string_view("&nbsp;"))), {.start = 0, .stop = 1}},
                                           {ToBytes(AsBytes(std::string_view("hi&nbsp"))), {.start = 5, .stop = 9}}};
    const auto graph = MakeCom<CFilterGraph>();
    const auto videoSource = MakeCom<CScriptedSource>(kVideo, video);
    const auto textSource = MakeCom<CScriptedSource>(kText, text);
    const auto muxer = MakeCom<CDSMMuxerFilter>();
    const auto writer = MakeCom<CFileWriter>();
    const QString path = ScratchPath("muxed.dsm");
    writer->SetFileName(path);
    for (IBaseFilter* filter :
         std::initializer_list<IBaseFilter*>{videoSource.Get(), textSource.Get(), muxer.Get(), writer.Get()})
        graph->AddFilter(*filter, "Filter");
    muxer->AddChapter(kUnitsPerSecond * 2, "Middle");
    muxer->SetProperty("AUTH", "someone");
    // A key has four characters. This one must be refused as a whole, not cut down to TOOL, which
    // is looked for below.
    muxer->SetProperty("TOOLONG", "left out");
    // The free pin is looked up anew for each stream, as a connection uses up the one found. Video
    // goes first, and so becomes stream 0 when the file is read back.
    ASSERT_EQ(graph->ConnectDirect(videoSource->Output(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(textSource->Output(), *FindFreePin(muxer.Get(), PinDirection::Input), nullptr),
              S_OK);
    ASSERT_EQ(graph->ConnectDirect(muxer->Output(), *writer->Pins()[0], nullptr), S_OK);
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    ComQuery<IMediaControl>(graph)->Stop();

    const Bytes file = FileContents(path);
    ASSERT_GT(file.size(), 6u);
    EXPECT_EQ(Bytes(file.end() - 6, file.end()) == Hex("44534D532800"), false) << "the index has entries";
    const auto splitter = MakeCom<CDSMSourceFilter>();
    // Constructing the run opens the file in the splitter, so the queries below have to come after
    // it.
    DemuxRun run(splitter, path);
    EXPECT_EQ(splitter->GetProperty("AUTH"), "someone");
    // This property was not set above: the muxer adds it by itself.
    EXPECT_TRUE(splitter->GetProperty("MUXR")->startsWith("DSM Muxer ("));
    EXPECT_FALSE(splitter->GetProperty("TOOL"));
    ASSERT_EQ(splitter->GetChapterCount(), 1);
    EXPECT_EQ(splitter->GetChapter(0)->name, "Middle");
    // The video has four key frames, at 0, 1, 2 and 3 s, so the index does not hold one entry for
    // each.
    EXPECT_EQ(splitter->ListKeyFrames()->size(), 3u);
    const auto samples = run.Play();
    ASSERT_EQ(samples.size(), 2u);
    ASSERT_EQ(samples[0].size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(samples[0][i].data, video[i].data);
        // These times begin at 0, so they come back unchanged.
        EXPECT_EQ(samples[0][i].properties.start, video[i].properties.start);
        EXPECT_EQ(samples[0][i].properties.syncPoint, video[i].properties.syncPoint);
    }
    ASSERT_EQ(samples[1].size(), 1u);
    EXPECT_EQ(samples[1][0].data, text[1].data);
    EXPECT_EQ(samples[0][25].properties.start, 25 * kUnitsPerSecond / 10);
    const auto seeked = run.Play(kUnitsPerSecond * 25 / 10);
    ASSERT_FALSE(seeked[0].empty());
    // 2.5 s is frame 25, and the last key frame before it is 20. Unlike the seek test above, this
    // one accepts no earlier key frame.
    EXPECT_EQ(seeked[0][0].data, video[20].data);
}
