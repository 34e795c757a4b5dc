#pragma once

// Palette indices expanded into pixels. Indices are packed most significant first: in "Pal1" the first pixel of a
// byte is bit 7, in "Pal4" the high nibble. The palette is already in the destination's format, its entries as many
// bytes as a destination pixel.

#include <cstddef>
#include <cstdint>

using PixPaletteExpander = void (*)(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source,
                                    ptrdiff_t sourcePitch, int width, int height, const void* palette);

/// The member for indices of 1, 2, 4 or 8 bits into pixels of 1 to 4 bytes; null for any other.
PixPaletteExpander PixExpandPalette(int indexBits, int pixelBytes);
