#pragma once

// RGB pixels into BT.601 video-range luma and chroma, in integer fixed point.

#include <cstddef>
#include <cstdint>

enum class PixFormat;

using PixGreyRow = void (*)(uint8_t* destination, const uint8_t* source, int width);
using PixGreyRect = void (*)(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source,
                             ptrdiff_t sourcePitch, int width, int height);

/// The luma rows of "Y8" from one of the four RGB formats: the row member and the rectangle member that runs it row
/// by row. Null for any other format.
struct PixRgbToGrey {
    PixGreyRow row;
    PixGreyRect rect;
};
PixRgbToGrey PixRgbToGreyOf(PixFormat source);

/// "XVYU" words (bytes Cb, Y, Cr, 0) from one of the four RGB formats, in the same two members. Null for any other.
struct PixRgbToXvyu {
    PixGreyRow row;
    PixGreyRect rect;
};
PixRgbToXvyu PixRgbToXvyuOf(PixFormat source);

/// (Y row, Cb row, Cr row, source row, width): one chroma sample a pixel from the RGB formats, one a pair from
/// "UYVY" and "YUYV", whose odd width ends with a half pair whose second luma is not read.
using PixRgbToYuvRow = void (*)(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width);
/// Null for a format that is neither RGB nor packed 4:2:2.
PixRgbToYuvRow PixRgbToYuvRowOf(PixFormat source);

namespace pix::vector {
/// The "XRGB8888" row with SSE4.1, sixteen pixels a step, to the same bytes.
void YuvOfXrgb8888(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width);
} // namespace pix::vector

/// Factors of one output of the SSE2 row, applied to a pixel's 8-bit channels and summed with the constant, then
/// shifted right by 15 and saturated to 0..255.
struct PixRgbToYuvFactors {
    int16_t blue;
    int16_t red;
    int16_t green;
    int32_t constant;
};
/// Y, Cr and Cb.
struct PixRgbToYuvTable {
    PixRgbToYuvFactors outputs[3];
};
/// BT.601 video range.
extern const PixRgbToYuvTable kPixRgbToYuv601;

/// "XRGB8888" pixels into Y, Cr and Cb rows, four a step, within one step of the plain rows.
void PixRgbToYuvRowSse2(uint8_t* y, uint8_t* cr, uint8_t* cb, const uint8_t* source, int width,
                        const PixRgbToYuvTable& table);
