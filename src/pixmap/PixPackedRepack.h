#pragma once

// Rectangles repacked without arithmetic beyond shifts and averages: 15- and 16-bit RGB widened to 24 bits, and the
// packed 4:2:2 layouts rearranged. Pitches are negative for bottom-up images; width and height are at least 1. A
// 4:2:2 row of an odd width ends with a whole pair.

#include <cstddef>
#include <cstdint>

using PixRectKernel = void (*)(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source,
                               ptrdiff_t sourcePitch, int width, int height);

void PixWiden555To888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void PixWiden565To888(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);

/// Chroma blended [1 2 1]/4 around each even pixel, rounding up, the left neighbour of pixel 0 being itself. An odd
/// width's last pixel is written alone, its fourth byte standing for the second luma.
void PixXvyuToUyvy(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void PixXvyuToYuyv(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
/// "UYVY" to "YUYV" and back: the bytes of each pair's word swapped two by two.
void PixSwapPackedYuv(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void PixUyvyToGrey(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void PixYuyvToGrey(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
/// Chroma 128. An odd width's half pair is "UYVY" 128 and the last luma again, "YUYV" 128 and 128.
void PixGreyToUyvy(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
void PixGreyToYuyv(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
