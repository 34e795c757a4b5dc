/*
 * Classifies a DVD pack by walking its headers in stream order, and repacks palette and highlight
 * values for the decoders. `SplitDvdPack` steps over the pack header and an optional system
 * header, bounds one packet by its stated length, then reads its timestamp and stream number from
 * inside those bounds. Bad input at any step gives a default `DvdPack`, whose kind is `Other`. The
 * functions share no state.
 */
#include "platform/stock/dvd/DvdPacks.h"

#include "platform/base/ByteReader.h"

#include <algorithm>

namespace {

constexpr uint32_t kStartCodePrefix = 0x000001;
constexpr uint8_t kPackHeader = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kFirstMpegAudio = 0xC0;
constexpr uint8_t kLastMpegAudio = 0xC7;
constexpr uint8_t kFirstVideo = 0xE0;
constexpr uint8_t kLastVideo = 0xEF;

constexpr uint8_t kFirstSubpicture = 0x20;
constexpr uint8_t kLastSubpicture = 0x3F;
constexpr uint8_t kFirstAc3 = 0x80;
constexpr uint8_t kFirstDts = 0x88;
constexpr uint8_t kFirstLpcm = 0xA0;
constexpr uint8_t kAudioStreams = 8;

constexpr size_t kMpeg2PackRest = 9; ///< After the start code, up to the stuffing length.

/// Skips the pack header; false when there is none.
bool SkipPackHeader(ByteReader& in)
{
    if (in.U24BE() != kStartCodePrefix || in.U8() != kPackHeader)
        return false;
    const uint8_t first = in.U8();
    if (first >> 6 != 0b01) { // MPEG-1: the header has a fixed length.
        in.Skip(7);
        return !in.Overrun();
    }
    // One of the nine bytes is already read as `first`, so eight remain; the low three bits of the
    // next byte count the stuffing.
    in.Skip(kMpeg2PackRest - 1);
    in.Skip(in.U8() & 7);
    return !in.Overrun();
}

// Joins 33 bits split 3, 15 and 15 over five bytes, dropping the marker bit after each part. Bytes
// 21 00 05 BF 21 give 0, 2 and 24464, so 2 * 32768 + 24464 = 90000, one second.
int64_t ReadTimeStamp(ByteReader& in)
{
    const int64_t high = in.U8() >> 1 & 7;
    const int64_t middle = in.U16BE() >> 1;
    const int64_t low = in.U16BE() >> 1;
    return high << 30 | middle << 15 | low;
}

struct PesFields {
    std::optional<int64_t> pts;
    bool scrambled = false;
};

/// Reads the fields between a packet's length and its data, leaving `in` at the data. Empty when malformed.
std::optional<PesFields> ReadPesFields(ByteReader& in)
{
    PesFields fields;
    const uint8_t flags = in.U8();
    if (flags >> 6 != 0b10) // DVDs are MPEG-2 throughout.
        return std::nullopt;
    fields.scrambled = (flags >> 4 & 3) != 0;
    const uint8_t present = in.U8();
    const uint8_t headerLength = in.U8();
    // Taking the whole stated header moves `in` to the data whatever optional fields or stuffing
    // it holds, and a timestamp that does not fit inside it makes the packet malformed.
    ByteReader header(in.Take(headerLength));
    if (in.Overrun())
        return std::nullopt;
    if (present & 0x80)
        fields.pts = ReadTimeStamp(header);
    if (header.Overrun())
        return std::nullopt;
    return fields;
}

// Maps the number that leads private stream 1 data to a kind and a zero-based stream: 0x8A lies in
// 0x88 to 0x8F, so it is DTS stream 2.
DvdPack PrivateStreamPack(uint8_t substream)
{
    if (substream >= kFirstSubpicture && substream <= kLastSubpicture)
        return {DvdPackKind::Subpicture, substream - kFirstSubpicture};
    if (substream >= kFirstAc3 && substream < kFirstAc3 + kAudioStreams)
        return {DvdPackKind::Ac3, substream - kFirstAc3};
    if (substream >= kFirstDts && substream < kFirstDts + kAudioStreams)
        return {DvdPackKind::Dts, substream - kFirstDts};
    if (substream >= kFirstLpcm && substream < kFirstLpcm + kAudioStreams)
        return {DvdPackKind::Lpcm, substream - kFirstLpcm};
    return {};
}

} // namespace

DvdPack SplitDvdPack(ByteSpan pack)
{
    ByteReader in(pack);
    if (!SkipPackHeader(in))
        return {};
    if (in.U24BE() != kStartCodePrefix)
        return {};
    uint8_t id = in.U8();
    if (id == kSystemHeader) {
        in.Skip(in.U16BE());
        if (in.U24BE() != kStartCodePrefix)
            return {};
        id = in.U8();
    }
    const size_t length = in.U16BE();
    if (in.Overrun() || length > in.Remaining())
        return {};
    ByteReader packet(in.Take(length));
    // Must come before `ReadPesFields`: a private stream 2 packet has no such fields, and its data
    // would be misread as flags.
    if (id == kPrivateStream2)
        return {DvdPackKind::Navigation};

    DvdPack result;
    if (id >= kFirstVideo && id <= kLastVideo)
        result.kind = DvdPackKind::Video;
    else if (id >= kFirstMpegAudio && id <= kLastMpegAudio)
        result = {DvdPackKind::Mpeg, id - kFirstMpegAudio};
    else if (id != kPrivateStream1)
        return {};

    const std::optional<PesFields> fields = ReadPesFields(packet);
    if (!fields)
        return {};
    if (id == kPrivateStream1) {
        const uint8_t substream = packet.U8();
        if (packet.Overrun())
            return {};
        // Replaces the whole result, so the timestamp and the scrambled flag are filled in
        // afterwards.
        result = PrivateStreamPack(substream);
    }
    result.pts = fields->pts;
    result.scrambled = fields->scrambled;
    return result;
}

AM_PROPERTY_SPPAL DvdPaletteOf(std::span<const uint32_t, 16> clut)
{
    AM_PROPERTY_SPPAL palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = {.Y = uint8_t(clut[i] >> 16), .Cr = uint8_t(clut[i] >> 8), .Cb = uint8_t(clut[i])};
    return palette;
}

AM_PROPERTY_SPHLI DvdHighlightOf(const DvdButtonArea& area, uint32_t startTicks, int width, int height)
{
    // Corners are sorted first, then the inclusive far edge becomes exclusive by adding one, then
    // all is clipped. With a width of 720, 100 to 199 becomes 100 to 200, and 700 to 800 becomes
    // 700 to 720. `width` and `height` must not be negative, and must fit in 16 bits.
    const int left = std::clamp(std::min(area.left, area.right), 0, width);
    const int top = std::clamp(std::min(area.top, area.bottom), 0, height);
    const int right = std::clamp(std::max(area.left, area.right) + 1, 0, width);
    const int bottom = std::clamp(std::max(area.top, area.bottom) + 1, 0, height);
    if (left >= right || top >= bottom)
        return {};
    AM_PROPERTY_SPHLI highlight{.HLISS = 1,
                                .StartPTM = startTicks,
                                .EndPTM = UINT32_MAX,
                                .StartX = uint16_t(left),
                                .StartY = uint16_t(top),
                                .StopX = uint16_t(right),
                                .StopY = uint16_t(bottom)};
    // Splits by bytes, high first: 0x1234F000 gives colours 0x12, 0x34 and contrasts 0xF0, 0x00.
    highlight.ColCon.colours = {uint8_t(area.colours >> 24), uint8_t(area.colours >> 16)};
    highlight.ColCon.contrasts = {uint8_t(area.colours >> 8), uint8_t(area.colours)};
    return highlight;
}
