#include "pixmap/PixRgbToYuv.h"

#include "pixmap/PixFormat.h"

namespace {

// Y = (c + 16.5 x 4096) >> 12, where c weighs the channels by 0.2568, 0.5042 and 0.0979 in units of 1/4096 of the
// full 8-bit scale; the 5- and 6-bit forms fold the widening of their channels into the weights.
constexpr uint32_t kLumaOffset = 67584;

uint32_t Luma(uint32_t c)
{
    return (c + kLumaOffset) >> 12;
}

uint32_t Word16(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

template <int Bytes>
void GreyOf888(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += Bytes)
        destination[x] =
            uint8_t(Luma(1052 * uint32_t(source[2]) + 2065 * uint32_t(source[1]) + 401 * uint32_t(source[0])));
}

void GreyOf565(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2) {
        const uint32_t p = Word16(source);
        destination[x] = uint8_t(Luma(8652 * (p >> 11) + 8358 * (p >> 5 & 0x3F) + 3299 * (p & 0x1F)));
    }
}

void GreyOf1555(uint8_t* destination, const uint8_t* source, int width)
{
    for (int x = 0; x < width; ++x, source += 2) {
        const uint32_t p = Word16(source);
        destination[x] = uint8_t(Luma(8652 * (p >> 10 & 0x1F) + 16986 * (p >> 5 & 0x1F) + 3299 * (p & 0x1F)));
    }
}

template <PixGreyRow Row>
void Rect(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch, int width,
          int height)
{
    for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
        Row(destination, source, width);
}

} // namespace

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
