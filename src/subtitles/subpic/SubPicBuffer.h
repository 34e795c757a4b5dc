#pragma once

#include <QRect>

#include <cstdint>

/// Subpicture colours are premultiplied and the alpha byte holds transparency, so this pixel shows nothing.
inline constexpr uint32_t kTransparentSubPixel = 0xFF000000;

/// A borrowed buffer of 32-bit pixels, bytes blue, green, red, alpha.
struct SubPicBufferDesc {
    int width = 0;
    int height = 0;
    int pitch = 0;           ///< Bytes from row to row; 0 unless the buffer is locked.
    uint8_t* bits = nullptr; ///< Null unless the buffer is locked.
    QRect videoRect;         ///< Where the video picture lies within the buffer.

    QRect Bounds() const { return {0, 0, width, height}; }
    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(bits + ptrdiff_t(y) * pitch); }
};
