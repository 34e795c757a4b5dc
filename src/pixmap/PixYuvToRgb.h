#pragma once

// BT.601 video-range luma and chroma into RGB pixels through fixed-point lookup tables: planar rows, whole planar
// images with their chroma up-sampled on the fly, and packed 4:2:2 and grey rectangles.

#include "pixmap/PixCpu.h"

#include <cstddef>
#include <cstdint>

enum class PixFormat;
struct PixImage;

/// The terms in units of one 8-bit step, rounded: R = Y' + crToR, G = Y' + crToG + cbToG, B = Y' + cbToB, with
/// Y' = lumaTerm. The clamp tables take any such sum, -277..534, at index sum + kPixClampZero.
struct PixYuvTables {
    int16_t lumaTerm[256];
    int16_t crToR[256];
    int16_t cbToB[256];
    int16_t crToG[256];
    int16_t cbToG[256];
    uint8_t clamp8[812];
    uint16_t grey555[812]; ///< A grey pixel whose every field carries the clamped value.
    uint16_t grey565[812];
};
static_assert(sizeof(PixYuvTables) == 6620);

inline constexpr int kPixClampZero = 277;

void PixInitYuvTables(PixYuvTables& tables);
/// Filled once, on the first call.
const PixYuvTables& PixGetYuvTables();

/// (destination row, Y row, Cb row, Cr row, width): one chroma sample a pixel for the RGB destinations, one a pair
/// for the packed ones; width at least 1.
using PixYuvRowConverter = void (*)(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                    int width);

/// The table row for "XRGB1555", "RGB565", "RGB888", "XRGB8888", "UYVY" or "YUYV"; null for any other format.
PixYuvRowConverter PixYuvRowOf(PixFormat destination);

/// Rows in signed 16-bit lanes with saturating sums: luma 149 Y - 2316 saturates above Y = 237, so bright colours
/// with negative chroma terms come out darker than through the tables. Each channel is the sum >> 7 within 0..255.
namespace pix::saturated {
/// Bytes B, G, R, G.
void YuvRowXrgb8888(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
/// The channels' top bits, bit 15 zero.
void YuvRowXrgb1555(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
void YuvRowRgb565(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
/// Sixteen pixels a step; needs AVX2.
void YuvRowXrgb8888Avx2(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
/// The same from chroma rows of half the width, co-sited: each odd pixel takes the rounded-up average of its two
/// neighbours' samples, as the 2x up-sampler gives them. Thirty-two pixels a step; needs AVX2.
void YuvRowXrgb8888Up2xAvx2(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
} // namespace pix::saturated

namespace pix::plain::saturated {
void YuvRowXrgb8888(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
void YuvRowXrgb1555(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
void YuvRowRgb565(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width);
} // namespace pix::plain::saturated

/// A planar YUV source ("YUV444" to "YUV410", "YUV422C", "YUV420C") into "XRGB1555", "RGB565", "RGB888",
/// "XRGB8888", "UYVY" or "YUYV". With SSE2 in `flags` the three 15-, 16- and 32-bit RGB destinations take the
/// saturated rows. Throws `MyMemoryError` before writing anything.
void PixConvertPlanarYuvToRgb(const PixImage& destination, const PixImage& source, int width, int height,
                              PixCpuFlags flags);

using PixYuvRect = void (*)(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source,
                            ptrdiff_t sourcePitch, int width, int height);

/// "UYVY" or "YUYV" into one of the four RGB formats: the second pixel of a pair takes the average of its pair's and
/// the next pair's chroma terms. With SSE2 in `flags` the 24- and 32-bit destinations take sixteen pixels a step, to
/// the same bytes. Null for any other pair.
PixYuvRect PixPackedYuvToRgbOf(PixFormat source, PixFormat destination, PixCpuFlags flags);
/// One row of such a pair, by the tables, from pixel pair `first` on.
void PixPackedYuvRowFrom(PixFormat source, PixFormat destination, uint8_t* destinationRow, const uint8_t* sourceRow,
                         int width, int first);

namespace pix::vector {
template <PixFormat From, PixFormat To>
void PackedYuvToRgb(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
                    int width, int height);
} // namespace pix::vector
/// "Y8" into one of the four RGB formats; null for any other.
PixYuvRect PixGreyToRgbOf(PixFormat destination);
