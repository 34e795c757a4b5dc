#pragma once

#include "platform/graph/FormatBlocks.h"
#include "util/frames/Planes.h"

#include <QSize>

/// Borrowed RGB pixels: 32-bit ones with the bottom row first, unless a function says otherwise.
template <class Byte>
struct BasicFrame {
    Byte* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;

    /// Rows as a bitmap has them, padded to 4 bytes.
    static BasicFrame Packed(Byte* pixels, QSize size, int bitCount = 32)
    {
        return {pixels, size.width(), size.height(), int(DibPitch(size.width(), bitCount))};
    }

    QSize Size() const { return {width, height}; }
    /// Counted in the order of memory.
    Byte* Row(int y) const { return pixels + ptrdiff_t(y) * pitch; }
    BasicPlane<Byte> Rows() const { return {pixels, pitch}; }
    BasicPlane<Byte> RowsFromTop() const { return Rows().Flipped(height); }
    operator BasicFrame<const uint8_t>() const requires std::same_as<Byte, uint8_t>
    {
        return {pixels, width, height, pitch};
    }
};

using Frame = BasicFrame<uint8_t>;
using ConstFrame = BasicFrame<const uint8_t>;

inline constexpr int kFramePixelBytes = 4;

/// The header of an uncompressed, bottom-up bitmap.
constexpr BITMAPINFOHEADER RgbBitmapHeader(QSize size, int bitCount = 32)
{
    return {.biWidth = size.width(),
            .biHeight = size.height(),
            .biPlanes = 1,
            .biBitCount = uint16_t(bitCount),
            .biSizeImage = uint32_t(DibPitch(size.width(), bitCount) * size.height())};
}
