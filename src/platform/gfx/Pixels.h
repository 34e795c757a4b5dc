#pragma once

#include <QSize>

#include <array>
#include <cstdint>

namespace gfx {

/// YUV is video-range BT.601.
enum class PixelLayout {
    Bgrx, ///< The fourth byte means nothing.
    Bgra, ///< Colours are not multiplied by the alpha.
    Bgr,
    Planar420, ///< Y, U and V.
    Nv12,
    Yuy2,
    Nv24, ///< Y, then U and V pairs, both at the picture's size.
};

/// A picture in memory that someone else owns.
struct Pixels {
    PixelLayout layout = PixelLayout::Bgrx;
    QSize size;
    /// The top rows.
    std::array<const uint8_t*, 3> planes{};
    /// Negative when rows run bottom-up. Those of `Bgr` are multiples of 4.
    std::array<int, 3> pitches{};
};

/// Interleaves two rows of bytes, the way the chroma of `Nv12` and `Nv24` lies.
void PairBytes(uint8_t* pairs, const uint8_t* first, const uint8_t* second, int count);

} // namespace gfx
