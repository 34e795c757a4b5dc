/*
 * Converts rectangles of RGB pixels between layouts of 15, 16, 24 and 32 bits. Most functions hand
 * EachPixel a rule for a single pixel, which loads it, moves its channels and stores the result.
 * Narrowing drops the low bits of a channel; widening repeats its high bits below, so black stays
 * 0 and full intensity becomes 255. Words are loaded in the machine's byte order, and mixing them
 * with 24-bit pixels relies on the lowest byte coming first.
 */
#include "pixmap/PixRgbConvert.h"

#include <cstring>

namespace {

template <typename T>
T LoadAt(const uint8_t* from)
{
    // Copying the bytes allows any address, where reading through a cast pointer would need
    // alignment.
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <typename T>
void StoreAt(uint8_t* to, T value)
{
    std::memcpy(to, &value, sizeof value);
}

constexpr uint32_t Widen5(uint32_t c5)
{
    // A bare shift would end at 248. With the top bits repeated, 31 gives 248 | 7 = 255 and 16
    // gives 128 | 4 = 132.
    return c5 << 3 | c5 >> 2;
}

constexpr uint32_t Widen6(uint32_t c6)
{
    return c6 << 2 | c6 >> 4;
}

/// Runs a rule from one pixel of `From` bytes to one of `To` bytes over every pixel of the rectangle.
template <int From, int To, typename Rule>
void EachPixel(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
               int width, int height, Rule rule)
{
    // Pitches count bytes and are signed, so a negative one walks a bottom-up image. Padding after
    // the last pixel of a row is left alone.
    for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
        for (int x = 0; x < width; ++x)
            rule(destination + ptrdiff_t(x) * To, source + ptrdiff_t(x) * From);
}

uint32_t Load24(const uint8_t* from)
{
    return uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16;
}

uint16_t Pack1555(uint32_t xrgb)
{
    // Each shift lines up the top five bits of a channel with its field: 0xFF8040 gives 0x7C00 |
    // 0x0200 | 0x0008 = 0x7E08. The masks keep the spare top bit 0.
    return uint16_t((xrgb >> 9 & 0x7C00) | (xrgb >> 6 & 0x03E0) | (xrgb >> 3 & 0x001F));
}

uint16_t Pack565(uint32_t xrgb)
{
    return uint16_t((xrgb >> 8 & 0xF800) | (xrgb >> 5 & 0x07E0) | (xrgb >> 3 & 0x001F));
}

} // namespace

namespace pix::plain {

void Rgb565ToXrgb1555(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<2, 2>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) {
        const uint16_t p = LoadAt<uint16_t>(from);
        // Red and green move down together, and the mask removes the lowest green bit, which would
        // otherwise fall into blue.
        StoreAt<uint16_t>(to, uint16_t((p >> 1 & 0x7FE0) | (p & 0x1F)));
    });
}

void Rgb888ToXrgb1555(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<3, 2>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) { StoreAt(to, Pack1555(Load24(from))); });
}

void Xrgb8888ToXrgb1555(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<4, 2>(d, dp, s, sp, w, h,
                    [](uint8_t* to, const uint8_t* from) { StoreAt(to, Pack1555(LoadAt<uint32_t>(from))); });
}

void Xrgb1555ToRgb565(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<2, 2>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) {
        const uint16_t p = LoadAt<uint16_t>(from);
        // Green grows from five bits to six: the middle term copies its top bit (9) into the new
        // lowest one (5), so 31 becomes 63 and 16 becomes 33.
        StoreAt<uint16_t>(to, uint16_t((p << 1 & 0xFFC0) | (p >> 4 & 0x20) | (p & 0x1F)));
    });
}

void Rgb888ToRgb565(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<3, 2>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) { StoreAt(to, Pack565(Load24(from))); });
}

void Xrgb8888ToRgb565(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<4, 2>(d, dp, s, sp, w, h,
                    [](uint8_t* to, const uint8_t* from) { StoreAt(to, Pack565(LoadAt<uint32_t>(from))); });
}

void Xrgb1555ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<2, 4>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) {
        const uint32_t p = LoadAt<uint16_t>(from);
        // Masking red drops the spare bit 15, and the top byte of the result is 0.
        StoreAt(to, Widen5(p >> 10 & 0x1F) << 16 | Widen5(p >> 5 & 0x1F) << 8 | Widen5(p & 0x1F));
    });
}

void Rgb565ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<2, 4>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) {
        const uint32_t p = LoadAt<uint16_t>(from);
        StoreAt(to, Widen5(p >> 11) << 16 | Widen6(p >> 5 & 0x3F) << 8 | Widen5(p & 0x1F));
    });
}

void Rgb888ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    // Four pixels are 12 bytes, read as three words, so whole groups never read past the row.
    const int groups = w / 4;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int g = 0; g < groups; ++g) {
            const uint8_t* from = s + ptrdiff_t(g) * 12;
            const uint32_t a = LoadAt<uint32_t>(from);
            const uint32_t b = LoadAt<uint32_t>(from + 4);
            const uint32_t c = LoadAt<uint32_t>(from + 8);
            uint8_t* to = d + ptrdiff_t(g) * 16;
            // The top byte of the first three outputs holds the next pixel's blue and that of the
            // fourth is 0, so it carries no meaning.
            StoreAt(to, a);
            StoreAt(to + 4, a >> 24 | b << 8);
            StoreAt(to + 8, b >> 16 | c << 16);
            StoreAt(to + 12, c >> 8);
        }
        // The up to three pixels left over are copied singly, and their fourth byte keeps its old
        // value.
        for (int x = groups * 4; x < w; ++x)
            std::memcpy(d + ptrdiff_t(x) * 4, s + ptrdiff_t(x) * 3, 3);
    }
}

void Xrgb8888ToRgb888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    // Copying just three bytes keeps the last pixel from writing beyond its row.
    EachPixel<4, 3>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 3); });
}

void Rgb888ToOpaqueXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    EachPixel<3, 4>(d, dp, s, sp, w, h, [](uint8_t* to, const uint8_t* from) {
        std::memcpy(to, from, 3);
        to[3] = 255;
    });
}

} // namespace pix::plain
