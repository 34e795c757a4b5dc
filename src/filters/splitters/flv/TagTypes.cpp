/*
 * Works out a stream's media type from the data of a single tag. DescribeStream hands the data to
 * the audio or the video branch, which reads the tag header and then, for most codecs, the headers
 * inside the coded data, since the tag's own fields say too little. The verdict has three
 * outcomes: a type, a final refusal without a type, or a request for a later tag. No state is kept
 * between tags, so each one is judged by itself.
 */
#include "filters/splitters/flv/TagTypes.h"

#include "filters/splitters/base/StreamTypes.h"
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "filters/splitters/mpeg/VideoHeaders.h"
#include "platform/base/BitReader.h"
#include "util/MediaTypes.h"

#include <QSize>

namespace flv {
namespace {

// Differs from a default verdict, which has no type either but is final and so rules out a later
// try.
const StreamVerdict kAskAgain{.isFinal = false};

// Audio

std::optional<CMediaType> AacType(ByteSpan config, uint16_t channelsOfTag)
{
    // Layout 0 is spelt out further on, for the decoder to read.
    const uint16_t channels[] = {channelsOfTag, 1, 2, 3, 4, 5, 6, 8};
    BitReader in(config);
    in.Skip(5); // object type
    const uint32_t frequency = in.Bits(4);
    const uint32_t layout = in.Bits(4);
    // An index outside either table gives no type, and the caller's verdict is still final. The
    // config bytes 12 10 hold object type 2, frequency index 4 and layout 2, hence two channels.
    if (in.Overrun() || frequency >= std::size(kAacSampleRates) || layout >= std::size(channels))
        return std::nullopt;
    const WAVEFORMATEX wave{.wFormatTag = WAVE_FORMAT_AAC,
                            .nChannels = channels[layout],
                            .nSamplesPerSec = uint32_t(kAacSampleRates[frequency]),
                            .wBitsPerSample = 16};
    return MakeWaveType(MEDIASUBTYPE_AAC, wave, config);
}

StreamVerdict DescribeAudio(ByteReader& in)
{
    const AudioTagHeader header = ReadAudioTagHeader(in);
    WAVEFORMATEX wave{
        .nChannels = header.channels, .nSamplesPerSec = header.sampleRate, .wBitsPerSample = header.bitsPerSample};
    switch (header.format) {
    case SoundFormat::Pcm:
        return {.type = PcmFormat{int(header.sampleRate), header.channels, header.bitsPerSample}.ToMediaType()};
    case SoundFormat::Adpcm:
        return {.type = MakeWaveType(FourCCGuid(FourCC("ASWF")), wave)};
    case SoundFormat::Mp3:
        // The frame's own header is preferred; the rate and channels of the tag header serve only
        // when it cannot be read.
        if (const auto frame = mpeg::ReadMpegAudioHeader(in.Rest()))
            return {.type = frame->MediaType()};
        wave.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        return {.type = MakeWaveType(MEDIASUBTYPE_MP3, wave)};
    case SoundFormat::Nellymoser8k:
        // The header's rate field has no value for this.
        wave.nSamplesPerSec = 8000;
        [[fallthrough]];
    case SoundFormat::Nellymoser:
        return {.type = MakeWaveType(FourCCGuid(FourCC("NELL")), wave)};
    case SoundFormat::Aac:
        // Only the configuration packet carries what AacType needs, so a frame that comes first is
        // passed over.
        if (in.AtEnd() || PacketType(in.U8()) != PacketType::Configuration)
            return kAskAgain;
        return {.type = AacType(in.Rest(), header.channels)};
    }
    // Formats not listed above end here, with a final verdict and no type.
    return {};
}

// Video

template <class Header>
CMediaType VideoType(uint32_t code, QSize size, Header header)
{
    header.bmiHeader = {.biWidth = size.width(), .biHeight = size.height(), .biCompression = code};
    CMediaType type{MEDIATYPE_Video, FourCCGuid(code)};
    type.SetFormat(header);
    return type;
}

std::optional<CMediaType> SorensonType(ByteSpan frame)
{
    // The first two codes are followed by the size itself.
    constexpr QSize kSizes[8] = {{}, {}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    BitReader in(frame);
    const bool hasStartCode = in.Bits(17) == 1;
    in.Skip(13); // version, picture number
    const uint32_t code = in.Bits(3);
    const int bits = code == 0 ? 8 : 16;
    // The braces fix the order of the two reads, width before height; parentheses would leave it
    // to the compiler. Code 0 reads two 8-bit numbers and code 1 two 16-bit ones, while code 2
    // means 352x288. Code 7 has no entry, so its default QSize counts as empty and is refused
    // below.
    const QSize size = code < 2 ? QSize{int(in.Bits(bits)), int(in.Bits(bits))} : kSizes[code];
    if (!hasStartCode || in.Overrun() || size.isEmpty())
        return std::nullopt;
    return VideoType(FourCC("FLV1"), size, VIDEOINFOHEADER());
}

QSize ReadMacroblockSize(BitReader& in)
{
    constexpr int kMacroblockSize = 16;
    // The height comes first in the data, so it must be read before the width. Rows 15 and columns
    // 20 give 320x240.
    const auto rows = int(in.Bits(8));
    return QSize(int(in.Bits(8)), rows) * kMacroblockSize;
}

StreamVerdict DescribeVp6(ByteSpan data, VideoCodec codec)
{
    BitReader in(data);
    const QSize cropped{int(in.Bits(4)), int(in.Bits(4))};
    in.Skip(codec == VideoCodec::Vp6WithAlpha ? 24 : 0); // where the alpha plane lies
    // Only a key frame goes on to give the sizes, so a delta frame settles nothing.
    if (const bool isDeltaFrame = in.Flag(); isDeltaFrame)
        return kAskAgain;
    in.Skip(6); // quantiser
    const bool hasSeparateCoefficients = in.Flag();
    in.Skip(5); // version
    const bool isSimpleProfile = in.Bits(2) == 0;
    in.Skip(1);                                                   // interlaced
    // This field is there in either case; passing over it wrongly would shift all four size bytes
    // that follow.
    in.Skip(hasSeparateCoefficients || isSimpleProfile ? 16 : 0); // where the coefficients lie
    const QSize coded = ReadMacroblockSize(in);
    const QSize shown = ReadMacroblockSize(in);
    if (in.Overrun())
        return {};

    // Cropping narrows only the source and target rectangles, while the bitmap header keeps the
    // coded size: 480x272 with a crop byte of 02 shows 480x270.
    const RECT picture{0, 0, coded.width() - cropped.width(), coded.height() - cropped.height()};
    // A shown size of zero counts as not given. Only a real difference from the coded size calls
    // for the second header kind, which can carry an aspect ratio.
    const bool isStretched =
        (shown.width() && shown.width() != coded.width()) || (shown.height() && shown.height() != coded.height());
    if (!isStretched)
        return {.type = VideoType(FourCC("FLV4"), coded, VIDEOINFOHEADER{picture, picture})};
    const VIDEOINFOHEADER2 header{.rcSource = picture,
                                  .rcTarget = picture,
                                  .dwPictAspectRatioX = uint32_t(shown.width()),
                                  .dwPictAspectRatioY = uint32_t(shown.height())};
    return {.type = VideoType(FourCC("FLV4"), coded, header)};
}

std::optional<CMediaType> AvcType(ByteSpan record)
{
    ByteReader in(record);
    in.Skip(6); // as far as the first sequence parameter set
    // The parameter set is preceded by its 16-bit length, which bounds what the parser gets to
    // see. The whole record still goes into the type below.
    const std::optional<mpeg::AvcHeader> header = mpeg::ReadAvcSequenceParameters(in.Take(in.U16BE()));
    if (!header)
        return std::nullopt;
    std::optional<CMediaType> type = MakeAvcType(record, header->width, header->height, CutRecord::Salvaged);
    MPEG2VIDEOINFO& info = *type->Format<MPEG2VIDEOINFO>();
    // The aspect ratio is simply the picture size, so pixels are taken as square: 1280x720 gives
    // 1280:720.
    info.hdr.dwPictAspectRatioX = uint32_t(header->width);
    info.hdr.dwPictAspectRatioY = uint32_t(header->height);
    info.dwProfile = header->profile;
    info.dwLevel = header->level;
    return type;
}

StreamVerdict DescribeVideo(ByteReader& in)
{
    const VideoTagHeader header = ReadVideoTagHeader(in);
    // The sizes and the H.264 configuration are looked for in tags marked as key frames only.
    if (header.frameType != FrameType::Key)
        return kAskAgain;
    switch (header.codec) {
    case VideoCodec::Sorenson:
        return {.type = SorensonType(in.Rest())};
    case VideoCodec::Vp6:
    case VideoCodec::Vp6WithAlpha:
        return DescribeVp6(in.Rest(), header.codec);
    case VideoCodec::Avc: {
        const auto packetType = PacketType(in.U8());
        in.Skip(3); // time shift
        // A tag that ends before its five prefix bytes are complete must not pass for a
        // configuration.
        if (in.Overrun() || packetType != PacketType::Configuration)
            return kAskAgain;
        return {.type = AvcType(in.Rest())};
    }
    }
    // Unlike an unlisted sound format, an unlisted codec leaves the question open for later tags.
    return kAskAgain;
}

} // namespace

StreamVerdict DescribeStream(TagKind kind, ByteSpan data)
{
    ByteReader in(data);
    return kind == TagKind::Audio ? DescribeAudio(in) : DescribeVideo(in);
}

} // namespace flv
