/*
 * Checks how raw bytes become media types, header fields and frames, without a filter graph. The
 * video types come from streams that ffmpeg makes; the other inputs are short hex texts. The
 * header tests hand one buffer to a recogniser or reader and look at the result or the refusal.
 * The cutter test depends on state kept between calls: packets go in through Add, finished frames
 * are taken out after each, and Finish comes before the last take.
 */
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "filters/splitters/mpeg/FrameCutters.h"
#include "filters/splitters/mpeg/PacketHeaders.h"
#include "filters/splitters/mpeg/StreamRecognition.h"
#include "filters/splitters/mpeg/VideoHeaders.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "util/MediaTypes.h"

#include <gmock/gmock.h>

using namespace mpeg;
using namespace testing;

namespace {

// fromHex skips whatever is not a hex digit, so the spaces in the texts just group the fields. The
// result owns its bytes, as the array they come from is gone on return.
Bytes Hex(const char* text)
{
    return ToBytes(AsBytes(QByteArray::fromHex(text)));
}

} // namespace

TEST(MpegHeaders, VideoTypesHaveTheEncodersSizeShapeAndRate)
{
    // Durations are in units of 100 ns and cut off, not rounded: 15 pictures a second give
    // 10,000,000 / 15 = 666,666.67, expected as 666'666.
    const std::tuple<const char*, VideoFrameSize, REFERENCE_TIME> cases[] = {
        {"s=720x576:r=25 -aspect 16:9 -f mpeg2video", {720, 576, 16, 9}, 400'000},
        // This rate needs the extension's divisor.
        {"s=720x480:r=15 -f mpeg2video", {720, 480, 3, 2}, 666'666},
        // The timing of these holds emulation-prevention bytes.
        {"s=1920x1080:r=50 -f h264", {1920, 1080, 16, 9}, 200'000},
        {"s=320x256:r=30000/1001 -flags +ildct -x264-params cqm=jvt -vf setsar=7/5 -colorspace bt709 -f h264",
         {320, 256, 5, 4},
         333'666},
    };
    for (const auto& [arguments, size, duration] : cases) {
        // The arguments begin with options of the color source and go on to those of ffmpeg, so
        // they must follow the colon directly.
        const QByteArray stream = FfmpegOutput(QString("-f lavfi -i color=d=0.1:") + arguments);
        const std::optional<CMediaType> type = RecogniserOf(kFirstVideoStream)(AsBytes(stream));
        ASSERT_TRUE(type) << arguments;
        EXPECT_EQ(GetVideoFrameSize(*type), size) << arguments;
        EXPECT_EQ(GetVideoFrameDuration(*type), duration) << arguments;
    }
}

TEST(MpegHeaders, Vc1TypeCarriesTheSequenceAndEntryPointHeaders)
{
    const Bytes stream = Hex("0000010f db7e3bf21b8a3bf886f18049 0a2caf 0000010e 5a67f840 0000010d 77");
    const CMediaType type = ReadVc1Header(stream).value();
    EXPECT_THAT(GetVideoFrameSize(type), Optional(FieldsAre(1920, 1080, 16, 9)));
    EXPECT_EQ(GetVideoFrameDuration(type), 417'083);
    // One byte precedes the headers in the type. The last five bytes of the stream, the frame's
    // start code and its 77, must not be in it.
    EXPECT_EQ(ToBytes(type.BytesAfter<VIDEOINFOHEADER2>().subspan(1)), Bytes(stream.begin(), stream.end() - 5));
}

TEST(MpegHeaders, PrivateStreamsAreToldByTheirFirstBytes)
{
    struct Case {
        const char* payload;
        GUID subtype;
        int channels = 0;
        int bits = 0;
    };
    // In the first AC-3 case the size code is 25 hex, 37, the highest there is; the next case has
    // 38. The second LPCM case lacks the last byte of its header.
    const Case cases[] = {
        {"0b77 0000 25 40 e100", MEDIASUBTYPE_DOLBY_AC3, 6},
        {"0b77 0000 26 40 e100", GUID_NULL}, // no such frame size
        {"a0 000000 00 81 80", MEDIASUBTYPE_DVD_LPCM_AUDIO, 2, 24},
        {"a0 000000 00 81", GUID_NULL},
        {"ffa0 0000 53536864 18000000 10000000 80bb0000 02000000 00020000", MEDIASUBTYPE_PS2_ADPCM, 2, 16},
        {"ff90 0001 0000", MEDIASUBTYPE_PS2_SUBTITLE},
        {"01 ff", MEDIASUBTYPE_CVD_SUBPICTURE},
        {"70 ff", MEDIASUBTYPE_SVCD_SUBPICTURE},
    };
    for (const Case& each : cases) {
        const Bytes payload = Hex(each.payload);
        const std::optional<SubStream> stream = SubStreamOf(payload);
        // An unknown substream and a refused payload both end as an empty type, which the cases
        // expect as GUID_NULL with no channels.
        const CMediaType type = (stream ? stream->recognise(payload) : std::nullopt).value_or(CMediaType{});
        const WAVEFORMATEX format = type.Format<WAVEFORMATEX>() ? *type.Format<WAVEFORMATEX>() : WAVEFORMATEX{};
        EXPECT_THAT(std::tuple(type.subtype, +format.nChannels, +format.wBitsPerSample),
                    FieldsAre(each.subtype, each.channels, each.bits))
            << each.payload;
    }
}

TEST(MpegHeaders, AHeaderLongerThanItsPacketIsRefused)
{
    // The length 8 counts two flag bytes, the byte 05 and the five bytes it announces, which
    // leaves no payload. With 7 the header would end outside its packet.
    EXPECT_EQ(ReadPesHeader(Hex("0008 8080 05 2100010001"), kFirstVideoStream).value().payloadSize, 0u);
    EXPECT_FALSE(ReadPesHeader(Hex("0007 8080 05 2100010001"), kFirstVideoStream));
    EXPECT_FALSE(ReadPvaHeader(Hex("4156 01 00 55 10 0003 00000000")));
    Bytes transportPacket = Hex("47 0100 30 b8");
    // The adaptation field claims 184 bytes after 5 of header, 189 in a packet of 188. The second
    // packet's room makes sure that the refusal comes from the packet's limit, not from the
    // buffer's end.
    transportPacket.resize(2 * TsHeader::kPacketSize);
    EXPECT_FALSE(ReadTsHeader(transportPacket));
}

TEST(FrameCutter, FindsTheSameFramesWhereverPacketsAreSplit)
{
    struct Case {
        GUID subtype;
        // The position of a text in the list is its packet's time: 0 for the first, 1 for the
        // second.
        std::vector<const char*> timedPackets;
        std::vector<std::pair<Bytes, REFERENCE_TIME>> frames;
    };
    const Case cases[] = {
        {MEDIASUBTYPE_AAC,
         {"ff 12 fff14c80 013f fc aabb  fff04c80 015f fc 0000", "cc  fff14c80 011f fc dd"},
         // The frame after the first of a packet follows on from it, 1024 samples at 48 kHz later.
         {{Hex("aabb"), 0}, {Hex("cc"), 213333}, {Hex("dd"), 1}}},
        {MEDIASUBTYPE_AVC1,
         {"77 00000001 09f0 000001 65aa", "00000001 65bb 00000001 09f0 00000001 41cc"},
         {{Hex("00000002 09f0 00000002 65aa 00000002 65bb"), 0}, {Hex("00000002 09f0 00000002 41cc"), 1}}},
        // A unit of zeros only, which is left out, and at the first frame's end a start code whose header byte
        // would be the next frame's, which stays in the unit before it.
        {MEDIASUBTYPE_AVC1,
         {"00000001 09f0 000001 0000 000001 65aa 000001", "00000001 09f0 000001 41cc"},
         {{Hex("00000002 09f0 00000005 65aa000001"), 0}, {Hex("00000002 09f0 00000002 41cc"), 1}}},
        // Without delimiters.
        {MEDIASUBTYPE_AVC1,
         {"00000001 67aa 00000001 65bb", "00000001 41cc"},
         {{Hex("00000002 67aa 00000002 65bb"), 0}, {Hex("00000002 41cc"), 1}}},
        {MEDIASUBTYPE_WVC1,
         {"0000010f aa 0000010d bb 0000010c cc", "0000010d dd 0000010d ee"},
         {{Hex("0000010d bb 0000010c cc"), 0}, {Hex("0000010d dd"), 1}, {Hex("0000010d ee"), kNoTime}}},
    };
    PacketBuffers buffers(1 << 20);
    for (const Case& each : cases) {
        // 100 is more than the longest packet has, so that round adds the packets whole.
        for (const size_t pieceSize : {1, 2, 3, 5, 100}) {
            const auto cutter = FrameCutter::For(each.subtype, buffers);
            std::vector<std::pair<Bytes, REFERENCE_TIME>> frames;
            const auto takeFrames = [&] {
                while (std::optional<Packet> frame = cutter->TakeFrame()) {
                    // The data is copied before it is moved back to the buffers; the other order
                    // would note an empty frame.
                    frames.emplace_back(frame->data, frame->start);
                    buffers.GiveBack(std::move(frame->data));
                }
            };
            for (REFERENCE_TIME time = 0; const char* text : each.timedPackets) {
                const QByteArray bytes = QByteArray::fromHex(text);
                for (qsizetype at = 0; at < bytes.size(); at += qsizetype(pieceSize)) {
                    // Just the first piece of a packet carries its time, and the clock moves on
                    // with it alone.
                    cutter->Add({.start = at == 0 ? time++ : kNoTime,
                                 .data = ToBytes(AsBytes(bytes.mid(at, qsizetype(pieceSize))))});
                    takeFrames();
                }
            }
            // The last frame has no successor whose start would show its end, so it may come out
            // only after Finish.
            cutter->Finish();
            takeFrames();
            EXPECT_EQ(frames, each.frames) << each.timedPackets[0] << " in pieces of " << pieceSize;
        }
    }
}
