/*
 * Checks the pixel blitter pair by pair against results worked out separately. The lists of format
 * pairs feed "BlitCase", which makes a random source and a filled destination, works out the
 * expected picture when asked, runs the clipped blit and returns the destination's rows. The
 * expectation comes from "ReferenceRow" for pairs with exact arithmetic, from a plane copy for
 * equal formats, and otherwise from a blit of the same rectangle on its own. The later tests use
 * small fixed inputs for refusals, clipping, single kernels, table choice, allocation and threads.
 * The processor flags are shared state that "BlitCase" sets at its start and leaves set, so code
 * that depends on them has to set them itself.
 */
#include "pixmap/PixBlit.h"
#include "pixmap/PixError.h"
#include "pixmap/PixPackedRepack.h"
#include "pixmap/PixPlanner.h"
#include "pixmap/PixRgbConvert.h"

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using enum PixFormat;

namespace {

// Each pair's result, worked out pixel by pixel from the layouts of the formats alone.

struct Field {
    // Distance of the channel's lowest bit from bit 0 of the pixel as "ReadPixel" assembles it.
    int shift;
    int bits;
};

/// Blue, green and red of the four RGB formats.
struct RgbLayout {
    // Size of a whole pixel, the unused fourth byte of "XRGB8888" included, so it doubles as the
    // step from column to column.
    int bytes;
    Field channels[3];
};

// Channels are listed blue first, so index c means the same colour in every layout and "RepackRgb"
// can pair them by position. Any format not named here gets the "XRGB8888" layout, so callers must
// pass RGB formats only.
RgbLayout LayoutOf(PixFormat format)
{
    switch (format) {
    case XRGB1555:
        return {2, {{0, 5}, {5, 5}, {10, 5}}};
    case RGB565:
        return {2, {{0, 5}, {5, 6}, {11, 5}}};
    case RGB888:
        return {3, {{0, 8}, {8, 8}, {16, 8}}};
    default:
        return {4, {{0, 8}, {8, 8}, {16, 8}}};
    }
}

// Rescales a channel between bit depths. Narrowing drops the low bits and equal depths shift by
// zero. Widening 16 from 5 to 8 bits gives 16 << 3 | 16 >> 2 = 128 | 4 = 132, and 31 gives 248 | 7
// = 255, so full scale stays full scale.
uint32_t Repeat(uint32_t value, int from, int to)
{
    // Every widening here at most doubles the bits, so one copy of the high bits fills the new low ones.
    return to <= from ? value >> (from - to) : value << (to - from) | value >> (2 * from - to);
}

// Assembles the pixel lowest byte first, one byte at a time, so it needs no alignment and gives
// the same value on a processor of either byte order. A three-byte pixel leaves the top eight bits
// zero.
uint32_t ReadPixel(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(at[i]) << 8 * i;
    return value;
}

void WritePixel(uint8_t* at, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> 8 * i);
}

// Bits that belong to no channel are masked out on the way in and stay zero on the way out, such
// as the top bit of "XRGB1555" and the fourth byte of "XRGB8888". Cases that keep or invent a
// fourth byte are handled by the caller.
uint32_t RepackRgb(uint32_t pixel, const RgbLayout& from, const RgbLayout& to)
{
    uint32_t result = 0;
    for (int c = 0; c < 3; ++c) {
        const Field in = from.channels[c], out = to.channels[c];
        result |= Repeat(pixel >> in.shift & ((1u << in.bits) - 1), in.bits, out.bits) << out.shift;
    }
    return result;
}

// Falls through to 8 for anything that is not one of the three narrow palettes, so it means
// something only after "IsPalette".
int PaletteBits(PixFormat format)
{
    return format == Pal1 ? 1 : format == Pal2 ? 2 : format == Pal4 ? 4 : 8;
}

// A range test on the enumerators, as is "IsRgb" below: a format inserted between the two ends
// would be counted in.
bool IsPalette(PixFormat format)
{
    return format >= Pal1 && format <= Pal8;
}

bool IsRgb(PixFormat format)
{
    return format >= XRGB1555 && format <= XRGB8888;
}

// Halves round up: 1 and 2 give 2. The operands are promoted to int, so 255 and 255 do not
// overflow before the division.
uint8_t Average(uint8_t a, uint8_t b)
{
    return uint8_t((a + b + 1) / 2);
}

/// BT.601 video-range luma in 12-bit fixed point, the widening of 5- and 6-bit channels folded into the weights.
uint8_t LumaOf(uint32_t pixel, PixFormat format)
{
    // The constant is 16.5 * 4096: the black level 16 plus one half for rounding. Black therefore
    // gives 16, and white in "XRGB8888" gives (3518 * 255 + 67584) >> 12 = 235.
    const auto luma = [](uint32_t c) { return uint8_t((c + 67584) >> 12); };
    switch (format) {
    case RGB565:
        return luma(8652 * (pixel >> 11) + 8358 * (pixel >> 5 & 0x3F) + 3299 * (pixel & 0x1F));
    case XRGB1555:
        return luma(8652 * (pixel >> 10 & 0x1F) + 16986 * (pixel >> 5 & 0x1F) + 3299 * (pixel & 0x1F));
    default:
        return luma(1052 * (pixel >> 16 & 0xFF) + 2065 * (pixel >> 8 & 0xFF) + 401 * (pixel & 0xFF));
    }
}

/// Cb, Y, Cr and 0 of BT.601 video range: chroma in 24-bit fixed point about 128.5, wrapping in 32 bits.
uint32_t XvyuOf(uint32_t pixel, PixFormat format)
{
    // All unsigned, because the chroma differences below can go below zero: they wrap, and adding
    // the offset wraps them back into range before the shift takes the top byte.
    uint32_t c, b, r, blueWeight, redWeight;
    if (format == RGB565 || format == XRGB1555) {
        const bool green6 = format == RGB565;
        b = pixel & 0x1F, r = green6 ? pixel >> 11 : pixel >> 10 & 0x1F;
        // Luma before its offset, in the same 12-bit scale as "LumaOf". Both chroma values
        // subtract a multiple of it, so it has to be complete before they are formed.
        c = 8652 * r + (green6 ? 8358 * (pixel >> 5 & 0x3F) : 16986 * (pixel >> 5 & 0x1F)) + 3299 * b;
        blueWeight = 68373108, redWeight = 86436217;
    } else {
        b = pixel & 0xFF, r = pixel >> 16 & 0xFF;
        c = 1052 * r + 2065 * (pixel >> 8 & 0xFF) + 401 * b;
        blueWeight = 8312025, redWeight = 10507932;
    }
    // 0x80800000 is 128.5 in 24-bit fixed point. Pure blue in "XRGB8888" has c = 401 * 255 =
    // 102255, which gives Cb 240 here, Cr 110 below and luma 41, so the result is 0x006E29F0.
    const uint32_t cb = (blueWeight * b - 2363 * c + 0x80800000u) >> 24;
    const uint32_t cr = (redWeight * r - 2987 * c + 0x80800000u) >> 24;
    return cb | ((c + 67584) >> 12) << 8 | cr << 16;
}

/// One row of the pair's result. The destination row already holds what the blit must leave where it writes nothing.
void ReferenceRow(PixFormat from, PixFormat to, const uint8_t* s, uint8_t* d, int w, const uint32_t* palette)
{
    if (IsPalette(from)) {
        const int bits = PaletteBits(from);
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            // The leftmost pixel sits in the highest bits of its byte. For "Pal2" column 1, bit is
            // 2 and the shift is 8 - 2 - 2 = 4, so the byte 0b00011011 yields index 1.
            const int index = s[bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1);
            if (to == Y8) {
                d[x] = LumaOf(palette[index], XRGB8888);
                continue;
            }
            const RgbLayout out = LayoutOf(to);
            // An "XRGB8888" destination takes the entries whole, their fourth byte too.
            const uint32_t pixel = to == XRGB8888 ? palette[index] : RepackRgb(palette[index], LayoutOf(XRGB8888), out);
            WritePixel(d + x * out.bytes, out.bytes, pixel);
        }
    } else if (IsRgb(from) && to == XVYU) {
        const int bytes = LayoutOf(from).bytes;
        for (int x = 0; x < w; ++x)
            WritePixel(d + 4 * x, 4, XvyuOf(ReadPixel(s + x * bytes, bytes), from));
    } else if (IsRgb(from) && to == Y8) {
        const int bytes = LayoutOf(from).bytes;
        for (int x = 0; x < w; ++x)
            d[x] = LumaOf(ReadPixel(s + x * bytes, bytes), from);
    } else if (IsRgb(from) && IsRgb(to)) {
        const RgbLayout in = LayoutOf(from), out = LayoutOf(to);
        for (int x = 0; x < w; ++x) {
            uint32_t pixel = RepackRgb(ReadPixel(s + x * in.bytes, in.bytes), in, out);
            // This pair alone depends on neighbouring pixels and on what the destination held
            // before. With a width of 5, columns 0 to 2 take the blue of the following pixel,
            // column 3 gets zero, and column 4 keeps its old fourth byte.
            if (from == RGB888 && to == XRGB8888) {
                // Inside a group of four the fourth byte is the next blue; after the last group it stays.
                if (x < w / 4 * 4)
                    pixel |= x % 4 == 3 ? 0 : uint32_t(s[(x + 1) * 3]) << 24;
                else
                    pixel |= uint32_t(d[x * 4 + 3]) << 24;
            }
            WritePixel(d + x * out.bytes, out.bytes, pixel);
        }
    } else if (from == XVYU) {
        const auto at = [&](int x, int byte) { return s[4 * x + byte]; };
        // Each pair's chroma is filtered from its first pixel, its second and the one before the
        // pair; the first pair has none before it and uses pixel 0 instead. With Cb of 10 and 50
        // in the first pair, the inner average is 30 and the result 20. The order of the two
        // roundings matters to the last bit.
        for (int k = 0; 2 * k + 1 < w; ++k) {
            uint8_t chroma[3];
            for (int byte : {0, 2})
                chroma[byte] = Average(at(2 * k, byte), Average(at(2 * k + 1, byte), at(k ? 2 * k - 1 : 0, byte)));
            const uint8_t y0 = at(2 * k, 1), y1 = at(2 * k + 1, 1);
            const uint8_t uyvy[] = {chroma[0], y0, chroma[2], y1}, yuyv[] = {y0, chroma[0], y1, chroma[2]};
            std::copy_n(to == UYVY ? uyvy : yuyv, 4, d + 4 * k);
        }
        // An odd last pixel has no partner, so its four bytes are carried over unfiltered, the
        // unused one landing in the second luma place. Here x is even, so 2 * x is the start of
        // the last four-byte block.
        if (w % 2) {
            const int x = w - 1;
            const uint8_t uyvy[] = {at(x, 0), at(x, 1), at(x, 2), at(x, 3)};
            const uint8_t yuyv[] = {at(x, 1), at(x, 0), at(x, 3), at(x, 2)};
            std::copy_n(to == UYVY ? uyvy : yuyv, 4, d + 2 * x);
        }
    } else if (from == Y8) {
        // Offset of the luma byte within each two-byte step; the neutral chroma 128 goes into the
        // other byte.
        const int luma = to == UYVY ? 1 : 0;
        // An odd width still fills a whole pair. The extra column repeats the last grey in "UYVY"
        // but is 128 in "YUYV": greys 11, 22, 33 end in 128, 33 and in 128, 128 respectively.
        for (int x = 0; x < w + w % 2; ++x) {
            d[2 * x + luma] = x < w ? s[x] : to == UYVY ? s[w - 1] : 128;
            d[2 * x + 1 - luma] = 128;
        }
    } else if (to == Y8) {
        for (int x = 0; x < w; ++x)
            d[x] = s[2 * x + (from == UYVY ? 1 : 0)];
    } else {
        // Swaps the two bytes of each step, which turns either packed order into the other. The
        // bound rounds up to whole pairs, so a width of 3 swaps 8 bytes.
        for (int x = 0; x < (w + 1) / 2 * 4; x += 2) {
            d[x] = s[x + 1];
            d[x + 1] = s[x];
        }
    }
}

// Read both by the pair list and by "IsYuvToRgb", so a format added here is tested and gets its
// expectation from a separate blit in one step.
constexpr PixFormat kPlanarYuv[] = {YUV444, YUV422, YUV420, YUV411, YUV410, YUV422C, YUV420C};

bool IsPlanarYuv(PixFormat format)
{
    return std::find(std::begin(kPlanarYuv), std::end(kPlanarYuv), format) != std::end(kPlanarYuv);
}

// Tells "BlitCase" which pairs "ReferenceRow" has no arithmetic for. A planar format on either
// side is enough, so a planar format paired with itself counts too.
bool IsYuvToRgb(PixFormat from, PixFormat to)
{
    return IsPlanarYuv(from) || ((from == UYVY || from == YUYV || from == Y8) && IsRgb(to)) || IsPlanarYuv(to) ||
           (from == Y8 && IsPlanarYuv(to));
}

/// The pairs between RGB or packed 4:2:2 and planar luma and chroma, and from grey to RGB.
std::vector<std::pair<PixFormat, PixFormat>> YuvToRgbPairs()
{
    std::vector<std::pair<PixFormat, PixFormat>> pairs;
    for (PixFormat from : kPlanarYuv)
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888, UYVY, YUYV})
            pairs.emplace_back(from, to);
    for (PixFormat from : {UYVY, YUYV, Y8})
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888})
            pairs.emplace_back(from, to);
    for (PixFormat from : {XRGB1555, RGB565, RGB888, XRGB8888, UYVY, YUYV, Y8})
        for (PixFormat to : kPlanarYuv)
            pairs.emplace_back(from, to);
    for (PixFormat from : kPlanarYuv) {
        for (PixFormat to : kPlanarYuv)
            if (from != to)
                pairs.emplace_back(from, to);
        pairs.emplace_back(from, Y8);
    }
    return pairs;
}

/// The pairs that the generic entry converts through a planned pipeline.
std::vector<std::pair<PixFormat, PixFormat>> PlannedPairs()
{
    std::vector<std::pair<PixFormat, PixFormat>> pairs;
    for (size_t from = 1; from < kPixFormatCount; ++from)
        for (size_t to = 1; to < kPixFormatCount; ++to)
            if (PixGetConverterTable(0).At(PixFormat(from), PixFormat(to)) == PixConvertViaPipeline)
                pairs.emplace_back(PixFormat(from), PixFormat(to));
    return pairs;
}

bool IsPlanned(PixFormat from, PixFormat to)
{
    return PixGetConverterTable(0).At(from, to) == PixConvertViaPipeline;
}

/// Planned pairs whose vector row of RGB into BT.601 planes rounds by its own factors.
bool RoundsApartWithVectors(PixFormat from, PixFormat to)
{
    const int family = PixRowFamily(PixRowFormatOf(from));
    return (family == kPixFamilyPalette || family == kPixFamilyRgb) &&
           PixRowFamily(PixRowFormatOf(to)) == kPixFamilyYcc601;
}

/// Every pair that has a dedicated converter here.
std::vector<std::pair<PixFormat, PixFormat>> BuiltPairs()
{
    std::vector<std::pair<PixFormat, PixFormat>> pairs;
    for (PixFormat from : {Pal1, Pal2, Pal4, Pal8})
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888, Y8})
            pairs.emplace_back(from, to);
    for (PixFormat from : {XRGB1555, RGB565, RGB888, XRGB8888})
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888, Y8, XVYU})
            if (from != to)
                pairs.emplace_back(from, to);
    for (auto pair : {std::pair{XVYU, UYVY},
                      {XVYU, YUYV},
                      {Y8, UYVY},
                      {Y8, YUYV},
                      {UYVY, Y8},
                      {YUYV, Y8},
                      {UYVY, YUYV},
                      {YUYV, UYVY}})
        pairs.push_back(pair);
    return pairs;
}

/// The same pixels seen bottom-up: each plane starts at its last row and steps back.
PixImage Turned(const PixImage& image)
{
    PixImage turned = image;
    const auto turn = [](uint8_t*& data, int& pitch, int rows) {
        data += ptrdiff_t(rows - 1) * pitch;
        pitch = -pitch;
    };
    const std::vector<PixPlane> planes = PixPlanesOf(image);
    turn(turned.data, turned.pitch, planes[0].size.rows);
    if (planes.size() >= 2)
        turn(turned.data2, turned.pitch2, planes[1].size.rows);
    if (planes.size() == 3)
        turn(turned.data3, turned.pitch3, planes[2].size.rows);
    return turned;
}

/// The picture's bytes, top row first, whichever way up it lies.
std::vector<uint8_t> Rows(const PixImage& image)
{
    std::vector<uint8_t> bytes;
    for (const PixPlane& plane : PixPlanesOf(image))
        for (int row = 0; row < plane.size.rows; ++row) {
            const uint8_t* at = plane.data + ptrdiff_t(row) * plane.pitch;
            bytes.insert(bytes.end(), at, at + plane.size.rowBytes);
        }
    return bytes;
}

// The inverse of "Rows": the bytes must come from an image of the same format and size, as nothing
// here checks their number.
void WriteRows(const PixImage& image, const std::vector<uint8_t>& bytes)
{
    const uint8_t* from = bytes.data();
    for (const PixPlane& plane : PixPlanesOf(image))
        for (int row = 0; row < plane.size.rows; ++row, from += plane.size.rowBytes)
            std::copy_n(from, plane.size.rowBytes, plane.data + ptrdiff_t(row) * plane.pitch);
}

void Randomise(PixBuffer& image, std::mt19937& random)
{
    for (size_t i = 0; i < image.BufferSize(); ++i)
        image.data[i] = uint8_t(random());
}

// Offsets are passed on to the clipped blit as they are. The extra sizes are added to the
// rectangle's own, which makes an image larger than the rectangle and leaves a border to be found
// untouched.
struct Placement {
    int dx, dy, sx, sy;
    int destinationExtraWidth, destinationExtraHeight;
    int sourceExtraWidth, sourceExtraHeight;
};

/// Offsets in whole blocks of every format here, inside, across and beyond the edges of both images.
constexpr Placement kPlacements[] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {8, 2, 0, 0, 11, 3, 0, 0}, {-8, -1, 0, 0, 0, 0, 0, 0},
    {0, 0, 8, 3, 5, 0, 8, 3}, {8, 1, 0, 0, 0, 0, 0, 0},  {16, 1, -8, -2, 8, 1, 0, 0},
};

// Odd widths and heights exercise partial blocks and rounded chroma. Widths of 8 or less leave
// nothing of the placement at -8, so those cases also check that an empty clipped rectangle
// succeeds and writes nothing.
constexpr std::pair<int, int> kSizes[] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}, {7, 5}, {17, 3}, {33, 4}, {64, 2}, {70, 3}};

// The pixels are the rows of the whole destination, not just the rectangle, so a write beside the
// rectangle shows up in the comparison.
struct Outcome {
    std::vector<uint8_t> pixels;
    bool done;
};

// Runs one clipped blit and returns what the destination then holds. When "expected" is given, it
// is filled with the picture predicted for these flags; a caller that leaves it out compares with
// a prediction from an earlier call. Both images are always made the same way for a given size,
// pair and placement, so such outcomes are comparable.
Outcome BlitCase(PixFormat from, PixFormat to, std::pair<int, int> size, const Placement& place, bool bottomUp,
                 PixCpuFlags flags, std::vector<uint8_t>* expected = nullptr)
{
    PixSetCpuFlags(flags);
    const auto [w, h] = size;
    // The seed depends on the size alone, and the generator's sequence is fixed by the standard,
    // so repeated calls for one case see the same source picture.
    std::mt19937 random(uint32_t(w * 131 + h));
    PixBuffer source(w + place.sourceExtraWidth, h + place.sourceExtraHeight, from);
    Randomise(source, random);
    PixBuffer destination(w + place.destinationExtraWidth, h + place.destinationExtraHeight, to);
    std::fill_n(destination.data, destination.BufferSize(), 0xA5);

    if (expected) {
        // Copied before the blit, so the filler survives wherever the prediction writes nothing.
        PixBuffer reference = destination;
        // Clips one edge at a time. For 33x4 with offsets 16, 1 and -8, -2 in a destination of
        // 41x5, x0 becomes 24, x1 0 and cw 25, which the limits below cut to 41 - 24 = 17 columns;
        // likewise rows 3 and 4 remain.
        int x0 = place.dx, y0 = place.dy, x1 = place.sx, y1 = place.sy, cw = w, ch = h;
        // The source offset and width must take up the negative value before it is cleared, so the
        // order inside the expression counts. An offset of -8 at width 17 gives source column 8
        // and 9 columns.
        if (x0 < 0)
            x1 -= x0, cw += x0, x0 = 0;
        if (y0 < 0)
            y1 -= y0, ch += y0, y0 = 0;
        if (x1 < 0)
            x0 -= x1, cw += x1, x1 = 0;
        if (y1 < 0)
            y0 -= y1, ch += y1, y1 = 0;
        // Views of block-packed images start at the next whole block: the rectangle starts at the first column
        // where both do, or else at the destination's next block.
        const auto column = [](PixFormat format, int x) {
            return PixInfoOf(format).BlocksFor(x) * PixInfoOf(format).blockWidth;
        };
        // At or past the right edge there is no block to align to, and the limit on cw below comes
        // out as zero or less.
        if (x0 < destination.w) {
            const int toBlock = PixInfoOf(to).blockWidth, fromBlock = PixInfoOf(from).blockWidth;
            int skipped = column(to, x0) - x0;
            // Steps by destination blocks until the source column is at a block start too.
            // Remainders repeat after "fromBlock" steps, so more tries are pointless. With source
            // blocks of 2, destination blocks of 1, x0 = 1 and x1 = 3, k = 1 fits: the rectangle
            // starts at columns 2 and 4, one narrower.
            for (int k = 0; k < fromBlock; ++k)
                if ((x1 + skipped + k * toBlock) % fromBlock == 0) {
                    skipped += k * toBlock;
                    break;
                }
            x0 += skipped, x1 += skipped, cw -= skipped;
        }
        // Measured from the rounded columns, where the views really start, so a partial block
        // skipped at the left does not count as available width.
        cw = std::min({cw, destination.w - column(to, x0), source.w - column(from, x1)});
        ch = std::min({ch, destination.h - y0, source.h - y1});
        const PixImage in = PixSubImage(source, x1, y1), out = PixSubImage(reference, x0, y0);
        if (from == to && cw > 0 && ch > 0) {
            // Each plane's rectangle, rounded out to whole blocks and chroma samples.
            const PixFormatInfo& info = PixInfoOf(from);
            const PixPlaneSize main = info.MainPlane(cw, ch), chroma = info.ChromaPlane(cw, ch);
            const auto copy = [](uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, PixPlaneSize plane) {
                for (int y = 0; y < plane.rows; ++y)
                    std::copy_n(from + y * fromPitch, plane.rowBytes, to + y * toPitch);
            };
            copy(out.data, out.pitch, in.data, in.pitch, main);
            if (info.auxPlanes >= 1)
                copy(out.data2, out.pitch2, in.data2, in.pitch2, chroma);
            if (info.auxPlanes == 2)
                copy(out.data3, out.pitch3, in.data3, in.pitch3, chroma);
        }
        const bool alone = IsYuvToRgb(from, to) || IsPlanned(from, to);
        if (alone && cw > 0 && ch > 0) {
            // The rectangle converted on its own, with the same routines, into an image of exactly its size.
            PixSetCpuFlags(0);
            // The rectangle is first cut out by a same-format blit under plain routines; the flags
            // under test are restored before the conversion itself. That way only the conversion
            // depends on them.
            PixBuffer part(cw, ch, from), tight(cw, ch, to);
            PixBlit(part, in, cw, ch);
            // A same-format blit leaves palettes alone, so the cut-out needs the entries copied
            // before it can be converted.
            if (in.palette)
                std::copy_n(in.palette, PixInfoOf(from).paletteEntries, part.palette);
            PixSetCpuFlags(flags);
            PixBlit(tight, part, cw, ch);
            // Within this block "from" now names the planes of the converted image and hides the
            // format parameter.
            const std::vector<PixPlane> from = PixPlanesOf(tight);
            uint8_t* const into[] = {out.data, out.data2, out.data3};
            const int pitches[] = {out.pitch, out.pitch2, out.pitch3};
            for (size_t i = 0; i < from.size(); ++i)
                for (int y = 0; y < from[i].size.rows; ++y)
                    std::copy_n(from[i].data + y * from[i].pitch, from[i].size.rowBytes, into[i] + y * pitches[i]);
        }
        // Left for pairs with neither a plane copy nor a separate conversion. Rows are addressed
        // through the views, so column 0 here is the first column of the clipped rectangle.
        for (int y = 0; y < ch && cw > 0 && from != to && !alone; ++y)
            ReferenceRow(from, to, in.data + y * in.pitch, out.data + y * out.pitch, cw, source.palette);
        *expected = Rows(reference);
    }

    // The same picture, laid out the other way up.
    PixBuffer turnedSource = source;
    const PixImage in = bottomUp ? Turned(turnedSource) : source;
    // The destination holds one byte value throughout, so turning it needs no rewriting, whereas
    // the source's rows must be written again in the new order.
    const PixImage out = bottomUp ? Turned(destination) : destination;
    WriteRows(in, Rows(source));
    const bool done = PixBlitClipped(out, place.dx, place.dy, in, place.sx, place.sy, w, h);
    return {Rows(out), done};
}

std::string Name(PixFormat from, PixFormat to, std::pair<int, int> size, int placement)
{
    return std::string(PixInfoOf(from).name) + " to " + PixInfoOf(to).name + " at " + std::to_string(size.first) + "x" +
           std::to_string(size.second) + ", placement " + std::to_string(placement);
}

} // namespace

// One prediction, made from the formats alone, serves all four runs: plain and vector routines,
// top-down and bottom-up. Vector converters for these pairs must therefore agree with it to the
// last bit.
TEST(PixBlit, EveryPairMatchesItsLayoutsWritesOnlyItsRectangleAndReadsTheSameEitherWayUp)
{
    const PixCpuFlags vector = PixDetectCpuFlags();
    for (const auto& [from, to] : BuiltPairs())
        for (auto size : kSizes)
            for (size_t p = 0; p < std::size(kPlacements); ++p) {
                const Placement& place = kPlacements[p];
                std::vector<uint8_t> expected;
                const Outcome plain = BlitCase(from, to, size, place, false, 0, &expected);
                ASSERT_TRUE(plain.done) << Name(from, to, size, int(p));
                ASSERT_EQ(plain.pixels, expected) << Name(from, to, size, int(p));
                ASSERT_EQ(BlitCase(from, to, size, place, true, 0).pixels, expected) << Name(from, to, size, int(p));
                ASSERT_EQ(BlitCase(from, to, size, place, false, vector).pixels, expected)
                    << Name(from, to, size, int(p));
                ASSERT_EQ(BlitCase(from, to, size, place, true, vector).pixels, expected)
                    << Name(from, to, size, int(p));
            }
}

// The prediction is made anew for each set of flags, so this asks that a clipped rectangle equals
// the same rectangle converted alone, not that plain and vector routines agree with each other.
TEST(PixBlit, LumaAndChromaPairsWriteOnlyTheirRectangleAsIfAloneAndReadTheSameEitherWayUp)
{
    for (const auto& [from, to] : YuvToRgbPairs())
        for (PixCpuFlags flags : {PixCpuFlags(0), PixDetectCpuFlags()})
            for (auto size : kSizes)
                for (size_t p = 0; p < std::size(kPlacements); ++p) {
                    const Placement& place = kPlacements[p];
                    std::vector<uint8_t> expected;
                    const Outcome top = BlitCase(from, to, size, place, false, flags, &expected);
                    ASSERT_TRUE(top.done) << Name(from, to, size, int(p));
                    ASSERT_EQ(top.pixels, expected) << Name(from, to, size, int(p)) << " flags " << flags;
                    ASSERT_EQ(BlitCase(from, to, size, place, true, flags).pixels, expected)
                        << Name(from, to, size, int(p)) << " flags " << flags;
                }
}

TEST(PixBlit, PlannedPairsWriteOnlyTheirRectangleAsIfAloneReadTheSameEitherWayUpAndVectorsAsThePlainRows)
{
    const PixCpuFlags vector = PixDetectCpuFlags();
    const auto pairs = PlannedPairs();
    // Keeps the test from passing without work if the table yields few or no planned pairs.
    ASSERT_GE(pairs.size(), 200u);
    for (const auto& [from, to] : pairs)
        for (auto size : kSizes)
            for (size_t p = 0; p < std::size(kPlacements); ++p) {
                const Placement& place = kPlacements[p];
                const std::string name = Name(from, to, size, int(p));
                std::vector<uint8_t> expected;
                const Outcome top = BlitCase(from, to, size, place, false, 0, &expected);
                ASSERT_TRUE(top.done) << name;
                ASSERT_EQ(top.pixels, expected) << name;
                ASSERT_EQ(BlitCase(from, to, size, place, true, 0).pixels, expected) << name;
                // For these pairs the plain prediction is replaced by one made with the vector
                // flags, which the two comparisons after this block then use. For the others the
                // plain prediction stands, so vectors must match it exactly.
                if (RoundsApartWithVectors(from, to)) {
                    const Outcome withVectors = BlitCase(from, to, size, place, false, vector, &expected);
                    ASSERT_EQ(withVectors.pixels, expected) << name << " with vectors";
                }
                ASSERT_EQ(BlitCase(from, to, size, place, false, vector).pixels, expected) << name << " with vectors";
                ASSERT_EQ(BlitCase(from, to, size, place, true, vector).pixels, expected) << name << " with vectors";
            }
}

TEST(PixBlit, SameFormatCopiesItsPlanesAndNoPalette)
{
    for (size_t format = 1; format < kPixFormatCount; ++format)
        for (auto size : kSizes)
            for (size_t p = 0; p < std::size(kPlacements); ++p) {
                const PixFormat f = PixFormat(format);
                std::vector<uint8_t> expected;
                const Outcome top = BlitCase(f, f, size, kPlacements[p], false, 0, &expected);
                ASSERT_TRUE(top.done);
                ASSERT_EQ(top.pixels, expected) << Name(f, f, size, int(p));
                ASSERT_EQ(BlitCase(f, f, size, kPlacements[p], true, 0).pixels, expected) << Name(f, f, size, int(p));
            }

    uint32_t palette[256] = {0x123456};
    uint8_t index = 3, copy = 0;
    // The source has no palette and the destination has its own. The copy still succeeds, moves
    // only the index and leaves the destination's entries as they were.
    ASSERT_TRUE(PixBlit({&copy, palette, 1, 1, 1, Pal8}, {&index, nullptr, 1, 1, 1, Pal8}, 1, 1));
    EXPECT_EQ(copy, 3);
    EXPECT_EQ(palette[0], 0x123456u);
}

TEST(PixBlit, CopiesTheRectangleOfEachPlaneByItsOwnRounding)
{
    PixBuffer source(7, 5, YUV420);
    PixBuffer destination(9, 9, YUV420);
    std::fill_n(source.data, source.BufferSize(), 1);
    std::fill_n(destination.data, destination.BufferSize(), 0);
    ASSERT_TRUE(PixBlit(destination, source, 7, 5));
    // Sums the plane over its full pitch. The bytes are 0 or 1, so the sum counts the copied ones,
    // padding included.
    const auto count = [](const uint8_t* plane, int pitch, int rows) {
        int ones = 0;
        for (int i = 0; i < pitch * rows; ++i)
            ones += plane[i];
        return ones;
    };
    EXPECT_EQ(count(destination.data, destination.pitch, 9), 35);
    // Chroma of 7x5 rounds up to 4x3, which makes 12 samples, while the luma plane gets 7 * 5 =
    // 35.
    EXPECT_EQ(count(destination.data2, destination.pitch2, 5), 12);
    EXPECT_EQ(count(destination.data3, destination.pitch3, 5), 12);
}

TEST(PixBlit, RefusesPairsWithoutAConverterAndWritesNothingForEmptyRectangles)
{
    PixBuffer source(5, 3, XRGB8888);
    std::fill_n(source.data, source.BufferSize(), 0x11);
    for (PixFormat to : {Pal8, Pal1, Null}) {
        PixBuffer destination(5, 3, to);
        std::fill_n(destination.data, destination.BufferSize(), 0xA5);
        const std::vector<uint8_t> before = Rows(destination);
        EXPECT_FALSE(PixBlit(destination, source, 5, 3)) << PixInfoOf(to).name;
        EXPECT_EQ(Rows(destination), before);
    }
    PixBuffer destination(5, 3, RGB565);
    std::fill_n(destination.data, destination.BufferSize(), 0xA5);
    const std::vector<uint8_t> before = Rows(destination);
    EXPECT_TRUE(PixBlit(destination, source, 0, 3));
    EXPECT_TRUE(PixBlit(destination, source, 5, 0));
    // A negative size is an error for the plain blit, but the clipped one treats it as an empty
    // rectangle and succeeds, as checked below.
    EXPECT_FALSE(PixBlit(destination, source, -1, 3));
    // Each case leaves no pixel in common, either just past an edge or far beyond it. INT32_MIN
    // has no positive counterpart in 32 bits, and INT32_MAX plus a width does not fit, so clipping
    // has to cope with both ends of the range.
    for (auto [dx, dy, sx, sy] : {std::array{5, 0, 0, 0},
                                  {0, -3, 0, 0},
                                  {0, 0, 5, 0},
                                  {-200, 0, 0, 0},
                                  {INT32_MIN, INT32_MIN, 0, 0},
                                  {0, 0, INT32_MAX, 0}})
        EXPECT_TRUE(PixBlitClipped(destination, dx, dy, source, sx, sy, 5, 3));
    EXPECT_TRUE(PixBlitClipped(destination, 0, 0, source, 0, 0, INT32_MIN, 3));
    EXPECT_EQ(Rows(destination), before);
    PixBuffer empty(5, 3, Null);
    EXPECT_FALSE(PixBlit(destination, empty, 5, 3));
    PixImage unknown = source;
    // One past the last format, the first value that no table may be indexed with; it must be
    // refused as source and as destination.
    unknown.format = PixFormat(kPixFormatCount);
    EXPECT_FALSE(PixBlit(destination, unknown, 5, 3));
    EXPECT_FALSE(PixBlit(unknown, source, 5, 3));
    EXPECT_EQ(Rows(destination), before);
}

TEST(PixBlit, APaletteImageWithoutItsPaletteIsRefusedAndNothingWritten)
{
    uint8_t indices[16] = {0x1B, 0xC0};
    for (PixFormat from : {Pal1, Pal2, Pal4, Pal8})
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888, Y8, YUV420, UYVY}) {
            PixBuffer destination(4, 2, to);
            std::fill_n(destination.data, destination.BufferSize(), 0xA5);
            const std::vector<uint8_t> before = Rows(destination);
            const std::string pair = std::string(PixInfoOf(from).name) + " to " + PixInfoOf(to).name;
            const PixImage source{indices, nullptr, 4, 2, 8, from};
            EXPECT_FALSE(PixBlit(destination, source, 4, 2)) << pair;
            EXPECT_FALSE(PixBlitClipped(destination, 0, 0, source, 0, 0, 4, 2)) << pair;
            EXPECT_EQ(Rows(destination), before) << pair;
        }
}

TEST(PixBlit, ClipsANegativeDestinationOffsetIntoTheSourceColumns)
{
    PixBuffer source(60, 1, Y8);
    for (int x = 0; x < 60; ++x)
        source.data[x] = uint8_t(x);
    PixBuffer destination(100, 1, Y8);
    std::fill_n(destination.data, destination.BufferSize(), 0xA5);
    // Ten columns fall off the left, so the source starts at 5 + 10 = 15 and 40 columns remain.
    // The last one written holds 54, and column 40 keeps its filler.
    ASSERT_TRUE(PixBlitClipped(destination, -10, 0, source, 5, 0, 50, 1));
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(destination.data[x], x + 15);
    EXPECT_EQ(destination.data[40], 0xA5);
}

TEST(PixBlit, AClippedRectangleStartsAtTheFirstWholeBlocksOfBothImagesWithThePixelsThatBelongThere)
{
    PixBuffer source(60, 1, XRGB8888);
    for (int x = 0; x < 60; ++x)
        for (int c = 0; c < 3; ++c)
            source.data[4 * x + c] = uint8_t(20 + 3 * x + c);
    // Each pair of a "UYVY" row is a block: from column 3 the first whole one holds columns 4 and 5, which take
    // source columns 2 and 3, and the last one ends with the rectangle at column 10.
    PixBuffer destination(16, 1, UYVY);
    std::fill_n(destination.data, destination.BufferSize(), 0xA5);
    // The rectangle shrinks from columns 3 to 9 down to 4 to 9. Six columns of two bytes make the
    // 12 bytes expected from offset 8 on.
    ASSERT_TRUE(PixBlitClipped(destination, 3, 0, source, 1, 0, 7, 1));
    PixBuffer alone(6, 1, UYVY);
    ASSERT_TRUE(PixBlit(alone, PixSubImage(source, 2, 0), 6, 1));
    std::vector<uint8_t> expected(32, 0xA5);
    std::copy_n(alone.data, 12, expected.begin() + 8);
    EXPECT_THAT(std::vector<uint8_t>(destination.data, destination.data + 32), ElementsAreArray(expected));

    // A "UYVY" source's view starts at a whole pair too: from source column 3 the rectangle starts at column 4,
    // which lands on destination column 2.
    PixBuffer pairs(8, 1, UYVY);
    for (int i = 0; i < 16; ++i)
        pairs.data[i] = uint8_t(40 + 5 * i);
    PixBuffer grey(8, 1, Y8);
    std::fill_n(grey.data, grey.BufferSize(), 0xA5);
    // Luma of column x is at byte 2 * x + 1, so source columns 4, 5 and 6 are bytes 9, 11 and 13.
    // They land on columns 2 to 4, and column 1 keeps its filler.
    ASSERT_TRUE(PixBlitClipped(grey, 1, 0, pairs, 3, 0, 4, 1));
    EXPECT_THAT(std::vector<uint8_t>(grey.data, grey.data + 8),
                ElementsAre(0xA5, 0xA5, pairs.data[9], pairs.data[11], pairs.data[13], 0xA5, 0xA5, 0xA5));

    // A "v210" block is 24 pixels: a rectangle within the first one has no whole block to write.
    PixBuffer blocks(48, 1, V210);
    std::fill_n(blocks.data, blocks.BufferSize(), 0xA5);
    // Column 1 rounds up to 24, past the rectangle's end at 11. Nothing is left to convert, and
    // that still counts as success.
    ASSERT_TRUE(PixBlitClipped(blocks, 1, 0, source, 0, 0, 10, 1));
    EXPECT_TRUE(std::all_of(blocks.data, blocks.data + blocks.BufferSize(), [](uint8_t b) { return b == 0xA5; }));
}

TEST(PixBlit, PalettesAreConvertedToTheDestinationBeforeExpanding)
{
    uint32_t palette[256] = {0x000000, 0xFFFFFF, 0x00FF0000, 0x0000FF00};
    // The byte 0xC0 used at the end selects entry 1, 3, 12 or 192 depending on whether an index
    // has 1, 2, 4 or 8 bits; these two entries serve the wider ones.
    palette[12] = 0x404040;
    palette[0xC0] = 0x102030;
    // Indices 0, 1, 2, 3 and then 3 again from the second byte, so the row crosses a byte
    // boundary.
    uint8_t indices[] = {0b00011011, 0b11000000};
    const PixImage source{indices, palette, 5, 1, 2, Pal2};
    uint16_t out[5] = {};
    const PixImage destination{reinterpret_cast<uint8_t*>(out), nullptr, 5, 1, 10, RGB565};
    ASSERT_TRUE(PixBlit(destination, source, 5, 1));
    EXPECT_THAT(out, ElementsAre(0x0000, 0xFFFF, 0xF800, 0x07E0, 0x07E0));

    uint8_t bits[] = {0b10110001, 0b01000000};
    const PixImage ones{bits, palette, 10, 1, 2, Pal1};
    uint32_t wide[10] = {};
    ASSERT_TRUE(PixBlit({reinterpret_cast<uint8_t*>(wide), nullptr, 10, 1, 40, XRGB8888}, ones, 10, 1));
    const uint32_t a = 0, b = 0xFFFFFF;
    EXPECT_THAT(wide, ElementsAre(b, a, b, b, a, a, a, b, a, b));

    // A row of one pixel reads its byte alone, whatever the width of the indices.
    for (PixFormat format : {Pal1, Pal2, Pal4, Pal8}) {
        // A heap block of exactly one byte, so a memory checker can notice a read beyond it.
        const auto byte = std::make_unique<uint8_t>(0xC0);
        uint8_t grey = 0;
        ASSERT_TRUE(PixBlit({&grey, nullptr, 1, 1, 1, Y8}, {byte.get(), palette, 1, 1, 1, format}, 1, 1));
        EXPECT_EQ(grey, LumaOf(palette[0xC0 >> (8 - PaletteBits(format))], XRGB8888)) << PixInfoOf(format).name;
    }
}

TEST(PixBlit, KernelsGiveTheWorkedExamples)
{
    // Calls a kernel directly on a single row, which is why both pitches can be zero. The output
    // starts as 0xEE, so a byte the kernel fails to write differs from the expected value.
    const auto run = [](PixRectKernel kernel, std::vector<uint8_t> in, int w, size_t outBytes) {
        std::vector<uint8_t> out(outBytes, 0xEE);
        kernel(out.data(), 0, in.data(), 0, w, 1);
        return out;
    };
    // Five pixels cover the first pair, a pair with a predecessor and an odd last one. In the
    // second pair Cb is the average of 90 and (130 + 50) / 2 = 90, so it stays 90.
    const std::vector<uint8_t> xvyu = {10,  20, 30,  0,   50,  60, 70,  0,   90,  100,
                                       110, 0,  130, 140, 150, 0,  200, 210, 220, 0};
    EXPECT_THAT(run(PixXvyuToUyvy, xvyu, 5, 12), ElementsAre(20, 20, 40, 60, 90, 100, 110, 140, 200, 210, 220, 0));
    EXPECT_THAT(run(PixGreyToUyvy, {11, 22, 33}, 3, 8), ElementsAre(128, 11, 128, 22, 128, 33, 128, 33));
    EXPECT_THAT(run(PixGreyToYuyv, {11, 22, 33}, 3, 8), ElementsAre(11, 128, 22, 128, 33, 128, 128, 128));
    EXPECT_THAT(run(PixWiden555To888, {0x10, 0x42}, 1, 3), ElementsAre(132, 132, 132));
    // 0x8410 holds 16, 32 and 16. Six-bit green widens to 128 | 2 = 130, whereas the five-bit 16
    // becomes 132, so a mix-up of the two widenings would show.
    EXPECT_THAT(run(PixWiden565To888, {0x10, 0x84}, 1, 3), ElementsAre(132, 130, 132));
    EXPECT_THAT(run(PixWiden565To888, {0xFF, 0xFF}, 1, 3), ElementsAre(255, 255, 255));

    // The unused top bit is set on purpose for this check: it must vanish and not spill into the
    // result, leaving full red 0xF800.
    uint16_t pair[] = {0x8000 | 0x7C00, 0x001F};
    uint16_t wider[2] = {};
    pix::plain::Xrgb1555ToRgb565(reinterpret_cast<uint8_t*>(wider), 4, reinterpret_cast<uint8_t*>(pair), 4, 2, 1);
    EXPECT_THAT(wider, ElementsAre(0xF800, 0x001F));
    uint16_t white = 0x7FFF;
    uint32_t full = 0;
    pix::plain::Xrgb1555ToXrgb8888(reinterpret_cast<uint8_t*>(&full), 4, reinterpret_cast<uint8_t*>(&white), 2, 1, 1);
    EXPECT_EQ(full, 0x00FFFFFFu);
}

TEST(PixBlit, EachVectorRoutineEqualsItsPlainTwinOnRandomRows)
{
    struct Twin {
        // Both are called directly and not through a converter table, so the comparison does not
        // depend on which flags are set.
        PixRgbRectConverter plain, vector;
        int fromBytes, toBytes;
        PixCpuFlags needs;
    };
    const Twin twins[] = {
        {pix::plain::Rgb565ToXrgb1555, pix::vector::Rgb565ToXrgb1555, 2, 2, kPixSse2},
        {pix::plain::Xrgb8888ToXrgb1555, pix::vector::Xrgb8888ToXrgb1555, 4, 2, kPixSse2},
        {pix::plain::Xrgb1555ToRgb565, pix::vector::Xrgb1555ToRgb565, 2, 2, kPixSse2},
        {pix::plain::Xrgb8888ToRgb565, pix::vector::Xrgb8888ToRgb565, 4, 2, kPixSse2},
        {pix::plain::Xrgb1555ToXrgb8888, pix::vector::Xrgb1555ToXrgb8888, 2, 4, kPixSse2},
        {pix::plain::Rgb565ToXrgb8888, pix::vector::Rgb565ToXrgb8888, 2, 4, kPixSse2},
        {pix::plain::Rgb888ToXrgb8888, pix::vector::Rgb888ToXrgb8888, 3, 4, kPixSse2 | kPixSsse3},
        {pix::plain::Xrgb8888ToRgb888, pix::vector::Xrgb8888ToRgb888, 4, 3, kPixSse2 | kPixSsse3},
        {pix::plain::Rgb888ToOpaqueXrgb8888, pix::vector::Rgb888ToOpaqueXrgb8888, 3, 4, kPixSse2 | kPixSsse3},
    };
    std::mt19937 random(1);
    for (const Twin& twin : twins) {
        // All the needed bits must be there, since running a routine without them could raise an
        // illegal instruction. Such twins are skipped, not failed.
        if ((PixDetectCpuFlags() & twin.needs) != twin.needs)
            continue;
        for (int w : {1, 7, 8, 15, 16, 17, 31, 33, 100, 257}) {
            // Three rows without padding, so a write past the end of one row lands in the next or
            // beyond the buffer's last row.
            std::vector<uint8_t> in(size_t(w * twin.fromBytes * 3)), plain(size_t(w * twin.toBytes * 3)),
                vector(plain.size());
            for (uint8_t& byte : in)
                byte = uint8_t(random());
            // Both outputs start with the same random bytes. Bytes that neither routine writes
            // stay equal, while a stray write by one of them is likely to differ.
            for (size_t i = 0; i < plain.size(); ++i)
                plain[i] = vector[i] = uint8_t(random());
            twin.plain(plain.data(), w * twin.toBytes, in.data(), w * twin.fromBytes, w, 3);
            twin.vector(vector.data(), w * twin.toBytes, in.data(), w * twin.fromBytes, w, 3);
            EXPECT_EQ(plain, vector) << "width " << w;
        }
    }
}

// Only compares table entries and runs no converter, so flags may be asked for that the processor
// lacks.
TEST(PixBlit, ChoosesTheVectorTableOnlyWhereTheProcessorHasItsBits)
{
    const PixConverterTable& plain = PixGetConverterTable(0);
    const PixConverterTable& sse2 = PixGetConverterTable(kPixMmx | kPixSse2);
    const PixConverterTable& ssse3 = PixGetConverterTable(kPixMmx | kPixSse2 | kPixSsse3);
    EXPECT_NE(plain.At(RGB565, XRGB8888), sse2.At(RGB565, XRGB8888));
    // Three-byte sources need "kPixSsse3" to be widened, so this entry changes only in the third
    // table, while "RGB888" to "RGB565" stays with the plain routine throughout.
    EXPECT_EQ(plain.At(RGB888, XRGB8888), sse2.At(RGB888, XRGB8888));
    EXPECT_NE(sse2.At(RGB888, XRGB8888), ssse3.At(RGB888, XRGB8888));
    EXPECT_EQ(plain.At(RGB888, RGB565), ssse3.At(RGB888, RGB565));
    EXPECT_EQ(&PixGetConverterTable(kPixMmx), &plain);
    // The table has no entry for palette targets, not even from the same palette format; the
    // same-format copies tested above thus do not depend on one.
    for (size_t from = 0; from < kPixFormatCount; ++from)
        for (PixFormat to : {Null, Pal1, Pal2, Pal4, Pal8})
            EXPECT_EQ(ssse3.At(PixFormat(from), to), nullptr);
}

TEST(PixBuffer, ASizeWhosePlanesNoPitchHoldsIsOutOfMemory)
{
    EXPECT_THROW(PixBuffer(INT32_MAX, 1, V210), MyMemoryError);
    // 2^30 pixels of 4 bytes make a row of 2^32 bytes, more than a 32-bit pitch can express. The
    // constructor has to throw before any such row is used.
    EXPECT_THROW(PixBuffer(1 << 30, 1, XRGB8888), MyMemoryError);
    EXPECT_NO_THROW(PixBuffer(1, 1, V210));
}

TEST(PixBlit, ThreadsThatAskForATableFirstAllConvertWithIt)
{
    PixSetCpuFlags(PixDetectCpuFlags());
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    // Each thread writes only its own counter, and the counters are read after all threads are
    // joined, so no lock is needed.
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&wrong, t] {
            uint16_t in[33];
            uint32_t out[33];
            // The largest value is 32 * 1999 + 7 = 63975, which fits in 16 bits.
            for (int i = 0; i < 33; ++i)
                in[i] = uint16_t(i * 1999 + int(t));
            const PixImage source{reinterpret_cast<uint8_t*>(in), nullptr, 33, 1, 66, RGB565};
            const PixImage destination{reinterpret_cast<uint8_t*>(out), nullptr, 33, 1, 132, XRGB8888};
            for (int round = 0; round < 100; ++round) {
                wrong[t] += !PixBlit(destination, source, 33, 1);
                // The low three bits of widened red repeat the top three bits of the five-bit red.
                // A pixel 0x8000 has red 16, which widens to 132; its low bits are 4, and 0x8000
                // >> 13 is 4 as well.
                for (int i = 0; i < 33; ++i)
                    wrong[t] += (out[i] >> 16 & 7) != (in[i] >> 13);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_THAT(wrong, testing::Each(0));
}
