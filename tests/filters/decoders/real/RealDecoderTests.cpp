// How the RealAudio decoder puts frames back in order, against ffmpeg's reading of files written here, and which
// types the RealVideo and RealAudio decoders take.

#include "filters/decoders/real/RealAudioDecoder.h"
#include "filters/decoders/real/RealVideoDecoder.h"
#include "filters/decoders/real/Regroup.h"
#include "filters/splitters/realmedia/RealMediaSplitterFilter.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/RealMediaWriter.h"
#include "support/Sound.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The shape of a made audio stream, as its header tells it. `height` packets of `frameSize` bytes
// form one block, the unit in which frames are shuffled and put back: 2 packets of 8 bytes make a
// block of 16.
struct Interleaving {
    const char* codec;
    const char* interleaver;
    // Also the divisor of the coded frame size in AudioHeader, so it must not be 0.
    uint16_t height;
    uint16_t frameSize; ///< The bytes of each packet.
    // The piece size for the "genr" interleaver; the shapes with other interleavers leave it 0.
    uint16_t subPacketSize;
    uint16_t flavour;
};

/// A version 5 header; ffmpeg wants the coded frame size to be twice the frame size over the height.
Bytes AudioHeader(const Interleaving& shape)
{
    // COOK's own data: mono, 256 samples a frame, 20 sub-bands.
    const bool cook = std::string_view(shape.codec) == "cook";
    // For a height of 4 and packets of 76 bytes, the coded frame size is 2 * 76 / 4 = 38.
    return RealAudioHeader({.codec = shape.codec,
                            .interleaver = shape.interleaver,
                            .flavour = shape.flavour,
                            .codedFrameSize = uint32_t(2 * shape.frameSize / shape.height),
                            .height = shape.height,
                            .frameSize = shape.frameSize,
                            .subPacketSize = shape.subPacketSize,
                            .codecData = cook ? Bytes{1, 0, 0, 1, 1, 0, 0, 20} : Bytes(10, 0)});
}

/// The file's header, its properties and one audio stream of `header`, whose third word (its largest packet) is
/// `largestPacket`.
Bytes AudioFileHead(const Bytes& header, uint32_t largestPacket)
{
    Bytes file = RealChunk(".RMF", Bytes{0, 0, 0, 0, 0, 0, 0, 3});
    Bytes properties(40, 0);
    // The low byte of the big-endian number of streams: one.
    properties[37] = 1;
    Append(file, RealChunk("PROP", properties));
    Bytes record;
    ByteWriter out(record);
    out.U16BE(0);
    for (int i = 0; i < 7; ++i)
        out.U32BE(i == 2 ? largestPacket : 0);
    // Two strings, each after a byte with its length: an empty name, and a MIME type whose 20
    // characters must agree with the 20 written here.
    out.U8(0);
    out.U8(20);
    out.Put(AsBytes(std::string_view("audio/x-pn-realaudio")));
    // The header's length goes before it, so headers of different sizes can be stored, as the AAC
    // test needs.
    out.U32BE(uint32_t(header.size()));
    out.Put(header);
    Append(file, RealChunk("MDPR", record));
    return file;
}

/// Two blocks of packets that count up byte by byte. ffmpeg hands on only whole frames of SIPR's flavour.
Bytes AudioFile(const Interleaving& shape)
{
    const Bytes header = AudioHeader(shape);
    Bytes file = AudioFileHead(header, 1000);

    Bytes data;
    ByteWriter packets(data);
    // The number of packets to follow, which must match the two loops below.
    packets.U32BE(2u * shape.height);
    packets.U32BE(0);
    // Neighbouring bytes differ, so a misplaced piece shows up in the comparison. The counter
    // wraps after 255, as in a block of 4 packets of 76 bytes.
    uint8_t next = 0;
    for (int block = 0; block < 2; ++block) {
        for (int row = 0; row < shape.height; ++row) {
            packets.U16BE(0);
            // The length counts the packet's own header: 2 + 2 + 2 + 4 + 1 + 1 = 12 bytes.
            packets.U16BE(uint16_t(12 + shape.frameSize));
            packets.U16BE(0);
            // Times rise within a block and from block to block, since no shape here has 100 rows.
            packets.U32BE(uint32_t(block * 100 + row));
            packets.U8(0);
            // Marks the first packet of each block as a key frame, which is where regrouping has
            // to start.
            packets.U8(row == 0 ? 2 : 0);
            for (int i = 0; i < shape.frameSize; ++i)
                packets.U8(next++);
        }
    }
    Append(file, RealChunk("DATA", data));
    return file;
}

/// A RealMedia file's audio through the splitter and the decoder into a sound sink, without a clock.
struct RealAudioGraph {
    /// The types that the splitter offers for the file's stream; none when it does not load.
    std::vector<CMediaType> Load(const QString& path)
    {
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*decoder, "Decoder");
        graph->AddFilter(*sink, "Sink");
        // Callers see a failed load as an empty list, so they must check its size before taking a
        // type from it.
        if (Failed(source->Load(path, nullptr)))
            return {};
        return Output().EnumMediaTypes();
    }

    /// Plays the stream through the decoder, which takes it as `type`.
    HRESULT PlayAs(const CMediaType& type)
    {
        // Naming the type lets a test pick among the splitter's offers instead of leaving the
        // choice to the connection.
        RETURN_IF_FAILED(graph->ConnectDirect(Output(), *PinsOf(*decoder, PinDirection::Input).front(), &type));
        RETURN_IF_FAILED(graph->ConnectDirect(*PinsOf(*decoder, PinDirection::Output).front(),
                                              *PinsOf(*sink, PinDirection::Input).front(), nullptr));
        // With no clock, samples need not wait for their presentation times, so a second of sound
        // takes less than a second to play.
        ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
        return PlayToEnd(*graph);
    }

    // Needs a successful Load first: the list of output pins must not be empty when its front is
    // taken.
    IPin& Output() const { return *PinsOf(*source, PinDirection::Output).front(); }

    const ComPtr<CFilterGraph> graph = MakeCom<CFilterGraph>();
    const ComPtr<CRealMediaSourceFilter> source = MakeCom<CRealMediaSourceFilter>();
    const ComPtr<CRealAudioDecoder> decoder = MakeCom<CRealAudioDecoder>();
    const ComPtr<CSoundSink> sink = MakeCom<CSoundSink>();
};

} // namespace

TEST(RealAudioFrames, AreRegroupedAsFfmpegReadsThem)
{
    // Covers each interleaver at more than one height, so that a formula that happens to work for
    // two rows is caught by four or six.
    const Interleaving shapes[] = {
        {"cook", "genr", 2, 8, 4, 0},  {"cook", "genr", 4, 16, 4, 0},  {"cook", "genr", 6, 24, 8, 0},
        {"atrc", "genr", 4, 32, 8, 0}, {"sipr", "sipr", 2, 60, 0, 3},  {"sipr", "sipr", 6, 57, 0, 1},
        {"28_8", "Int4", 4, 76, 0, 0}, {"28_8", "Int4", 6, 114, 0, 0},
    };
    for (const Interleaving& shape : shapes) {
        const std::string name = std::string(shape.codec) + " x" + std::to_string(shape.height);
        const QString path = ScratchFile("frames.rm", AudioFile(shape));
        // Copies the packets without decoding them, which leaves the coded bytes in the order that
        // ffmpeg's own regrouping gives.
        const QByteArray judged = FfmpegOutput("-i " + Quoted(path) + " -map 0:a -c copy -f data");

        DemuxRun run(MakeCom<CRealMediaSourceFilter>(), path);
        const auto streams = run.Play();
        ASSERT_EQ(streams.size(), 1U) << name;
        const CMediaType& type = streams[0].at(0).type;
        const ByteSpan data = type.BytesAfter<WAVEFORMATEX>();
        // The decoder's view of the stream: the RealAudio header lies somewhere in the bytes after
        // the wave format and has to be searched for.
        const auto header = rm::ReadRealAudioHeader(data.subspan(rm::FindRealAudioHeader(data)));
        ASSERT_TRUE(header) << name;
        const Bytes packets = PayloadOf(streams[0]);
        const size_t block = CRealAudioDecoder::BlockSize(*header);
        // AudioFile writes two blocks. Checking that here also keeps the loop below from running
        // past the end on a partial block.
        ASSERT_EQ(packets.size(), 2 * block) << name;
        Bytes ours;
        // Each block is regrouped by itself, for pieces do not move between blocks.
        for (size_t at = 0; at < packets.size(); at += block)
            Append(ours, CRealAudioDecoder::Regroup(type.subtype, *header, ByteSpan(packets).subspan(at, block)));
        EXPECT_TRUE(ours == ToBytes(AsBytes(judged))) << name;
    }
}

TEST(RealAudioFrames, CookHalvesInterleaveByRows)
{
    const Bytes in{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    Bytes out(8);
    // The rows "abcd" and "efgh" are cut into pieces of 2 bytes. The result takes the first piece
    // of each row, "ab" and "ef", and then the second, "cd" and "gh".
    real::Deinterleave(in, out, 4, 2, 2);
    EXPECT_EQ(AsText(out), "abefcdgh");
}

TEST(RealAudioDecoder, TakesTheRealAudioCodecsAndRefusesEmptyFrames)
{
    const auto decoder = MakeCom<CRealAudioDecoder>();
    IPin& input = *PinsOf(*decoder, PinDirection::Input).front();
    const auto typeOf = [](const char* code, const Interleaving& shape) {
        // The code is read little-endian, so that its characters stand in the GUID in the order
        // they are written.
        CMediaType type{MEDIATYPE_Audio, FourCCGuid(ByteReader(AsBytes(std::string_view(code, 4))).U32LE())};
        type.SetFormat(WAVEFORMATEX{.nChannels = 1, .nSamplesPerSec = 8000, .wBitsPerSample = 16}, AudioHeader(shape));
        return type;
    };
    EXPECT_EQ(input.QueryAccept(typeOf("COOK", {"cook", "genr", 2, 8, 4, 0})), S_OK);
    EXPECT_EQ(input.QueryAccept(typeOf("SIPR", {"sipr", "sipr", 2, 60, 0, 3})), S_OK);
    // A frame size of 0 would gather nothing for ever; SIPR has four flavours.
    EXPECT_NE(input.QueryAccept(typeOf("COOK", {"cook", "genr", 2, 0, 4, 0})), S_OK);
    EXPECT_NE(input.QueryAccept(typeOf("SIPR", {"sipr", "sipr", 2, 60, 0, 4})), S_OK);
    // A good COOK header does not help an unknown subtype: the code in the type decides.
    EXPECT_NE(input.QueryAccept(typeOf("WXYZ", {"cook", "genr", 2, 8, 4, 0})), S_OK);
}

TEST(RealVideoDecoder, TakesRealVideo2To4OfASaneShape)
{
    const auto decoder = MakeCom<CRealVideoDecoder>();
    IPin& input = *PinsOf(*decoder, PinDirection::Input).front();
    const auto typeOf = [](const char* code, bool second, uint32_t aspectX, uint32_t aspectY) {
        Bytes header;
        ByteWriter out(header);
        // The record's length, counting these four bytes: three 4-byte fields, three 2-byte ones
        // and four more 4-byte ones make 34.
        out.U32BE(34);
        out.Put(AsBytes(std::string_view("VIDO")));
        out.Put(AsBytes(std::string_view(code, 4)));
        out.U16BE(64);
        out.U16BE(48);
        out.U16BE(12);
        out.U32BE(0);
        // 25 in 16.16 fixed point.
        out.U32BE(25 << 16);
        out.U32BE(0);
        out.U32BE(0x20103001);
        const uint32_t fourcc = ByteReader(AsBytes(std::string_view(code, 4))).U32LE();
        const BITMAPINFOHEADER bitmap{.biWidth = 64, .biHeight = 48, .biCompression = fourcc};
        CMediaType type{MEDIATYPE_Video, FourCCGuid(fourcc)};
        // The aspect ratio has a place in the second format structure alone, so the arguments are
        // ignored for the first.
        if (second)
            type.SetFormat(
                VIDEOINFOHEADER2{.dwPictAspectRatioX = aspectX, .dwPictAspectRatioY = aspectY, .bmiHeader = bitmap},
                header);
        else
            type.SetFormat(VIDEOINFOHEADER{.bmiHeader = bitmap}, header);
        return type;
    };
    EXPECT_EQ(input.QueryAccept(typeOf("RV20", false, 0, 0)), S_OK);
    EXPECT_EQ(input.QueryAccept(typeOf("RV40", true, 64, 48)), S_OK);
    EXPECT_NE(input.QueryAccept(typeOf("RV10", false, 0, 0)), S_OK);
    // The picture is 64 wide, so an aspect of 32 by 48 would make it narrower than it is; 64 by 48
    // above agrees with it.
    EXPECT_NE(input.QueryAccept(typeOf("RV40", true, 32, 48)), S_OK);
}

TEST(RealVideoPictures, AreEnlargedLineByLine)
{
    // A 2 x 2 picture widened to 4 x 2: luma 0 and 100 become 0, 50, 100 and the last sample.
    Bytes picture(4 * 2 * 3 / 2, 0);
    // Both buffers need room for the enlarged picture: 8 bytes of luma and 2 for each chroma
    // plane, 12 in all.
    Bytes spare(picture.size(), 0);
    // Four luma samples in two rows, then one sample for each chroma plane, 60 and 80.
    const uint8_t small[] = {0, 100, 0, 100, 60, 80};
    std::copy(std::begin(small), std::end(small), picture.begin());
    // The return value tells which of the two buffers holds the picture, and a caller must read
    // that one.
    EXPECT_EQ(real::EnlargePicture(picture, spare, 2, 2, 4, 2), real::EnlargedInto::Spare);
    EXPECT_EQ(ByteSpan(spare).first(4)[0], 0);
    EXPECT_EQ(ByteSpan(spare).first(4)[1], 50);
    EXPECT_EQ(ByteSpan(spare).first(4)[2], 100);
    EXPECT_EQ(ByteSpan(spare).first(4)[3], 100);
    // The chroma planes start after the 8 luma bytes, at 8 and at 10, in the enlarged layout and
    // not in the small one.
    EXPECT_EQ(spare[8], 60);
    EXPECT_EQ(spare[10], 80);
}

TEST(RealAudioDecoder, DecodesCookAsFfmpegDoes)
{
    // Two rows, where ffmpeg's decoder takes the frames as they are regrouped.
    const QString path = ScratchFile("cook.rm", AudioFile({"cook", "genr", 2, 8, 4, 0}));
    const QString decoded = ScratchPath("cook.wav");
    // Decodes in a process of its own, which writes a WAV file; ffmpeg then brings that to the
    // same raw form as its own decoding.
    const ProcessResult probe = RunProcess({"graph-probe", path, "audio", decoded});
    ASSERT_EQ(probe.exitCode, 0) << probe.errors.toStdString();
    const QByteArray ours = FfmpegOutput("-i " + Quoted(decoded) + " -f s16le");
    // Two failed conversions would both be empty and so compare equal.
    EXPECT_FALSE(ours.isEmpty());
    EXPECT_TRUE(ours == FfmpegOutput("-i " + Quoted(path) + " -f s16le"));
}

TEST(RealAudioDecoder, DecodesDnetAsFfmpegDoes)
{
    // The splitter offers AC-3 first; the stream's own type, taken here, has its words the other way round.
    const QString film = FfmpegFixture("dnet.rm", "-f lavfi -i sine=f=440:d=1:r=48000 -ac 2 -c:a ac3");
    RealAudioGraph playing;
    const std::vector<CMediaType> types = playing.Load(film);
    ASSERT_EQ(types.size(), 2U);
    ASSERT_EQ(types[1].subtype, FourCCGuid(FourCC("DNET")));
    ASSERT_EQ(playing.PlayAs(types[1]), S_OK);
    const Bytes ours = playing.sink->Payload();
    const QByteArray reference = FfmpegOutput("-i " + Quoted(film) + " -f s16le");
    // The length must agree exactly, while the samples are compared by the strength of the tone,
    // because two decoders may round differently.
    EXPECT_EQ(ours.size(), size_t(reference.size()));
    EXPECT_NEAR(LeftAmplitudeAt(440, ours, 48000), LeftAmplitudeAt(440, AsBytes(reference), 48000), 0.001);
}

namespace {

/// The raw frames of an ADTS stream, and the decoder configuration that its first header gives.
std::pair<std::vector<Bytes>, Bytes> AdtsFrames(ByteSpan adts)
{
    std::vector<Bytes> frames;
    Bytes config;
    // Goes from header to header, and stops when fewer than the 7 bytes of one are left.
    for (size_t at = 0; at + 7 <= adts.size();) {
        const ByteSpan header = adts.subspan(at, 7);
        // The length has 13 bits: the low 2 of byte 3, all of byte 4 and the top 3 of byte 5. It
        // includes the header, so 0, 0x20 and 0x1F give 256, of which 249 are the frame.
        const size_t length = (size_t(header[3] & 3) << 11) | size_t(header[4]) << 3 | header[5] >> 5;
        // A length below 7 would make the payload's size wrap around, and 0 would keep the loop in
        // place for ever. A frame cut off at the end is left out.
        if (length < 7 || at + length > adts.size())
            break;
        if (config.empty()) {
            // ADTS stores the object type less one, so 1 stands for 2, AAC LC.
            const int objectType = (header[2] >> 6) + 1;
            const int frequency = (header[2] >> 2) & 0xF;
            const int channels = (header[2] & 1) << 2 | header[3] >> 6;
            // Packs 5 bits of object type, 4 of frequency index and 4 of channels, with the index
            // split between the bytes. Type 2, index 3 (48 kHz) and 2 channels give 0x11, 0x90.
            config = {uint8_t(objectType << 3 | frequency >> 1), uint8_t((frequency & 1) << 7 | channels << 3)};
        }
        // Counts on headers without a checksum, which would take two bytes more.
        frames.push_back(ToBytes(adts.subspan(at + 7, length - 7)));
        at += length;
    }
    return {frames, config};
}

} // namespace

TEST(RealAudioDecoder, DecodesAacPacketsAsFfmpegDoesItsFrames)
{
    const QString adts = FfmpegFixture("tone.aac", "-f lavfi -i sine=f=440:d=1:r=48000 -ac 2 -c:a aac -f adts");
    const auto [frames, config] = AdtsFrames(FileContents(adts));
    ASSERT_GT(frames.size(), 40U);

    // Four frames to a packet: two bytes, their sizes, then the frames.
    Bytes codecData{2};
    // The configuration follows one leading byte, which must be gone again from the AAC type that
    // the splitter offers.
    Append(codecData, config);
    Bytes data;
    ByteWriter packets(data);
    // Rounded up, so that a last packet with fewer than four frames is counted too.
    const size_t packetCount = (frames.size() + 3) / 4;
    packets.U32BE(uint32_t(packetCount));
    packets.U32BE(0);
    for (size_t first = 0; first < frames.size(); first += 4) {
        Bytes payload{0, 0x40};
        const size_t count = std::min<size_t>(4, frames.size() - first);
        // All the sizes come before the first frame, hence two loops over the same frames.
        for (size_t i = 0; i < count; ++i)
            ByteWriter(payload).U16BE(uint16_t(frames[first + i].size()));
        for (size_t i = 0; i < count; ++i)
            Append(payload, frames[first + i]);
        packets.U16BE(0);
        packets.U16BE(uint16_t(12 + payload.size()));
        packets.U16BE(0);
        // The time of the packet's first frame in milliseconds: frame 4 starts after 4096 samples,
        // at 85. The other frames in the packet have no time of their own.
        packets.U32BE(uint32_t(first * 1024 * 1000 / 48000));
        packets.U8(0);
        packets.U8(2);
        packets.Put(payload);
    }
    // A height of 1 means no interleaving and keeps the division in AudioHeader valid.
    Bytes header = AudioHeader({"raac", "genr", 1, 0, 0, 0});
    // The codec's data of a made header is COOK's; this one's is the configuration.
    header.resize(74);
    // The resize has cut off the old data together with its length, so both are written anew and
    // must agree.
    ByteWriter(header).U32BE(uint32_t(codecData.size()));
    Append(header, codecData);
    // The sample rate is overwritten in place, big-endian. The offsets 54 and 61, like the 74
    // above, hold as long as RealAudioHeader keeps its layout.
    const auto wave = reinterpret_cast<uint16_t*>(&header[54]);
    *wave = qToBigEndian(uint16_t(48000));
    header[61] = 2; // channels

    Bytes file = AudioFileHead(header, 2000);
    Append(file, RealChunk("DATA", data));
    const QString path = ScratchFile("aac.rm", file);

    // Through the stream's own type, the second that the splitter offers.
    RealAudioGraph playing;
    const std::vector<CMediaType> types = playing.Load(path);
    ASSERT_EQ(types.size(), 2U);
    EXPECT_EQ(types[0].subtype, MEDIASUBTYPE_AAC);
    EXPECT_EQ(ToBytes(types[0].BytesAfter<WAVEFORMATEX>()), config);
    ASSERT_EQ(playing.PlayAs(types[1]), S_OK);
    const auto samples = playing.sink->Samples();
    // Each frame comes out as a sample of its own, although four arrive together.
    ASSERT_EQ(samples.size(), frames.size());
    // 1024 samples at 48 kHz are 213333 units of 100 ns. The second frame shares a packet with the
    // first, so its time has to be worked out from the samples before it.
    EXPECT_EQ(*samples[1].properties.start, 10'240'000'000 / 48000);
    EXPECT_TRUE(playing.sink->Payload() == ToBytes(AsBytes(FfmpegOutput("-i " + Quoted(adts) + " -f s16le"))));
}
