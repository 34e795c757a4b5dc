/*
 * Moves bytes between buffers that the caller owns and keeps no state. The audio functions walk
 * the gathered packets in order and compute where a piece belongs, or swap runs in place.
 * EnlargePicture lets Widen and Heighten run Stretch over the rows or columns of the three planes,
 * passing the picture between its two buffers.
 */
#include "filters/decoders/real/Regroup.h"

#include <utility>

namespace real {
namespace {

/// The first and second of each pair of runs that the SIPR encoder exchanged.
constexpr std::pair<uint8_t, uint8_t> kSiprSwaps[] = {
    {0, 63},  {1, 22},  {2, 44},  {3, 90},  {5, 81},  {7, 31},  {8, 86},  {9, 58},  {10, 36}, {12, 68},
    {13, 39}, {14, 73}, {15, 53}, {16, 69}, {17, 57}, {19, 88}, {20, 34}, {21, 71}, {24, 46}, {25, 94},
    {26, 54}, {28, 75}, {29, 50}, {32, 70}, {33, 92}, {35, 74}, {38, 85}, {40, 56}, {42, 87}, {43, 65},
    {45, 59}, {48, 79}, {49, 93}, {51, 89}, {55, 95}, {61, 76}, {67, 83}, {77, 80},
};

// An even unit is the low half of its byte, an odd one the high half: in 0xA3, unit 0 is 3 and
// unit 1 is 10.
uint8_t Nibble(ByteSpan bytes, size_t unit)
{
    return unit & 1 ? bytes[unit / 2] >> 4 : bytes[unit / 2] & 0x0F;
}

void SetNibble(MutableByteSpan bytes, size_t unit, uint8_t value)
{
    uint8_t& byte = bytes[unit / 2];
    byte = unit & 1 ? uint8_t((byte & 0x0F) | value << 4) : uint8_t((byte & 0xF0) | value);
}

/// One line of `count` samples `stride` apart becomes `outCount` samples, linearly between neighbours.
void Stretch(const uint8_t* source, int count, uint8_t* target, int outCount, int stride)
{
    if (count == outCount) {
        for (int i = 0; i < count; ++i)
            target[i * stride] = source[i * stride];
        return;
    }
    // Positions are 16.16 fixed point and the last sample is set apart: 10, 20 stretched to four
    // moves in steps of 32768 and gives 10, 15, 20, 20. Both counts must be at least 1.
    const uint32_t step = uint32_t((int64_t(count) << 16) / outCount);
    uint32_t position = 0;
    for (int i = 0; i < outCount - 1; ++i, position += step) {
        const uint32_t k = position >> 16;
        const uint32_t f = position & 0xFFFF;
        const uint32_t next = std::min<uint32_t>(k + 1, uint32_t(count - 1));
        // The weights add up to 65535, so with the rounding term 255 stays 255 and the sum fits 32
        // bits.
        target[i * stride] = uint8_t(((65535 - f) * source[k * stride] + f * source[next * stride] + 32767) >> 16);
    }
    target[(outCount - 1) * stride] = source[(count - 1) * stride];
}

struct PlaneShape {
    size_t offset;
    int width;
    int height;
};

/// The three planes of an I420 picture of that size, packed.
std::array<PlaneShape, 3> PlanesOf(int width, int height)
{
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t(width / 2) * (height / 2);
    return {{{0, width, height}, {luma, width / 2, height / 2}, {luma + chroma, width / 2, height / 2}}};
}

/// Rows of `from` width become rows of `to` width; the heights stay.
void Widen(ByteSpan source, MutableByteSpan target, int fromWidth, int toWidth, int height)
{
    const auto in = PlanesOf(fromWidth, height);
    const auto out = PlanesOf(toWidth, height);
    for (size_t p = 0; p < 3; ++p) {
        for (int y = 0; y < in[p].height; ++y)
            Stretch(&source[in[p].offset + size_t(y) * in[p].width], in[p].width,
                    &target[out[p].offset + size_t(y) * out[p].width], out[p].width, 1);
    }
}

void Heighten(ByteSpan source, MutableByteSpan target, int width, int fromHeight, int toHeight)
{
    const auto in = PlanesOf(width, fromHeight);
    const auto out = PlanesOf(width, toHeight);
    for (size_t p = 0; p < 3; ++p) {
        for (int x = 0; x < in[p].width; ++x)
            Stretch(&source[in[p].offset + size_t(x)], in[p].height, &target[out[p].offset + size_t(x)], out[p].height,
                    in[p].width);
    }
}

} // namespace

void Deinterleave(ByteSpan gathered, MutableByteSpan out, size_t w, size_t h, size_t s)
{
    size_t next = 0;
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w / s; ++x, next += s) {
            // Even rows fill the first half of each group of h pieces, odd rows the second: with h
            // = 4, rows 0, 1, 2, 3 of a column go to pieces 0, 2, 1, 3.
            const size_t target = s * (h * x + ((h + 1) / 2) * (y & 1) + (y >> 1));
            std::copy_n(gathered.begin() + ptrdiff_t(next), s, out.begin() + ptrdiff_t(target));
        }
    }
}

void DeinterleaveRows(ByteSpan gathered, MutableByteSpan out, size_t w, size_t h, size_t frame)
{
    size_t next = 0;
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < h / 2; ++x, next += frame) {
            // With w = 228, h = 12 and frames of 38 bytes, frame 2 of packet 1 is read at 304 and
            // goes to 2 * 456 + 38 = 950. A frame that would leave either buffer is skipped, yet
            // next still advances, so the following ones keep their places.
            const size_t target = x * 2 * w + y * frame;
            if (next + frame <= gathered.size() && target + frame <= out.size())
                std::copy_n(gathered.begin() + ptrdiff_t(next), frame, out.begin() + ptrdiff_t(target));
        }
    }
}

void UnscrambleSipr(MutableByteSpan block, size_t w, size_t h)
{
    // A run is a 96th of the block in 4-bit units: 1,440 bytes give 2,880 units and runs of 30, so
    // runs 0 and 63 exchange units 0 to 29 with 1890 to 1919. No run is in two pairs, so the order
    // of the pairs does not matter.
    const size_t run = h * w * 2 / 96;
    for (const auto& [first, second] : kSiprSwaps) {
        for (size_t i = 0; i < run; ++i) {
            const size_t a = run * first + i;
            const size_t b = run * second + i;
            const uint8_t kept = Nibble(block, a);
            SetNibble(block, a, Nibble(block, b));
            SetNibble(block, b, kept);
        }
    }
}

EnlargedInto EnlargePicture(MutableByteSpan picture, MutableByteSpan spare, int fromWidth, int fromHeight, int toWidth,
                            int toHeight)
{
    // Stretching in place would overwrite samples not yet read, so a pass crosses to the other
    // buffer: 160x120 on its way to 320x240 becomes 320x120 in spare, then 320x240 in picture.
    if (fromWidth < toWidth) {
        Widen(picture, spare, fromWidth, toWidth, fromHeight);
        if (fromHeight == toHeight)
            return EnlargedInto::Spare;
        Heighten(spare, picture, toWidth, fromHeight, toHeight);
        return EnlargedInto::Picture;
    }
    if (fromHeight < toHeight) {
        Heighten(picture, spare, fromWidth, fromHeight, toHeight);
        if (fromWidth == toWidth)
            return EnlargedInto::Spare;
        Widen(spare, picture, fromWidth, toWidth, toHeight);
        return EnlargedInto::Picture;
    }
    return EnlargedInto::Picture;
}

} // namespace real
