/*
 * Reads the headers of MPEG-1/2, H.264 and VC-1 video and builds media types that carry the size,
 * the frame duration and the coded headers themselves. Fields are read strictly in stream order,
 * so even those of no interest must be skipped by their exact length, or all later ones would be
 * misread. Most readers test for an overrun once, after the last field, and their results count
 * only when that test passes. A duration of 0 means that the stream states none.
 */
#include "filters/splitters/mpeg/VideoHeaders.h"

#include "filters/splitters/base/StartCode.h"
#include "platform/base/BitReader.h"
#include "platform/base/ByteWriter.h"

#include <numeric>

namespace mpeg {
namespace {

// Takes the pixels as square, with the picture's size as its aspect ratio. Mpeg2Type overwrites
// that ratio; the fields not named here are zero.
VIDEOINFOHEADER2 VideoInfo(int width, int height, REFERENCE_TIME frameDuration, uint32_t compression)
{
    return {.AvgTimePerFrame = frameDuration,
            .dwPictAspectRatioX = uint32_t(width),
            .dwPictAspectRatioY = uint32_t(height),
            .bmiHeader = {.biWidth = width, .biHeight = height, .biCompression = compression}};
}

// MPEG-1 and MPEG-2

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;

struct MpegVideoHeader {
    int width = 0;
    int height = 0;
    uint32_t aspectCode = 0;
    int64_t frameTicks = 0; ///< At 27 MHz.
    uint32_t bitRateCode = 0;
    uint32_t profile = 0;
    uint32_t level = 0;
    Bytes coded; ///< The header and its extension, each from its start code on.

    // Converts 27 MHz ticks to units of 100 ns: 900900 ticks, a frame at 29.97 Hz, give 333666.
    REFERENCE_TIME FrameDuration() const { return frameTicks * 10 / 27; }
    uint32_t BitRate() const
    {
        // All 30 bits set, 18 from the header and 12 from the extension. Other codes count in
        // units of 400 bits per second.
        constexpr uint32_t kUnknown = 0x3FFFFFFF;
        return bitRateCode == kUnknown ? 0 : bitRateCode * 400;
    }
};

// The data must begin at the start code. Empty data overruns and gives nothing, which is how
// ReadMpegVideoHeader ends when it finds no sequence header.
std::optional<MpegVideoHeader> ReadSequenceHeader(ByteSpan data)
{
    // One frame's ticks by rate code: code 3 is 25 Hz, 27000000 / 25 = 1080000. Codes 9 to 15 are
    // left at 0.
    constexpr int64_t kFrameTicks[16] = {0, 1126125, 1125000, 1080000, 900900, 900000, 540000, 450450, 450000};
    constexpr int kMatrixBits = 64 * 8;

    BitReader in(data);
    in.Skip(kStartCodeSize * 8);
    MpegVideoHeader header;
    header.width = int(in.Bits(12));
    header.height = int(in.Bits(12));
    header.aspectCode = in.Bits(4);
    header.frameTicks = kFrameTicks[in.Bits(4)];
    header.bitRateCode = in.Bits(18);
    const bool marker = in.Flag();
    in.Skip(11);                          // buffer size, constrained
    // Each matrix is there only if its flag is set. The header thus ends on a whole byte, after
    // 12, 76 or 140 bytes.
    in.Skip(in.Flag() ? kMatrixBits : 0); // intra
    in.Skip(in.Flag() ? kMatrixBits : 0); // non-intra
    if (!marker || in.Overrun())
        return std::nullopt;
    header.coded = ToBytes(data.first(in.BitPosition() / 8));
    return header;
}

// Changes the header even when it then fails, so the caller must drop the header on false.
bool ReadSequenceExtension(ByteSpan data, MpegVideoHeader& header)
{
    BitReader in(data);
    in.Skip(kStartCodeSize * 8 + 5); // identifier, escape
    header.profile = in.Bits(3);
    header.level = in.Bits(4);
    in.Skip(3); // progressive, chroma format
    // The extension holds the two bits above the header's 12: 1 here and 3584 there make a width
    // of 7680.
    header.width |= int(in.Bits(2) << 12);
    header.height |= int(in.Bits(2) << 12);
    header.bitRateCode |= in.Bits(12) << 18;
    const bool marker = in.Flag();
    in.Skip(9); // buffer size, low delay
    const uint32_t rateNumerator = in.Bits(2) + 1;
    const uint32_t rateDenominator = in.Bits(5) + 1;
    // The extension scales the rate, so the duration takes the inverse: 1080000 ticks with a
    // numerator of 2 and a denominator of 1 become 540000, or 50 Hz.
    header.frameTicks = header.frameTicks * rateDenominator / rateNumerator;
    if (!marker || in.Overrun())
        return false;
    Append(header.coded, data.first(in.BitPosition() / 8));
    return true;
}

std::pair<int, int> Reduced(int x, int y)
{
    // The divisor is at least 1 because the gcd of two zeros is 0.
    const int divisor = std::max(std::gcd(x, y), 1);
    return {x / divisor, y / divisor};
}

CMediaType Mpeg1Type(const MpegVideoHeader& header)
{
    // Height of a pixel divided by its width, by aspect code. The codes 0 and 15 stand at 1.0, so
    // the division below never meets a zero.
    constexpr double kPixelShapes[16] = {1.0,    1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                         0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015, 1.0};
    // Widens the picture to square pixels: 352x288 with code 8 becomes 384 wide, which reduces to
    // 4:3.
    const auto [aspectX, aspectY] = Reduced(int(header.width / kPixelShapes[header.aspectCode] + 0.5), header.height);

    MPEG1VIDEOINFO info{.hdr = {.dwBitRate = header.BitRate(), .AvgTimePerFrame = header.FrameDuration()},
                        .cbSequenceHeader = uint32_t(header.coded.size())};
    // MPEG1VIDEOINFO has no field for the aspect ratio, so the densities express it. For 352x288
    // at 4:3 they are 1056 and 1152, whose quotient is again about 0.92.
    info.hdr.bmiHeader = {.biWidth = header.width,
                          .biHeight = header.height,
                          .biXPelsPerMeter = header.width * aspectY,
                          .biYPelsPerMeter = header.height * aspectX};
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload};
    type.SetFormat(info, header.coded);
    return type;
}

CMediaType Mpeg2Type(const MpegVideoHeader& header)
{
    constexpr std::pair<int, int> kPictureShapes[16] = {{}, {}, {4, 3}, {16, 9}, {221, 100}};
    const std::pair<int, int> stated = kPictureShapes[header.aspectCode];
    // Codes without a shape in the table fall back to square pixels: 720x576 with code 1 gives
    // 5:4, with code 3 it gives 16:9.
    const auto [aspectX, aspectY] = stated.first ? stated : Reduced(header.width, header.height);

    MPEG2VIDEOINFO info{.hdr = VideoInfo(header.width, header.height, header.FrameDuration(), 0),
                        .cbSequenceHeader = uint32_t(header.coded.size()),
                        .dwProfile = header.profile,
                        .dwLevel = header.level};
    info.hdr.dwBitRate = header.BitRate();
    info.hdr.dwPictAspectRatioX = uint32_t(aspectX);
    info.hdr.dwPictAspectRatioY = uint32_t(aspectY);
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
    type.SetFormat(info, header.coded);
    return type;
}

// H.264

constexpr std::string_view kLongStartCode("\0\0\0\1", 4);
constexpr int kSequenceParameterSet = 7;
constexpr int kPictureParameterSet = 8;

// The top bit must be clear and the reference bits must not both be zero: 0x67 and 0x27 are
// sequence parameter sets, 0x07 and 0xE7 are not.
bool IsParameterSet(ByteSpan unit, int type)
{
    constexpr uint8_t kReferenceBits = 0x60;
    return !unit.empty() && (unit[0] & ~kReferenceBits) == type && (unit[0] & kReferenceBits);
}

/// Drops the 03 of each 00 00 03, which keeps start codes out of a unit.
Bytes Unescaped(ByteSpan unit)
{
    Bytes bytes;
    for (size_t i = 0; i < unit.size(); ++i) {
        // Looks back at the coded bytes, not at the output: 00 00 03 00 00 03 becomes four zeros.
        if (i < 2 || unit[i] != 3 || unit[i - 1] || unit[i - 2])
            bytes.push_back(unit[i]);
    }
    return bytes;
}

// Also serves for signed codes, which are just as long. The count may come from the stream, so an
// overrun has to end the loop.
void SkipGolombs(BitReader& in, uint64_t count)
{
    while (count-- > 0 && !in.Overrun())
        (void)in.UnsignedGolomb();
}

void SkipScalingList(BitReader& in, int size)
{
    // A scale of 0 ends the list early, as no more deltas are coded after it. A first delta of -8
    // does so at once. The sum wraps at 256.
    for (uint8_t scale = 8; size > 0 && scale != 0; --size)
        scale = uint8_t(scale + uint32_t(in.SignedGolomb()));
}

void SkipHighProfileFields(BitReader& in)
{
    const bool hasFullChroma = in.UnsignedGolomb() == 3;
    in.Skip(hasFullChroma); // separate planes
    SkipGolombs(in, 2);     // bit depths
    in.Skip(1);             // transform bypass
    if (!in.Flag())
        return;
    // Each list has its own flag. The first six have 16 entries, the rest 64, and only full chroma
    // has four more lists.
    for (int list = 0; list < (hasFullChroma ? 12 : 8); ++list) {
        if (in.Flag())
            SkipScalingList(in, list < 6 ? 16 : 64);
    }
}

void SkipPictureOrderFields(BitReader& in)
{
    const uint32_t type = in.UnsignedGolomb();
    if (type == 0) {
        SkipGolombs(in, 1);
    } else if (type == 1) {
        in.Skip(1);
        SkipGolombs(in, 2);
        // The count is itself a code and is read before the offsets it announces. Type 2 has no
        // fields here.
        SkipGolombs(in, in.UnsignedGolomb());
    }
}

/// Reads the usability information as far as its timing.
REFERENCE_TIME ReadFrameDuration(BitReader& in)
{
    constexpr uint32_t kExplicitAspect = 255;
    // The 8 bits are there only if the flag is set, and && keeps them unread otherwise. An
    // explicit ratio adds two 16-bit numbers.
    if (in.Flag() && in.Bits(8) == kExplicitAspect)
        in.Skip(32);
    if (in.Flag())
        in.Skip(1); // overscan
    if (in.Flag()) {
        in.Skip(4);                  // video format, range
        in.Skip(in.Flag() ? 24 : 0); // colour description
    }
    if (in.Flag())
        SkipGolombs(in, 2); // chroma location
    if (!in.Flag())
        return 0;

    const int64_t fieldTicks = in.Bits(32);
    const int64_t ticksPerSecond = in.Bits(32);
    if (fieldTicks == 0)
        return 0;
    // The rate is brought to thousandths, or to the 1001 parts of the NTSC rates.
    const bool isNtsc = fieldTicks == 1001 || (ticksPerSecond % fieldTicks && ticksPerSecond * 1001 % fieldTicks == 0);
    const int64_t parts = isNtsc ? 1001 : 1000;
    // A tick lasts one field, hence the half. With 1001 ticks at 60000 per second the rate is
    // 30000 per 1001 seconds, and the duration about 333667; with 1 tick at 50 it is 400000.
    return MulDiv(kUnitsPerSecond, parts, ticksPerSecond * parts / fieldTicks / 2);
}

/// Takes the unit that follows a leading 4-byte start code off the data.
ByteSpan TakeUnit(ByteSpan& data)
{
    // The data must begin with the 4-byte code, which the caller has checked.
    data = data.subspan(kLongStartCode.size());
    size_t end = FindStartCode(data).value_or(data.size());
    // A zero right before the next start code is the first byte of its 4-byte form. It stays in
    // the data, so that the caller's test for that form succeeds.
    if (end > 0 && end < data.size() && data[end - 1] == 0)
        --end;
    return std::exchange(data, data.subspan(end)).first(end);
}

// VC-1

constexpr uint8_t kVc1SequenceCode = 0x0F;
constexpr uint8_t kVc1EntryPointCode = 0x0E;

/// Reads the display extension as far as its frame rate.
REFERENCE_TIME ReadVc1FrameDuration(BitReader& in)
{
    constexpr uint32_t kExplicitAspect = 15;
    constexpr int kFrameRates[] = {0, 24, 25, 30, 50, 60, 48, 72};
    in.Skip(28); // display size
    if (in.Flag() && in.Bits(4) == kExplicitAspect)
        in.Skip(16);
    if (!in.Flag())
        return 0;
    // The explicit rate counts in 32nds of a frame per second: a field of 799 means 800 / 32 = 25
    // frames and gives 400000.
    if (in.Flag())
        return kUnitsPerSecond * 32 / (in.Bits(16) + 1);

    const uint32_t rateCode = in.Bits(8);
    const uint32_t divisorCode = in.Bits(4);
    if (rateCode >= std::size(kFrameRates) || (divisorCode != 1 && divisorCode != 2))
        return 0;
    // Divisor code 2 stands for 1001: a rate of 24 becomes 23.976, with a duration of about
    // 417083.
    return MulDiv(kUnitsPerSecond, divisorCode == 1 ? 1000 : 1001, 1000 * kFrameRates[rateCode]);
}

} // namespace

std::optional<CMediaType> ReadMpegVideoHeader(ByteSpan data)
{
    constexpr size_t kExtensionReach = 8;
    data = data.subspan(FindStartCodeOf(kSequenceHeaderCode, data).value_or(data.size()));
    std::optional<MpegVideoHeader> header = ReadSequenceHeader(data);
    if (!header)
        return std::nullopt;

    data = data.subspan(header->coded.size());
    // Looks only a few bytes past the header, enough for some zero padding. A start code farther
    // on does not make the stream MPEG-2.
    const std::optional<size_t> next = FindStartCode(data.first(std::min(data.size(), kExtensionReach)));
    if (!next || LeadingStartCode(data.subspan(*next)) != kExtensionCode)
        return Mpeg1Type(*header);
    return ReadSequenceExtension(data.subspan(*next), *header) ? std::optional(Mpeg2Type(*header)) : std::nullopt;
}

std::optional<AvcHeader> ReadAvcSequenceParameters(ByteSpan unit)
{
    constexpr int kHighProfile = 100;
    constexpr int kMacroblockSize = 16;
    constexpr uint32_t kMostMacroblocks = 4096;

    // The escape bytes have to go before any bits are read, as each would shift the later fields
    // by 8 bits.
    const Bytes bytes = Unescaped(unit);
    BitReader in(bytes);
    in.Skip(8);
    AvcHeader header;
    header.profile = uint8_t(in.Bits(8));
    in.Skip(8); // constraints
    header.level = uint8_t(in.Bits(8));
    SkipGolombs(in, 1); // identifier
    // High profiles insert chroma, depth and scaling fields here, which Baseline (66) and Main
    // (77) do not have.
    if (header.profile >= kHighProfile)
        SkipHighProfileFields(in);
    SkipGolombs(in, 1); // range of frame numbers
    SkipPictureOrderFields(in);
    SkipGolombs(in, 1); // reference frames
    in.Skip(1);         // gaps allowed

    const uint32_t columns = in.UnsignedGolomb() + 1;
    const uint32_t rows = in.UnsignedGolomb() + 1;
    const bool hasFields = !in.Flag();
    // The flag for adaptive coding exists only when fields are allowed, so this skips 2 bits then
    // and 1 otherwise.
    in.Skip(hasFields + 1);             // adaptive coding, direct inference
    SkipGolombs(in, in.Flag() ? 4 : 0); // cropping
    if (in.Flag())
        header.frameDuration = ReadFrameDuration(in);
    if (in.Overrun() || std::max(columns, rows) > kMostMacroblocks)
        return std::nullopt;
    // Cropping is left out, so 1080 lines come out as 1088: 68 rows of 16, or 34 rows doubled when
    // fields are allowed.
    header.width = int(columns) * kMacroblockSize;
    header.height = int(rows) * kMacroblockSize * (hasFields ? 2 : 1);
    return header;
}

std::optional<CMediaType> ReadAvcHeader(ByteSpan data)
{
    ByteSpan sequenceSet;
    ByteSpan pictureSet;
    // Stops once both sets are found, or at the first data without a 4-byte start code. Until then
    // a later set replaces an earlier one of its kind.
    while ((sequenceSet.empty() || pictureSet.empty()) && AsText(data).starts_with(kLongStartCode)) {
        const ByteSpan unit = TakeUnit(data);
        if (IsParameterSet(unit, kSequenceParameterSet))
            sequenceSet = unit;
        else if (IsParameterSet(unit, kPictureParameterSet))
            pictureSet = unit;
    }
    // A missing sequence set needs no test of its own: the empty unit overruns in the reader and
    // gives nothing.
    const std::optional<AvcHeader> header = pictureSet.empty() ? std::nullopt : ReadAvcSequenceParameters(sequenceSet);
    if (!header)
        return std::nullopt;

    Bytes sets;
    ByteWriter out(sets);
    // The sets go in as coded, escape bytes included, each after a 2-byte length and the sequence
    // set first.
    for (const ByteSpan set : {sequenceSet, pictureSet}) {
        out.U16BE(uint16_t(set.size()));
        out.Put(set);
    }
    // Makes up for the cropping that was not read, so that the aspect ratio becomes 1920:1080.
    const int height = header->height == 1088 ? 1080 : header->height;
    // For this type `dwFlags` holds the size of the length before each unit in the samples, 4
    // bytes.
    const MPEG2VIDEOINFO info{.hdr = VideoInfo(header->width, height, header->frameDuration, FourCC("AVC1")),
                              .cbSequenceHeader = uint32_t(sets.size()),
                              .dwProfile = header->profile,
                              .dwLevel = header->level,
                              .dwFlags = sizeof(uint32_t)};
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_AVC1};
    type.SetFormat(info, sets);
    return type;
}

std::optional<CMediaType> ReadVc1Header(ByteSpan data)
{
    constexpr uint32_t kAdvancedProfile = 3;
    if (LeadingStartCode(data) != kVc1SequenceCode)
        return std::nullopt;

    BitReader in(data.subspan(kStartCodeSize));
    const uint32_t profile = in.Bits(2);
    in.Skip(14); // level, chroma format, post-processing
    // Stored as half the size less one: 959 gives 1920.
    const int width = int(in.Bits(12) + 1) * 2;
    const int height = int(in.Bits(12) + 1) * 2;
    in.Skip(6); // pull-down, interlace, frame counter, interpolation, reserved, segmented frames
    const REFERENCE_TIME frameDuration = in.Flag() ? ReadVc1FrameDuration(in) : 0;
    if (profile != kAdvancedProfile || in.Overrun())
        return std::nullopt;

    // Starts past the sequence header's own start code, then passes the entry points, so that the
    // format takes in both kinds of header and stops before the first other unit, or at the end of
    // the data.
    std::optional<size_t> end = FindStartCode(data, kStartCodeSize);
    while (end && LeadingStartCode(data.subspan(*end)) == kVc1EntryPointCode)
        end = FindStartCode(data, *end + kStartCodeSize);
    // One zero byte precedes the headers in the format.
    Bytes headers{0};
    Append(headers, data.first(end.value_or(data.size())));
    CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_WVC1};
    type.SetFormat(VideoInfo(width, height, frameDuration, FourCC("WVC1")), headers);
    return type;
}

} // namespace mpeg
