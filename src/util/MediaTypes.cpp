/*
 * Reads video headers out of format blocks, and builds MPEG-2 types and AAC configurations from
 * raw parameters. GetVideoInfo copies the common fields through LeadingHeader, which rejects a
 * short block, and the bitmap, duration and size readers build on it. GetVideoFrameSize then lets
 * an MPEG sequence header replace what the fields said. PictureBitmapHeader differs in pointing
 * into the type's own block, so its result lasts only as long as that block.
 */
#include "util/MediaTypes.h"

#include "platform/base/BitReader.h"
#include "platform/base/ByteReader.h"

#include <numeric>
#include <utility>

namespace {

constexpr uint32_t kSequenceHeaderCode = 0x1B3;
constexpr uint32_t kExtensionCode = 0x1B5;

/// A pixel's height over its width, by the aspect code of an MPEG-1 sequence header.
constexpr double kMpeg1PelAspects[16] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                         0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015, 1.0};

/// Wide enough for any product of a block's fields.
struct Shape {
    int64_t width = 0;
    int64_t height = 0;
    int64_t aspectX = 0;
    int64_t aspectY = 0;
};

template <class Header>
std::optional<Header> LeadingHeader(const CMediaType& type)
{
    ByteReader in(type.format);
    const auto header = in.Read<Header>();
    return in.Overrun() ? std::nullopt : std::optional(header);
}

// For the kinds whose block begins with a VIDEOINFOHEADER2. GetVideoFrameSize also learns from it
// whether the block has aspect fields.
std::optional<VIDEOINFOHEADER2> VideoInfo2(const CMediaType& type)
{
    const GUID& kind = type.formattype;
    const bool hasOne = kind == FORMAT_VideoInfo2 || kind == FORMAT_MPEG2Video || kind == FORMAT_DiracVideoInfo;
    return hasOne ? LeadingHeader<VIDEOINFOHEADER2>(type) : std::nullopt;
}

void SetMpegAspect(Shape& shape, bool isMpeg1, uint32_t code)
{
    constexpr std::pair<int, int> kMpeg2Aspects[] = {{4, 3}, {16, 9}, {221, 100}};
    constexpr uint32_t kFirstMpeg2Code = 2;

    // MPEG-1 codes describe a pixel, so the width is scaled to square pixels: 352x288 with code 8
    // gives 352 / 0.9157, rounded to 384, and 384:288 is 4:3.
    shape.aspectX = isMpeg1 ? int64_t(double(shape.width) / kMpeg1PelAspects[code] + 0.5) : shape.width;
    shape.aspectY = shape.height;
    // MPEG-2 codes describe the whole picture: code 3 picks index 1, 16:9. Codes 0 and 1 wrap
    // round to huge unsigned values and fail the bound, which leaves the ratio of width to height.
    if (!isMpeg1 && code - kFirstMpeg2Code < std::size(kMpeg2Aspects))
        std::tie(shape.aspectX, shape.aspectY) = kMpeg2Aspects[code - kFirstMpeg2Code];
}

/// False when the block promises more than it holds.
template <class Block>
bool ApplySequenceHeader(const CMediaType& type, Shape& shape)
{
    // The start code, both sizes and the aspect code take 32 + 12 + 12 + 4 = 60 bits. A header
    // stated to be shorter is ignored, and the block's fields stand.
    constexpr uint32_t kBytesUpToAspect = 8;
    const Block* block = type.Format<Block>();
    // A type of another kind has nothing to apply and succeeds, so callers may try each block in
    // turn. Failure is for a type that claims this kind with a block too short for it.
    if (!block)
        return type.formattype != Block::kFormatType;
    if (block->cbSequenceHeader < kBytesUpToAspect)
        return true;

    BitReader in(type.BytesAfter<Block>());
    const uint32_t startCode = in.Bits(32);
    const uint32_t width = in.Bits(12);
    const uint32_t height = in.Bits(12);
    const uint32_t aspectCode = in.Bits(4);
    if (startCode == kSequenceHeaderCode) {
        shape = {width, height};
        SetMpegAspect(shape, std::is_same_v<Block, MPEG1VIDEOINFO>, aspectCode);
    }
    return !in.Overrun();
}

struct CanonicalFormat {
    GUID subtype;
    uint32_t compression;
    std::array<uint32_t, 3> masks{};
};

constexpr std::array<uint32_t, 3> kMasks888 = {0xFF0000, 0x00FF00, 0x0000FF};

// `masks` matters only in the BI_BITFIELDS rows; NormalizeBlock appends nothing for the others.
constexpr CanonicalFormat kCanonicalFormats[] = {
    {MEDIASUBTYPE_YUY2, FourCC("YUY2")}, {MEDIASUBTYPE_YV12, FourCC("YV12")},
    {MEDIASUBTYPE_I420, FourCC("I420")}, {MEDIASUBTYPE_IYUV, FourCC("IYUV")},
    {MEDIASUBTYPE_RGB32, BI_RGB},        {MEDIASUBTYPE_RGB32, BI_BITFIELDS, kMasks888},
    {MEDIASUBTYPE_ARGB32, BI_RGB},       {MEDIASUBTYPE_ARGB32, BI_BITFIELDS, kMasks888},
    {MEDIASUBTYPE_RGB24, BI_RGB},        {MEDIASUBTYPE_RGB24, BI_BITFIELDS, kMasks888},
    {MEDIASUBTYPE_RGB565, BI_RGB},       {MEDIASUBTYPE_RGB565, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {MEDIASUBTYPE_RGB555, BI_RGB},       {MEDIASUBTYPE_RGB555, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
};

template <class Header>
void NormalizeBlock(CMediaType& type)
{
    const Header* header = type.Format<Header>();
    if (!header)
        return;
    for (const CanonicalFormat& format : kCanonicalFormats) {
        if (format.subtype == type.subtype && format.compression == header->bmiHeader.biCompression) {
            // RGB565 with bit fields ends as the header and 12 bytes of masks. Leave at once,
            // since `header` points into the block being replaced.
            type.SetFormat(*header, format.compression == BI_BITFIELDS ? BytesOf(format.masks) : ByteSpan());
            return;
        }
    }
}

/// The extension names the profile and the level by codes that fall as they rise.
void ReadProfileAndLevel(ByteSpan extension, MPEG2VIDEOINFO& info)
{
    // The tables cover every value of 3 and 4 bits, so no code can index past them; unlisted codes
    // give 0. Profile code 4 and level code 8 both become 2. An extension with another id leaves
    // `info` as it was.
    constexpr uint32_t kSequenceExtensionId = 1;
    constexpr uint32_t kProfiles[8] = {0, 5, 4, 3, 2, 1};
    constexpr uint32_t kLevels[16] = {0, 0, 0, 0, 4, 0, 3, 0, 2, 0, 1};

    BitReader in(extension);
    in.Skip(32);
    if (in.Bits(4) != kSequenceExtensionId)
        return;
    in.Skip(1);
    info.dwProfile = kProfiles[in.Bits(3)];
    info.dwLevel = kLevels[in.Bits(4)];
}

int AacFrequencyIndex(int64_t sampleRate)
{
    // The index is the number of thresholds above the rate, so uneven rates fall to a neighbouring
    // standard one: 48000 is below three of them and gives 3. The result lies between 0 and 11.
    constexpr int kThresholds[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
    return int(std::ranges::count_if(kThresholds, [&](int threshold) { return sampleRate < threshold; }));
}

} // namespace

std::optional<VIDEOINFOHEADER> GetVideoInfo(const CMediaType& type)
{
    if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo)
        return LeadingHeader<VIDEOINFOHEADER>(type);
    const auto info = VideoInfo2(type);
    if (!info)
        return std::nullopt;
    // The bitmap header lies further on in a VIDEOINFOHEADER2, so the fields are picked one by
    // one.
    return VIDEOINFOHEADER{info->rcSource,       info->rcTarget,        info->dwBitRate,
                           info->dwBitErrorRate, info->AvgTimePerFrame, info->bmiHeader};
}

std::optional<BITMAPINFOHEADER> GetVideoBitmapHeader(const CMediaType& type)
{
    const auto info = GetVideoInfo(type);
    return info ? std::optional(info->bmiHeader) : std::nullopt;
}

std::optional<REFERENCE_TIME> GetVideoFrameDuration(const CMediaType& type)
{
    const auto info = GetVideoInfo(type);
    if (!info || type.formattype == FORMAT_DiracVideoInfo)
        return std::nullopt;
    return REFERENCE_TIME(info->AvgTimePerFrame);
}

const BITMAPINFOHEADER* PictureBitmapHeader(const CMediaType& type)
{
    if (const auto* info = type.Format<VIDEOINFOHEADER>())
        return &info->bmiHeader;
    if (const auto* info = type.Format<VIDEOINFOHEADER2>())
        return &info->bmiHeader;
    return nullptr;
}

BITMAPINFOHEADER* PictureBitmapHeader(CMediaType& type)
{
    // as_const selects the const overload; without it this function would call itself for ever.
    // The cast is sound because `type` is not const.
    return const_cast<BITMAPINFOHEADER*>(PictureBitmapHeader(std::as_const(type)));
}

std::optional<VideoFrameSize> GetVideoFrameSize(const CMediaType& type)
{
    const auto bitmap = GetVideoBitmapHeader(type);
    if (!bitmap)
        return std::nullopt;

    // The height is negative for top-down bitmaps. It is widened first because the lowest 32-bit
    // value has no positive counterpart.
    Shape shape{bitmap->biWidth, std::abs(int64_t(bitmap->biHeight))};
    const auto info2 = VideoInfo2(type);
    // Pixels per metre are the inverse of pixel size, so the picture's width / X density : height
    // / Y density becomes width * Y : height * X. Zeros here mean no aspect was given, and pixels
    // are then taken as square.
    shape.aspectX = info2 ? info2->dwPictAspectRatioX : bitmap->biYPelsPerMeter * shape.width;
    shape.aspectY = info2 ? info2->dwPictAspectRatioY : bitmap->biXPelsPerMeter * shape.height;
    if (shape.aspectX == 0 || shape.aspectY == 0)
        shape = {shape.width, shape.height, shape.width, shape.height};
    if (!ApplySequenceHeader<MPEG1VIDEOINFO>(type, shape) || !ApplySequenceHeader<MPEG2VIDEOINFO>(type, shape))
        return std::nullopt;

    // 1280x720 with square pixels has the divisor 80 and gives 16:9. A sequence header can bring
    // zeros back, and two of them would make the divisor 0.
    const int64_t divisor = shape.aspectX && shape.aspectY ? std::gcd(shape.aspectX, shape.aspectY) : 1;
    return VideoFrameSize{int(shape.width), int(shape.height), int(shape.aspectX / divisor),
                          int(shape.aspectY / divisor)};
}

void NormalizeVideoFormatBlock(CMediaType& type)
{
    NormalizeBlock<VIDEOINFOHEADER>(type);
    NormalizeBlock<VIDEOINFOHEADER2>(type);
}

std::optional<CMediaType> BuildMpeg2VideoType(ByteSpan data, int width, int height)
{
    constexpr int kBitsBeforeMatrices = 62;
    constexpr int kMatrixBits = 64 * 8;
    constexpr size_t kExtensionSize = 10;

    BitReader in(data);
    if (in.Bits(32) != kSequenceHeaderCode)
        return std::nullopt;
    in.Skip(kBitsBeforeMatrices);
    // The second flag comes after the first matrix, so flag and matrix must be read in turn.
    // Without matrices the header ends at 32 + 62 + 2 = 96 bits; a matrix adds 64 whole bytes, so
    // the position is on a byte boundary either way.
    for (int matrix = 0; matrix < 2; ++matrix)
        in.Skip(in.Flag() ? kMatrixBits : 0);

    MPEG2VIDEOINFO info;
    if (in.BitsLeft() > 32 && in.Peek(32) == kExtensionCode) {
        ReadProfileAndLevel(in.Rest(), info);
        in.Skip(kExtensionSize * 8);
    }
    // One check covers all the skips above, so a header cut off in a matrix or in the extension is
    // refused.
    if (in.Overrun())
        return std::nullopt;

    info.hdr.bmiHeader.biWidth = width;
    info.hdr.bmiHeader.biHeight = height;
    // 12 bytes for a bare header, 22 with the extension; only these are copied from `data`.
    info.cbSequenceHeader = uint32_t(in.BitPosition() / 8);
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
    type.SetFormat(info, data.first(info.cbSequenceHeader));
    return type;
}

Bytes BuildAacConfig(int profile, int sampleRate, int channels)
{
    // The sync word 0x2B7, the object type of SBR, and the bit that says it is present.
    constexpr uint8_t kSbrSignal[] = {0x56, 0xE5, 0x80};

    const int index = AacFrequencyIndex(sampleRate);
    // Five bits of object type, four of frequency index and four of channels, with the index split
    // across the bytes. Profile 1 at 44100 Hz in stereo has index 4 and gives 0x12 0x10.
    const auto first = uint8_t((std::abs(profile) + 1) << 3 | index >> 1);
    const auto second = uint8_t(index << 7 | channels << 3);
    if (profile >= 0)
        return {first, second};
    // Band replication doubles the output rate, which is signalled by its own index: 24000 Hz
    // gives index 3 for 48000, and a last byte of 0x98. Doubling in 64 bits cannot overflow.
    const int doubledIndex = AacFrequencyIndex(2 * int64_t(sampleRate));
    return {first, second, kSbrSignal[0], kSbrSignal[1], uint8_t(kSbrSignal[2] | doubledIndex << 3)};
}
