// RealMedia files that ffmpeg writes, and files made here for what it does not write.

#include "filters/splitters/realmedia/RealMediaOutputPin.h"
#include "filters/splitters/realmedia/RealMediaSplitterFilter.h"
#include "filters/splitters/realmedia/RealMediaTypes.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/RealMediaWriter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Text behind its big-endian length: one byte wide in media records, two in content and file info
// records.
Bytes Text(std::string_view text, int lengthBytes)
{
    Bytes bytes;
    ByteWriter(bytes).UIntBE(text.size(), lengthBytes);
    Append(bytes, AsBytes(text));
    return bytes;
}

// A media record describing one stream. The type-specific data comes last, right behind its 32-bit
// length; the tests for damaged records count back from the end of the file on that account.
Bytes Mdpr(uint16_t stream, std::string_view mime, ByteSpan typeSpecific, std::string_view name = "")
{
    Bytes body;
    ByteWriter out(body);
    out.U16BE(stream);
    for (int i = 0; i < 7; ++i)
        out.U32BE(i == 2 ? 1000 : 0); // the largest packet
    out.Put(Text(name, 1));
    out.Put(Text(mime, 1));
    out.U32BE(uint32_t(typeSpecific.size()));
    out.Put(typeSpecific);
    return RealChunk("MDPR", body);
}

// A packet with its 12-byte header. The 16-bit length counts the header too, so a payload can have
// at most 65,523 bytes. Flag 2 marks a key frame.
Bytes MediaPacket(uint16_t stream, uint32_t milliseconds, ByteSpan payload, bool key = true)
{
    Bytes packet;
    ByteWriter out(packet);
    out.U16BE(0);
    out.U16BE(uint16_t(12 + payload.size()));
    out.U16BE(stream);
    out.U32BE(milliseconds);
    out.U8(0);
    out.U8(key ? 2 : 0);
    out.Put(payload);
    return packet;
}

// The chunk that holds the packets: their count, then 0 for the position of a next data chunk, as
// there is none.
Bytes Data(const std::vector<Bytes>& packets)
{
    Bytes body;
    ByteWriter out(body);
    out.U32BE(uint32_t(packets.size()));
    out.U32BE(0);
    for (const Bytes& packet : packets)
        out.Put(packet);
    return RealChunk("DATA", body);
}

// The file's properties, zero but for the duration, which is the sixth number. The eighth, the
// position of the index, is zero too, so these files announce no index. The stream count stays 1
// even where a test adds a second media record.
Bytes Prop(uint32_t milliseconds)
{
    Bytes body;
    ByteWriter out(body);
    for (int i = 0; i < 9; ++i)
        out.U32BE(i == 5 ? milliseconds : 0);
    out.U16BE(1);
    out.U16BE(0);
    return RealChunk("PROP", body);
}

Bytes Cont(std::string_view title, std::string_view author)
{
    Bytes body = Text(title, 2);
    Append(body, Text(author, 2));
    Append(body, Text("", 2));
    Append(body, Text("", 2));
    return RealChunk("CONT", body);
}

// Puts the file header before the chunks, in the order given. Its body is a version of 0 and a
// header count of 4, which does not follow the number of chunks.
Bytes File(std::initializer_list<Bytes> chunks)
{
    Bytes file = RealChunk(".RMF", Bytes{0, 0, 0, 0, 0, 0, 0, 4});
    for (const Bytes& chunk : chunks)
        Append(file, chunk);
    return file;
}

/// A RealVideo header of that codec and size.
Bytes VideoHeader(const char* codec, uint16_t width, uint16_t height)
{
    Bytes header;
    ByteWriter out(header);
    // The length of the whole header, these four bytes included.
    out.U32BE(34);
    out.Put(AsBytes(std::string_view("VIDO")));
    // Takes exactly four characters, so the codec name must have at least that many.
    out.Put(AsBytes(std::string_view(codec, 4)));
    out.U16BE(width);
    out.U16BE(height);
    out.U16BE(12);
    out.U32BE(0);
    // Frames per second as a 16.16 fixed-point number: 25.
    out.U32BE(25 << 16);
    out.U32BE(0);
    out.U32BE(0x20200002);
    return header;
}

/// A version 5 RealAudio header of that codec, rate and channels, followed by the codec's data behind its length.
Bytes AudioHeader(const char* codec, uint16_t sampleRate, uint16_t channels, ByteSpan codecData = {})
{
    return RealAudioHeader(
        {.codec = codec, .sampleRate = sampleRate, .channels = channels, .codecData = ToBytes(codecData)});
}

/// The keys and values of a "logical-fileinfo" stream.
Bytes FileInfo(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Bytes data(8, 0);
    ByteWriter out(data);
    out.U32BE(uint32_t(entries.size()));
    for (const auto& [key, value] : entries) {
        // The entry's length counts its own four bytes. "CHAPTER01TIME" with "0:0:1.0" makes 4 + 1
        // + 2 + 13 + 4 + 2 + 7 = 33.
        out.U32BE(uint32_t(4 + 1 + 2 + key.size() + 4 + 2 + value.size()));
        out.U8(0);
        out.Put(Text(key, 2));
        out.U32BE(2);
        out.Put(Text(value, 2));
    }
    out.U32BE(0);
    return data;
}

/// A slice header of the given kind, for a frame of `length` bytes.
Bytes Slice(uint8_t kindBits, uint16_t length, uint16_t offset, ByteSpan bytes, bool merged = false)
{
    Bytes slice;
    ByteWriter out(slice);
    out.U8(kindBits);
    // Kinds with bit 0x40 set have no second byte, so 0xC0 goes straight on to the length.
    if (!(kindBits & 0x40))
        out.U8(0);
    // Bit 0x4000 says that the number fits in 14 bits; without it the reader takes 30 bits from
    // four bytes. Length and offset must therefore stay below 0x4000 here, or they would spill
    // into the flags.
    out.U16BE(uint16_t((merged ? 0x8000 : 0) | 0x4000 | length));
    out.U16BE(0x4000 | offset);
    out.U8(0);
    out.Put(bytes);
    return slice;
}

ComPtr<CRealMediaSourceFilter> Opened(const Bytes& file)
{
    auto source = MakeCom<CRealMediaSourceFilter>();
    EXPECT_EQ(source->Load(ScratchFile("made.rm", file), nullptr), S_OK);
    return source;
}

std::vector<std::vector<CapturedSample>> Play(const Bytes& file, REFERENCE_TIME from = 0)
{
    return DemuxRun(MakeCom<CRealMediaSourceFilter>(), ScratchFile("made.rm", file)).Play(from);
}

class RealMediaByFfmpeg : public testing::Test {
protected:
    // 75 video frames with a key frame at least every 12, so that several seek targets fall
    // between key frames.
    const QString path = FfmpegFixture("film.rm", "-f lavfi -i testsrc2=s=64x48:r=25:d=3 -f lavfi -i sine=d=3:r=48000 "
                                                  "-ac 2 -g 12 -c:v rv20 -c:a ac3");
};

} // namespace

TEST_F(RealMediaByFfmpeg, FramesAndSoundAreFfmpegsAtItsTimes)
{
    DemuxRun run(MakeCom<CRealMediaSourceFilter>(), path);
    const auto streams = run.Play();
    ASSERT_EQ(streams.size(), 2U);
    for (const auto& [samples, stream] : {std::pair(streams[0], "v:0"), std::pair(streams[1], "a:0")}) {
        // Joined frames lie in the file as ffmpeg joins them, and AC-3 words in their true order.
        EXPECT_TRUE(PayloadOf(samples) == CopiedPayload(path, stream)) << stream;
        const std::vector<ProbedPacket> probed = ProbedPackets(path, stream);
        ASSERT_EQ(samples.size(), probed.size()) << stream;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(double(*samples[i].properties.start), double(*probed[i].start), kUnitsPerMillisecond)
                << stream << i;
            EXPECT_EQ(samples[i].properties.syncPoint, probed[i].isKeyFrame) << stream << i;
        }
    }
    EXPECT_EQ(streams[0][0].type.subtype, FourCCGuid(FourCC("RV20")));
    EXPECT_EQ(streams[1][0].type.subtype, MEDIASUBTYPE_WAVE_DOLBY_AC3);
}

TEST_F(RealMediaByFfmpeg, WithoutAnIndexOneIsMadeAndSeeksStartAtTheKeyFrameBefore)
{
    const std::vector<ProbedPacket> probed = ProbedPackets(path, "v:0");
    std::vector<REFERENCE_TIME> keyFrames;
    for (const ProbedPacket& packet : probed) {
        if (packet.isKeyFrame)
            keyFrames.push_back(*packet.start);
    }
    const auto source = MakeCom<CRealMediaSourceFilter>();
    DemuxRun run(source, path);
    // Out of order on one run, so that seeks go backwards as well as forwards.
    for (const int milliseconds : {1700, 40, 960, 2990}) {
        const REFERENCE_TIME target = milliseconds * kUnitsPerMillisecond;
        const auto video = run.Play(target)[0];
        // upper_bound finds the first key frame after the target, and the one before it is where
        // play must resume. A key frame exactly on the target counts as its own start. This needs
        // a key frame at or before 40 ms, the earliest target.
        const REFERENCE_TIME key = *std::prev(std::ranges::upper_bound(keyFrames, target));
        ASSERT_FALSE(video.empty()) << milliseconds;
        // Times count from the target, so a key frame before it has a negative start.
        EXPECT_EQ(*video[0].properties.start, key - target) << milliseconds;
        EXPECT_TRUE(video[0].properties.syncPoint) << milliseconds;
    }
    EXPECT_EQ(*source->ListKeyFrames(), keyFrames);
}

TEST(RealMedia, RefusesWhatIsNoRealMediaFile)
{
    const Bytes audio = AudioHeader("cook", 44100, 2);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"properties first", Prop(1000)},
        {"bare RealAudio", ToBytes(AsBytes(std::string_view(".ra\xFD\0\3", 6)))},
        {"cut media record",
         [&] {
             Bytes file = File({Mdpr(0, rm::kAudioMime, audio)});
             // The record's header still gives the full size, which now runs 20 bytes past the end
             // of the file.
             file.resize(file.size() - 20);
             return file;
         }()},
        {"type data past its record",
         [&] {
             Bytes file = File({Mdpr(0, rm::kAudioMime, audio)});
             // The length takes the four bytes just before the type data, lowest byte last.
             // Setting the second lowest to 0x7F makes it claim at least 32,512 bytes, far more
             // than the record holds.
             file[file.size() - audio.size() - 2] = 0x7F; // the length's second byte
             return file;
         }()},
        {"rate 0", File({Mdpr(0, rm::kAudioMime, AudioHeader("cook", 0, 2))})},
        {"unknown codec", File({Mdpr(0, rm::kAudioMime, AudioHeader("wxyz", 8000, 1))})},
        {"short video header", File({Mdpr(0, rm::kVideoMime, ByteSpan(VideoHeader("RV20", 64, 48)).first(20))})},
    };
    for (const auto& [name, file] : cases) {
        auto source = MakeCom<CRealMediaSourceFilter>();
        EXPECT_TRUE(Failed(source->Load(ScratchFile("bad.rm", file), nullptr))) << name;
    }
}

TEST(RealMedia, AFileWithoutDataOpensAndPlaysNothing)
{
    // No data chunk follows the records. The pin must still appear, with no samples.
    const auto streams = Play(File({Prop(1000), Mdpr(0, rm::kAudioMime, AudioHeader("cook", 44100, 2))}));
    ASSERT_EQ(streams.size(), 1U);
    EXPECT_TRUE(streams[0].empty());
}

TEST(RealMedia, SlicesAreJoinedIntoFrames)
{
    const Bytes header = VideoHeader("RV20", 64, 48);
    // Eight packets make six frames. The packets name stream 3, which matches the media record's
    // number and not the pin's position, 0.
    const Bytes file = File({
        Prop(1000),
        Mdpr(3, rm::kVideoMime, header, "Video"),
        Data({
            // Two packets of one frame, its slices in two parts each.
            MediaPacket(3, 0, Slice(0x00, 6, 0, Bytes{1, 2, 3})),
            MediaPacket(3, 0, Slice(0x00, 6, 3, Bytes{4, 5, 6})),
            // A whole frame comes at once.
            MediaPacket(3, 40, Bytes{0x40, 0, 7, 8}, false),
            // An unfinished frame is sent when a later one starts.
            MediaPacket(3, 80, Slice(0x00, 4, 0, Bytes{9, 10})),
            MediaPacket(3, 120, Bytes{0x40, 0, 11}),
            // The last slice may carry the frame's time, and a merged frame has one entry.
            MediaPacket(3, 160, Slice(0xC0, 2, 250, Bytes{12, 13})),
            MediaPacket(3, 300, Slice(0x00, 4, 0, Bytes{14, 15}, true)),
            MediaPacket(3, 300, Slice(0x00, 4, 2, Bytes{16, 17})),
        }),
    });
    const auto streams = Play(file);
    ASSERT_EQ(streams.size(), 1U);
    const auto& frames = streams[0];
    ASSERT_EQ(frames.size(), 6U);
    // The form in which a frame is delivered: the number of slices less one, then for each slice a
    // 1 and its offset as 32-bit little-endian numbers, then the picture. The first frame has two
    // slices at 0 and 3, so it takes 1 + 2 * 8 + 6 = 23 bytes.
    const auto joined = [](uint8_t count, std::vector<uint32_t> offsets, Bytes picture) {
        Bytes frame{count};
        ByteWriter out(frame);
        for (const uint32_t offset : offsets) {
            out.U32LE(1);
            out.U32LE(offset);
        }
        Append(frame, picture);
        return frame;
    };
    EXPECT_EQ(frames[0].data, joined(1, {0, 3}, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(frames[1].data, joined(0, {0}, {7, 8}));
    EXPECT_EQ(frames[2].data, joined(0, {0}, {9, 10}));
    EXPECT_EQ(frames[3].data, joined(0, {0}, {11}));
    EXPECT_EQ(frames[4].data, joined(0, {0}, {12, 13}));
    EXPECT_EQ(frames[5].data, joined(0, {0}, {14, 15, 16, 17}));
    // The packets' times in 100 ns units, but for the fifth frame: its packet says 160 ms, and the
    // 250 in its slice's offset field wins.
    const REFERENCE_TIME starts[] = {0, 400000, 800000, 1200000, 2500000, 3000000};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(frames[i].properties.start, starts[i]) << i;
    EXPECT_TRUE(frames[0].properties.syncPoint);
    EXPECT_FALSE(frames[1].properties.syncPoint);
}

TEST(RealMedia, SliceHeadersAreReadAsWrittenAndCutOnesRefused)
{
    // A counted-from-end slice: 30-bit numbers.
    const Bytes longer{0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x07};
    // The bytes in order: kind 0x80, a second byte, the length 0x00010000, the number 0x00004000
    // and a last byte 7. Neither number has bit 0x4000 set in its first half, so each takes four
    // bytes.
    ByteReader in(longer);
    const auto slice = rm::ReadSliceHeader(in);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->kind, rm::SliceKind::CountedFromEnd);
    EXPECT_EQ(slice->frameLength, 0x10000U);
    // For this kind the number counts back from the end of the frame: 65,536 - 16,384 = 49,152.
    EXPECT_EQ(slice->offset, 0x10000U - 0x4000U);
    // The cuts fall after the kind byte, inside the first half of the length and inside its second
    // half.
    for (const size_t cut : {1, 3, 5}) {
        ByteReader shortIn(ByteSpan(longer).first(cut));
        EXPECT_FALSE(rm::ReadSliceHeader(shortIn)) << cut;
    }
}

TEST(RealMedia, FrameSizesAreReadFromTheFirstBits)
{
    // After 26 bits, width code 7 (no width in the table) and then 255, 255, 10: 4 x 520 pixels; height code 1 (132).
    const Bytes picture{0x00, 0x00, 0x00, 0x3F, 0xFF, 0xF8, 0x51};
    // The first 26 bits end two bits into 0x3F. The rest reads 111, 11111111, 11111111, 00001010,
    // 001: the width code, the three added bytes and the height code. 255 means that another byte
    // follows, so the width is 4 * (255 + 255 + 10).
    const auto size = rm::ParseRealVideoFrameSize(picture);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 2080U);
    EXPECT_EQ(size->height, 132U);
    // Three bytes are 24 bits, which end before the width code.
    EXPECT_FALSE(rm::ParseRealVideoFrameSize(ByteSpan(picture).first(3)));
}

TEST(RealMedia, AacPacketsAreSplitIntoFrames)
{
    const Bytes config{0x12, 0x10};
    // One byte stands before the decoder configuration. The media type must carry the
    // configuration without it, so two bytes are expected behind the WAVEFORMATEX.
    Bytes codecData{2};
    Append(codecData, config);
    // The upper half of the second byte is the number of frames, 2; their sizes follow as 16-bit
    // numbers, 100 and 200, and then the 300 bytes of data.
    Bytes payload{0, 0x20, 0, 100, 0, 200};
    payload.resize(payload.size() + 300, 7);
    const Bytes file = File({Prop(1000), Mdpr(1, rm::kAudioMime, AudioHeader("raac", 44100, 2, codecData)),
                             Data({MediaPacket(1, 1000, payload)})});
    const auto streams = Play(file);
    ASSERT_EQ(streams.size(), 1U);
    ASSERT_EQ(streams[0].size(), 2U);
    EXPECT_EQ(streams[0][0].type.subtype, MEDIASUBTYPE_AAC);
    EXPECT_EQ(streams[0][0].type.BytesAfter<WAVEFORMATEX>().size(), config.size());
    EXPECT_EQ(streams[0][0].data.size(), 100U);
    EXPECT_EQ(streams[0][1].data.size(), 200U);
    EXPECT_EQ(*streams[0][0].properties.start, 10'000'000);
    // Only the first frame takes the packet's time. The second comes one AAC frame of 1024 samples
    // later: 1024 * 10,000,000 / 44,100 = 232,199, rounded down.
    EXPECT_EQ(*streams[0][1].properties.start - *streams[0][0].properties.start, 232199);
}

TEST(RealMedia, ChaptersPropertiesAndTextStreams)
{
    // Only the first two times count: "TIMEX" is no time key, and "soon" cannot be read as a time.
    // Chapter 2 has no name entry and so gets a made one.
    const Bytes info = FileInfo({{"CHAPTER02TIME", "0:0:10.0"},
                                 {"CHAPTER01TIME", "0:1:30.500"},
                                 {"CHAPTER01NAME", "Intro"},
                                 {"CHAPTER03TIMEX", "0:0:1.0"},
                                 {"CHAPTER04TIME", "soon"}});
    Bytes texts;
    // The name, the text's length in digits and the text, which has a zero byte inside; hence the
    // explicit 13. The literal must stay split before the 5, or "\05" would be read as a single
    // character.
    Append(texts, AsBytes(std::string_view("Words\0"
                                           "5\0"
                                           "a\0b\nc",
                                           13)));
    const Bytes file =
        File({Prop(2000), Cont("Song", "Singer"), Mdpr(0, rm::kFileInfoMime, info),
              Mdpr(1, rm::kAudioMime, AudioHeader("cook", 44100, 2)), RealChunk(".SUB", texts), Data({})});
    const auto source = Opened(file);
    ASSERT_EQ(source->GetChapterCount(), 2);
    // Chapter 2 comes first, so the order does not follow the chapter numbers. Here the order of
    // the entries and that of the times agree.
    EXPECT_EQ(source->GetChapter(0)->start, 100'000'000);
    EXPECT_EQ(source->GetChapter(0)->name, "Chapter 2");
    EXPECT_EQ(source->GetChapter(1)->start, 905'000'000);
    EXPECT_EQ(source->GetChapter(1)->name, "Intro");
    EXPECT_EQ(source->Title(), "Song");
    EXPECT_EQ(source->AuthorName(), "Singer");
    EXPECT_FALSE(source->Copyright());
    EXPECT_EQ(*source->GetDuration(), 20'000'000);

    const auto streams = Play(file);
    // One pin for the sound and one for the subtitles; the file info stream gets none.
    ASSERT_EQ(streams.size(), 2U);
    ASSERT_EQ(streams[1].size(), 1U);
    EXPECT_EQ(streams[1][0].type.majortype, MEDIATYPE_Text);
    EXPECT_EQ(streams[1][0].data, rm::LegacySubtitlePacket("Words", std::string_view("a\0b\nc", 5)));
    // 19 fixed bytes, five characters of two bytes each and five single bytes: 34 in all.
    EXPECT_EQ(streams[1][0].data.size(), 19U + 2 * 5 + 5);
}

TEST(RealMedia, FileInfoEntriesThatPassTheirDataAreNotRead)
{
    Bytes info = FileInfo({{"CHAPTER01TIME", "0:0:1.0"}, {"CHAPTER02TIME", "0:0:2.0"}});
    // The second entry's value claims more than its entry holds.
    info[info.size() - 4 - 7 - 1] = 0xFF;
    EXPECT_EQ(rm::FileInfoChapters(info).size(), 1U);
    // An entry of no length would hold the reader in place.
    Bytes stuck(12, 0);
    // The low byte of the entry count, which now promises 255 entries; the zeros behind it are
    // their lengths.
    stuck[11] = 0xFF;
    stuck.resize(64, 0);
    EXPECT_TRUE(rm::FileInfoEntries(stuck).empty());
}

namespace {

/// The source, with the demux thread's requests open to the test.
class CRequestedRealMediaSource final : public CRealMediaSplitterFilter {
public:
    static constexpr CLSID kClsid = "6B0D8E52-3C1A-4F0B-9E61-0F4B6C2A7D31"_guid;
    static constexpr int kHalt = 1;

    CRequestedRealMediaSource() : CRealMediaSplitterFilter(kClsid, SplitterRole::Source) {}

    using CRealMediaSplitterFilter::CallWorker;
};

} // namespace

TEST(RealMedia, OnlyAStopEndsTheRebuildOfTheIndex)
{
    // Enough key frames that the rebuild is still at work when the request comes.
    constexpr uint32_t kFrames = 300'000;
    std::vector<Bytes> packets;
    packets.reserve(kFrames);
    // Packets 1 ms apart, all flagged as key frames. Their single byte is no complete slice, so
    // the index has to go by the packets' flags and times.
    for (uint32_t i = 0; i < kFrames; ++i)
        packets.push_back(MediaPacket(0, i, Bytes{uint8_t(i)}));
    const QString path = ScratchFile("unindexed.rm", [&] {
        Bytes file = File({Prop(kFrames), Mdpr(0, rm::kVideoMime, VideoHeader("RV20", 64, 48))});
        Append(file, Data(packets));
        return file;
    }());
    const auto source = MakeCom<CRequestedRealMediaSource>();
    ASSERT_EQ(source->Load(path, nullptr), S_OK);
    // Pausing sets the demux thread to work; the request below reaches it while it is building the
    // index.
    ASSERT_EQ(source->Pause(), S_OK);
    // Answered at once, and the rebuild goes on.
    EXPECT_EQ(source->CallWorker(CRequestedRealMediaSource::kHalt), S_OK);
    // The progress reaches 100 only if the request has not ended the rebuild.
    while (source->QueryProgress().current < 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A rebuild cut short would list fewer key frames than the file has.
    EXPECT_EQ(source->ListKeyFrames()->size(), size_t(kFrames));
    EXPECT_EQ(source->Stop(), S_OK);
}
