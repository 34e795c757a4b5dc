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
};

/// A picture in memory that someone else owns.
struct Pixels {
    PixelLayout layout = PixelLayout::Bgrx;
    QSize size;
    /// The top rows.
    std::array<const uint8_t*, 3> planes{};
    /// Negative when rows run bottom-up. Those of `Bgr` are multiples of 4.
    std::array<int, 3> pitches{};
    /// When not empty, the luma plane of a YUV picture has been scaled to this size, at which it is to be drawn.
    QSize lumaSize;
};

} // namespace gfx
