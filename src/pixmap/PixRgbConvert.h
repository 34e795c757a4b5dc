#pragma once

// Rectangles of one packed RGB format rewritten in another. Narrower channels keep their high bits; wider ones repeat
// them in their new low bits. Pitches are negative for bottom-up images; width and height are at least 1, and only
// the width's pixels of each row are written.

#include <cstddef>
#include <cstdint>

using PixRgbRectConverter = void (*)(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source,
                                     ptrdiff_t sourcePitch, int width, int height);

namespace pix::plain {
void Rgb565ToXrgb1555(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb888ToXrgb1555(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToXrgb1555(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb1555ToRgb565(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb888ToRgb565(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToRgb565(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb1555ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb565ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
/// Within each group of four pixels the fourth byte holds the next pixel's blue, and 0 for the group's last; pixels
/// after the last whole group keep the fourth byte that they had.
void Rgb888ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToRgb888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
/// 32-bit pixels whose fourth byte is 255, for the pipeline's stages.
void Rgb888ToOpaqueXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
} // namespace pix::plain

/// The same results as the plain forms, bit for bit, several pixels at a time. The 16-bit rows need SSE2, the 24-bit
/// ones SSSE3.
namespace pix::vector {
void Rgb565ToXrgb1555(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToXrgb1555(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb1555ToRgb565(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToRgb565(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb1555ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb565ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb888ToXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Xrgb8888ToRgb888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void Rgb888ToOpaqueXrgb8888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
} // namespace pix::vector
