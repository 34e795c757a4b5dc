/*
 * Expands palette indices into pixels by copying whole palette entries, with one Expand instance
 * for each pairing of index width and pixel size. PixExpandPalette picks the instance, so the
 * sizes are compile-time constants inside the loops.
 */
#include "pixmap/PixPalette.h"

#include <cstring>

namespace {

/// Rows of sub-byte indices are walked from their last pixel, stepping to the previous byte every 8 / Bits pixels.
template <int Bits, int PixelBytes>
void Expand(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch, int width,
            int height, const void* palette)
{
    const auto* entries = static_cast<const uint8_t*>(palette);
    constexpr int kPerByte = 8 / Bits;
    constexpr unsigned kMask = (1u << Bits) - 1;
    for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch) {
        if constexpr (Bits == 8) {
            for (int x = 0; x < width; ++x)
                std::memcpy(destination + ptrdiff_t(x) * PixelBytes, entries + source[x] * PixelBytes, PixelBytes);
        } else {
            const uint8_t* from = source + (width - 1) / kPerByte;
            // Shifts the last pixel's index down to the low bits, dropping unused trailing bits.
            // With 4-bit indices and width 3 the last byte is source[1] and the shift is 4, which
            // selects its high nibble.
            unsigned bits = unsigned(*from) >> (8 - Bits * ((width - 1) % kPerByte + 1));
            for (int x = width - 1; x >= 0; --x) {
                std::memcpy(destination + ptrdiff_t(x) * PixelBytes, entries + (bits & kMask) * PixelBytes, PixelBytes);
                // The first pixel of a byte has just been written, so the next one is in the byte
                // before. The x > 0 test keeps the walk from reading ahead of the row.
                if (x % kPerByte == 0 && x > 0)
                    bits = *--from;
                else
                    bits >>= Bits;
            }
        }
    }
}

template <int Bits>
constexpr PixPaletteExpander kMembers[] = {Expand<Bits, 1>, Expand<Bits, 2>, Expand<Bits, 3>, Expand<Bits, 4>};

} // namespace

PixPaletteExpander PixExpandPalette(int indexBits, int pixelBytes)
{
    // Checked before the switch because pixelBytes - 1 indexes the four-entry tables directly.
    if (pixelBytes < 1 || pixelBytes > 4)
        return nullptr;
    switch (indexBits) {
    case 1:
        return kMembers<1>[pixelBytes - 1];
    case 2:
        return kMembers<2>[pixelBytes - 1];
    case 4:
        return kMembers<4>[pixelBytes - 1];
    case 8:
        return kMembers<8>[pixelBytes - 1];
    default:
        return nullptr;
    }
}
