/*
 * Builds media types in memory and compares what the builders, the normalizer and the text
 * describers make of them. PalVideo supplies one fixed picture whose subtype and trailing bytes
 * vary, while MpegStream has ffmpeg encode a real stream whose header bytes are parsed. Most
 * blocks are put together through SetFormat, which places a structure first and loose bytes behind
 * it. Short or cut blocks go through the same calls, so each reader must check lengths before it
 * reads.
 */
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"
#include "util/GuidText.h"
#include "util/MediaTypeDesc.h"
#include "util/MediaTypes.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsSupersetOf;

namespace {

// A frame time of 400'000 units of 100 ns is 40 ms, hence 25 fps. The negative height marks a
// top-down picture, and `after` lands directly behind the header.
CMediaType PalVideo(const GUID& subtype, uint32_t compression, ByteSpan after = {})
{
    CMediaType type{MEDIATYPE_Video, subtype};
    type.SetFormat(VIDEOINFOHEADER{.AvgTimePerFrame = 400'000,
                                   .bmiHeader = {.biWidth = 720, .biHeight = -576, .biCompression = compression}},
                   after);
    return type;
}

QByteArray MpegStream(const QString& options)
{
    return FfmpegOutput("-f lavfi -i color=s=720x480 -frames 1 " + options);
}

} // namespace

TEST(MediaTypes, BuildsAnMpeg2TypeFromARealHeader)
{
    // A custom matrix makes the encoder write all 64 entries, so the header is 12 fixed bytes, 64
    // of matrix and 10 of sequence extension: 86.
    const QString matrix = QStringList(64, "16").join(u',');
    const QByteArray stream = MpegStream("-aspect 16:9 -inter_matrix " + matrix + " -f mpeg2video");
    const auto type = BuildMpeg2VideoType(AsBytes(stream), 2, 2);
    ASSERT_TRUE(type);
    const MPEG2VIDEOINFO info = *type->Format<MPEG2VIDEOINFO>();
    EXPECT_THAT((std::array{info.cbSequenceHeader, info.dwProfile, info.dwLevel}), ElementsAre(12 + 64 + 10, 2, 2));
    EXPECT_EQ(CMediaTypeDesc::ToString(*type), "Video: MPEG2 Video 720x480 (16:9)");
    // Each cut ends one byte short of a part: the start code, the fixed 12 bytes, the matrix at 76
    // and the extension at 86.
    for (const size_t cut : {3, 11, 75, 85})
        EXPECT_FALSE(BuildMpeg2VideoType(AsBytes(stream).first(cut), 2, 2)) << cut;
}

TEST(MediaTypes, FindsTheShapeOfAPicture)
{
    // The shape comes from the size alone, both sides divided by 144, and the sign of the height
    // is dropped.
    EXPECT_EQ(GetVideoFrameSize(PalVideo(MEDIASUBTYPE_YUY2, 0)), (VideoFrameSize{720, 576, 5, 4}));

    CMediaType mpeg1;
    // Twelve bits each give 0x160 = 352 and 0x120 = 288. That alone would be 11:9, so 4:3 must
    // come from the aspect code 8 in the last byte.
    mpeg1.SetFormat(MPEG1VIDEOINFO{.cbSequenceHeader = 8}, Bytes{0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x83});
    EXPECT_EQ(GetVideoFrameSize(mpeg1), (VideoFrameSize{352, 288, 4, 3}));
    mpeg1.format.pop_back();
    EXPECT_FALSE(GetVideoFrameSize(mpeg1));
}

TEST(MediaTypes, ShortBlocksAreNeverReadPastTheirEnd)
{
    for (const GUID& kind :
         {FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEGVideo, FORMAT_MPEG2Video, FORMAT_DiracVideoInfo,
          FORMAT_WaveFormatEx, FORMAT_VorbisFormat, FORMAT_VorbisFormat2, FORMAT_SubtitleInfo}) {
        for (const size_t size : {0, 17, 23, 87, 95, 111, 131, 139, 519, 520}) {
            // Sizes such as 23 and 87 leave 7 after division by 8 and become video, the others
            // audio. The 0x80 fill turns length fields inside a block into huge or negative
            // numbers.
            CMediaType type{size % 8 == 7 ? MEDIATYPE_Video : MEDIATYPE_Audio, MEDIASUBTYPE_RGB32, kind,
                            Bytes(size, 0x80)};
            EXPECT_TRUE(size >= sizeof(VIDEOINFOHEADER) || !GetVideoFrameSize(type));
            EXPECT_NE(CMediaTypeDesc::ToString(type), "");
            EXPECT_THAT(CMediaTypeDesc::Dump(type), testing::Contains(QString("cbFormat: %1").arg(size)));
            NormalizeVideoFormatBlock(type);
            EXPECT_EQ(type.format.size(), size);
        }
    }
}

TEST(MediaTypes, NormalizingLeavesTheHeaderAndItsMasks)
{
    const auto normalized = [](CMediaType type) {
        NormalizeVideoFormatBlock(type);
        return type;
    };
    const uint32_t masks[] = {0xF800, 0x07E0, 0x001F};
    const Bytes palette(1024, 1);
    // The three colour masks are added when the block lacks them.
    EXPECT_EQ(normalized(PalVideo(MEDIASUBTYPE_RGB565, BI_BITFIELDS)),
              PalVideo(MEDIASUBTYPE_RGB565, BI_BITFIELDS, BytesOf(masks)));
    // A palette is dropped for 24-bit pixels but kept for 8-bit ones, whose 256 entries of 4 bytes
    // make 1024.
    EXPECT_EQ(normalized(PalVideo(MEDIASUBTYPE_RGB24, BI_RGB, palette)), PalVideo(MEDIASUBTYPE_RGB24, BI_RGB));
    EXPECT_EQ(normalized(PalVideo(MEDIASUBTYPE_RGB8, BI_RGB, palette)), PalVideo(MEDIASUBTYPE_RGB8, BI_RGB, palette));
}

TEST(MediaTypes, BuildsAacConfigurations)
{
    EXPECT_THAT(BuildAacConfig(1, 44100, 2), ElementsAre(0x12, 0x10));
    // The first two bytes hold object type 2, rate index 7 and two channels; the other three
    // announce the doubled rate, 44100.
    EXPECT_THAT(BuildAacConfig(-1, 22050, 2), ElementsAre(0x13, 0x90, 0x56, 0xE5, 0xA0));
}

TEST(MediaTypeDesc, SummarizesStreams)
{
    const CMediaType pcm = PcmFormat{44100, 2, 16}.ToMediaType();
    const std::pair<CMediaType, QString> cases[] = {
        {PalVideo(MEDIASUBTYPE_YUY2, FourCC("yuy2")), "Video: YUY2 720x576 25.00fps"},
        {PalVideo(MEDIASUBTYPE_avc1, FourCC("avc1")), "Video: MPEG4 Video (H264) 720x576 25.00fps"},
        {pcm, "Audio: PCM 44100Hz stereo 1411Kbps"},
        {{MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS2}, "Subtitle: Advanced SubStation Alpha"},
        {{MEDIATYPE_Stream}, "Unknown"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(CMediaTypeDesc::ToString(type), text);

    // The type carries no length, so the 75 seconds must come from the output pin passed along.
    CScriptedSource source(pcm, {{.properties = {.start = 0, .stop = 75 * kUnitsPerSecond}}});
    EXPECT_EQ(CMediaTypeDesc::ToString({MEDIATYPE_Text}, &source.Output()), "Text: 01:15");
}

TEST(MediaTypeDesc, DumpsFieldsAndMarksWhereTheyEnd)
{
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_AAC};
    type.SetFormat(WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_AAC, .cbSize = 2}, AsBytes(std::string_view("hi")));
    // Row 0010 starts at byte 16: two bytes finish the 18-byte structure, the bar marks its end,
    // and 12 absent bytes are padded with three spaces each.
    EXPECT_THAT(CMediaTypeDesc::Dump(type), IsSupersetOf<QString>({
                                                "majortype: MEDIATYPE_Audio {73647561-0000-0010-8000-00AA00389B71}",
                                                "subtype: Audio: 0x000000ff {000000FF-0000-0010-8000-00AA00389B71}",
                                                "wFormatTag: 0x00ff",
                                                "cbSize: 2 (extra bytes)",
                                                "0010: 02 00|68 69" + QString(12 * 3, u' ') + " ..hi",
                                            }));
    EXPECT_EQ(DescribeMediaGuid(MEDIASUBTYPE_avc1), "Video: avc1");
    EXPECT_EQ(DescribeDxvaMode(GUID_NULL) + DescribeDxvaMode(MEDIASUBTYPE_avc1), "Not using DXVAUnknown");
}
