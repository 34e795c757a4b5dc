#pragma once

// Video-range YUY2 to blue, green, red (and 255) bytes, with the chroma of every second pixel interpolated.
//
// The source's rows are taken from the last, which lies a pitch before `sourceEnd`, to the first, and are written
// without gaps: the result is a bottom-up picture. A row holds `rowBytes / 2` pixels, and nothing beyond it is read.

#include <cstddef>
#include <cstdint>

enum class PixColorMatrix { Bt601, Bt709 };

void PixYuy2ToRgb32Row(const uint8_t* source, uint8_t* destination, const uint8_t* sourceEnd, ptrdiff_t sourcePitch,
                       int rowBytes, PixColorMatrix matrix);
void PixYuy2ToRgb24Row(const uint8_t* source, uint8_t* destination, const uint8_t* sourceEnd, ptrdiff_t sourcePitch,
                       int rowBytes, PixColorMatrix matrix);
