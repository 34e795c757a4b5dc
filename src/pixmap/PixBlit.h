#pragma once

// Copies and conversions of rectangles between images of any two formats.

#include "pixmap/PixCpu.h"
#include "pixmap/PixImage.h"
#include "pixmap/PixPalette.h"

#include <array>

/// Converts the w x h rectangle at the images' plane pointers; w and h are at least 1.
using PixConverter = void (*)(const PixImage& destination, const PixImage& source, int w, int h);

/// A converter for each pair of formats, or null where there is none.
struct PixConverterTable {
    std::array<PixConverter, kPixFormatCount * kPixFormatCount> slots{};

    PixConverter& At(PixFormat from, PixFormat to) { return slots[size_t(from) * kPixFormatCount + size_t(to)]; }
    PixConverter At(PixFormat from, PixFormat to) const { return slots[size_t(from) * kPixFormatCount + size_t(to)]; }
};

/// The table for the routines that `flags` allow. Each is filled once, on its first request, and never changes.
const PixConverterTable& PixGetConverterTable(PixCpuFlags flags);
/// The table for `PixGetCpuFlags()` at the call.
const PixConverterTable& PixGetConverterTable();
/// Sets every slot that has a converter, taking the vector routines that `flags` allow.
void PixFillConverterTable(PixConverterTable& table, PixCpuFlags flags);

/// False, with nothing written, where the pair has no converter, a palette source has no palette or either size is
/// negative; an empty rectangle is copied at once. Images of one format copy their planes but not the palette.
bool PixBlit(const PixImage& destination, const PixImage& source, int w, int h);
/// The source rectangle at (sx, sy) into the destination at (dx, dy), clipped to both images. What the clipping
/// leaves empty answers true.
bool PixBlitClipped(const PixImage& destination, int dx, int dy, const PixImage& source, int sx, int sy, int w, int h);

/// The generic entry: a pipeline planned for the w x h rectangle, run once on it.
void PixConvertViaPipeline(const PixImage& destination, const PixImage& source, int w, int h);

/// Expands through the source's palette converted to the destination's format; an "XRGB8888" destination takes the
/// palette as it is.
void PixConvertPaletteForBlit(const PixImage& destination, const PixImage& source, int w, int h,
                              PixPaletteExpander expander);
