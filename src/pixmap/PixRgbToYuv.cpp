/*
 * Turns rows of RGB pixels into luma and chroma with 32-bit integer arithmetic, and splits packed
 * 4:2:2 rows into planes. Each RGB row first forms a weighted sum c of the three channels; luma is
 * that sum rounded, and both chroma values are derived from the same c, so the weights must stay
 * matched across the functions. The lookup functions at the end choose the row for a source
 * format, and Rect turns a row function into a rectangle function at compile time.
 */
#include "pixmap/PixRgbToYuv.h"

#include "pixmap/PixFormat.h"

namespace {

// Y = (c + 16.5 x 4096) >> 12, where c weighs the channels by 0.2568, 0.5042 and 0.0979 in units of 1/4096 of the
// full 8-bit scale; the 5- and 6-bit forms fold the widening of their channels into the weights.
constexpr uint32_t kLumaOffset = 67584;

// Black, c = 0, gives 16. White in 8-bit channels gives c = 255 x 3518 = 897090, and (897090 +
// 67584) >> 12 = 235, so no clamp is needed.
uint32_t Luma(uint32_t c)
{
    return (c + kLumaOffset) >> 12;
}

// Reads the low byte first, one byte at a time, so the source needs no 16-bit alignment.
uint32_t Word16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

// Bytes is the distance between pixels, 3 or 4; a fourth byte is never read.
template <int Bytes>
void GreyOf888(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += Bytes)
        destination[x] =
            uint8_t(Luma(1052 * uint32_t(source[2]) + 2065 * uint32_t(source[1]) + 401 * uint32_t(source[0])));
}

// The weights are larger because the channels are not widened: 31 x 8652 = 268212 stands beside
// 255 x 1052 = 268260 of the 8-bit form.
void GreyOf565(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2) {
        const uint32_t p = Word16(source);
        destination[x] = uint8_t(Luma(8652 * (p >> 11) + 8358 * (p >> 5 & 0x3F) + 3299 * (p & 0x1F)));
    }
}

// Green has five bits here, so its weight is about twice that of the 6-bit form: 31 x 16986 is
// close to 63 x 8358.
void GreyOf1555(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2) {
        const uint32_t p = Word16(source);
        destination[x] = uint8_t(Luma(8652 * (p >> 10 & 0x1F) + 16986 * (p >> 5 & 0x1F) + 3299 * (p & 0x1F)));
    }
}

/// Chroma from a colour's scaled blue or red and its luma sum c, rounded about 128.5; the products wrap in 32 bits.
uint32_t Chroma(uint32_t scaled, uint32_t c, uint32_t lumaWeight)
{
    // 0x80800000 is 128.5 x 2^24. The difference may be negative and wrap, and adding this offset
    // brings it back into range: full blue gives 240 and full yellow gives a Cb of 16.
    return (scaled - lumaWeight * c + 0x80800000u) >> 24;
}

void PutXvyu(uint8_t* to, uint32_t y, uint32_t cb, uint32_t cr)
{
    to[0] = uint8_t(cb);
    to[1] = uint8_t(y);
    to[2] = uint8_t(cr);
    to[3] = 0;
}

template <int Bytes>
void XvyuOf888(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += Bytes, destination += 4) {
        const uint32_t b = source[0], g = source[1], r = source[2];
        const uint32_t c = 1052 * r + 2065 * g + 401 * b;
        PutXvyu(destination, Luma(c), Chroma(8312025 * b, c, 2363), Chroma(10507932 * r, c, 2987));
    }
}

// Green6 selects the 565 layout, false the 1555 one, whose top bit has to be masked off red. The
// chroma factors are scaled for 5-bit blue and red in both.
template <bool Green6>
void XvyuOf16(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2, destination += 4) {
        const uint32_t p = Word16(source);
        const uint32_t b = p & 0x1F, r = Green6 ? p >> 11 : p >> 10 & 0x1F;
        const uint32_t c = 8652 * r + (Green6 ? 8358 * (p >> 5 & 0x3F) : 16986 * (p >> 5 & 0x1F)) + 3299 * b;
        PutXvyu(destination, Luma(c), Chroma(68373108 * b, c, 2363), Chroma(86436217 * r, c, 2987));
    }
}

template <int Bytes>
void YuvOf888(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += Bytes) {
        const uint32_t b = source[0], g = source[1], r = source[2];
        const uint32_t c = 1052 * r + 2065 * g + 401 * b;
        y[x] = uint8_t(Luma(c));
        cb[x] = uint8_t(Chroma(8312025 * b, c, 2363));
        cr[x] = uint8_t(Chroma(10507932 * r, c, 2987));
    }
}

template <bool Green6>
void YuvOf16(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2) {
        const uint32_t p = Word16(source);
        const uint32_t b = p & 0x1F, r = Green6 ? p >> 11 : p >> 10 & 0x1F;
        const uint32_t c = 8652 * r + (Green6 ? 8358 * (p >> 5 & 0x3F) : 16986 * (p >> 5 & 0x1F)) + 3299 * b;
        y[x] = uint8_t(Luma(c));
        cb[x] = uint8_t(Chroma(68373108 * b, c, 2363));
        cr[x] = uint8_t(Chroma(86436217 * r, c, 2987));
    }
}

template <int LumaByte>
void YuvOfPacked(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width)
{
    // Luma and chroma bytes alternate, so chroma starts at whichever of bytes 0 and 1 luma does
    // not use.
    constexpr int chroma = 1 - LumaByte;
    // Runs once a pair, rounding up: a width of 5 takes three groups and writes three samples of
    // each chroma.
    for (int k = 0; 2 * k < width; ++k, source += 4) {
        y[2 * k] = source[LumaByte];
        // Keeps an odd width from writing one byte past the luma row.
        if (2 * k + 1 < width)
            y[2 * k + 1] = source[LumaByte + 2];
        cb[k] = source[chroma];
        cr[k] = source[chroma + 2];
    }
}

// The row is a template argument, so the result has the plain rectangle signature. The pitches are
// signed and may step upwards through memory.
template <PixGreyRow Row>
void Rect(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch, int width,
          int height)
{
    for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
        Row(destination, source, width);
}

} // namespace

// The default case returns two null pointers, so a caller has to test a member before calling it.
PixRgbToGrey PixRgbToGreyOf(PixFormat source)
{
    switch (source) {
    case PixFormat::XRGB8888:
        return {GreyOf888<4>, Rect<GreyOf888<4>>};
    case PixFormat::RGB888:
        return {GreyOf888<3>, Rect<GreyOf888<3>>};
    case PixFormat::RGB565:
        return {GreyOf565, Rect<GreyOf565>};
    case PixFormat::XRGB1555:
        return {GreyOf1555, Rect<GreyOf1555>};
    default:
        return {};
    }
}

PixRgbToXvyu PixRgbToXvyuOf(PixFormat source)
{
    switch (source) {
    case PixFormat::XRGB8888:
        return {XvyuOf888<4>, Rect<XvyuOf888<4>>};
    case PixFormat::RGB888:
        return {XvyuOf888<3>, Rect<XvyuOf888<3>>};
    case PixFormat::RGB565:
        return {XvyuOf16<true>, Rect<XvyuOf16<true>>};
    case PixFormat::XRGB1555:
        return {XvyuOf16<false>, Rect<XvyuOf16<false>>};
    default:
        return {};
    }
}

// Only this lookup accepts the packed 4:2:2 formats; their luma sits at byte 1 in UYVY and byte 0
// in YUYV.
PixRgbToYuvRow PixRgbToYuvRowOf(PixFormat source)
{
    switch (source) {
    case PixFormat::XRGB8888:
        return YuvOf888<4>;
    case PixFormat::RGB888:
        return YuvOf888<3>;
    case PixFormat::RGB565:
        return YuvOf16<true>;
    case PixFormat::XRGB1555:
        return YuvOf16<false>;
    case PixFormat::UYVY:
        return YuvOfPacked<1>;
    case PixFormat::YUYV:
        return YuvOfPacked<0>;
    default:
        return nullptr;
    }
}
