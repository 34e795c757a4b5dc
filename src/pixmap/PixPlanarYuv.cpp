/*
 * Copies the luma of a planar picture and resamples its two chroma planes to another subsampling.
 * The difference between the two formats' chroma shifts picks a horizontal and a vertical row
 * filter, and either may be absent. Each output row first pulls the source rows it needs into a
 * ring of pointers, resampling them across on the way, and then blends the ring into the
 * destination. A "Y8" at either end skips the resampling.
 */
#include "pixmap/PixPlanarYuv.h"

#include "pixmap/PixChroma.h"
#include "pixmap/PixError.h"
#include "pixmap/PixImage.h"

#include <algorithm>
#include <memory>

namespace {

using enum PixFormat;

// A negative `dx` means the destination has the coarser chroma: going from shift 0 to shift 1
// gives -1, halving. Null means no horizontal filter.
PixChromaRow HorizontalFor(int dx, PixCpuFlags flags)
{
    switch (dx) {
    case -2:
        return PixChromaDown4x;
    case -1:
        return flags & kPixSse2 ? pix::vector::ChromaDown2x : PixChromaDown2x;
    case 1:
        return flags & kPixSse2 ? pix::vector::ChromaUp2x : PixChromaUp2x;
    case 2:
        return PixChromaUp4x;
    default:
        return nullptr;
    }
}

/// Positions in 8.8 fixed point, 256 for one source chroma row.
struct Vertical {
    PixChromaVertRow filter;
    int rows; ///< In the ring.
    int start;
    int step;
};

// `start` and `step` place the last row of the ring. For doubling, the centre of output row 0 lies
// a quarter row above that of source row 0, at -0.25; adding 1 for the lower row of the pair gives
// 0.75, or 192.
Vertical VerticalFor(int dy, PixCpuFlags flags)
{
    switch (dy) {
    case -2:
        return {PixChromaVertDown4x, 8, 5 * 256, 4 * 256};
    case -1:
        return {flags & kPixSse2 ? pix::vector::ChromaVertDown2x : PixChromaVertDown2x, 4, 2 * 256, 2 * 256};
    case 1:
        return {flags & kPixSse2 ? pix::vector::ChromaVertUp2x : PixChromaVertUp2x, 2, 192, 128};
    case 2:
        return {PixChromaVertUp4x, 2, 160, 64};
    default:
        return {nullptr, 1, 0, 256};
    }
}

int Modulo(int value, int divisor)
{
    return (value % divisor + divisor) % divisor;
}

} // namespace

void PixConvertPlanarChroma(uint8_t* destination, ptrdiff_t destinationPitch, PixFormat destinationFormat,
                            const uint8_t* source, ptrdiff_t sourcePitch, PixFormat sourceFormat, int width, int height,
                            PixCpuFlags flags)
{
    const PixFormatInfo& to = PixInfoOf(destinationFormat);
    const PixFormatInfo& from = PixInfoOf(sourceFormat);
    const PixChromaRow horizontal = HorizontalFor(from.chromaShiftX - to.chromaShiftX, flags);
    const Vertical vertical = VerticalFor(from.chromaShiftY - to.chromaShiftY, flags);
    const int chromaWidth = PixFormatInfo::ShiftRoundingUp(width, to.chromaShiftX);
    const int rows = PixFormatInfo::ShiftRoundingUp(height, to.chromaShiftY);
    const int sourceRows = PixFormatInfo::ShiftRoundingUp(height, from.chromaShiftY);
    // The finer of the two chroma widths: source samples when shrinking, output samples when
    // growing.
    const int count = PixFormatInfo::ShiftRoundingUp(width, std::min(from.chromaShiftX, to.chromaShiftX));

    const int ring = vertical.rows;
    const size_t scratchPitch = size_t((width + 15) & ~15);
    std::unique_ptr<uint8_t[]> scratch;
    if (horizontal && vertical.filter) {
        scratch.reset(new (std::nothrow) uint8_t[scratchPitch * size_t(ring)]);
        if (!scratch)
            throw MyMemoryError();
    }
    // The ring's rows twice over, so that any `ring` consecutive entries run top to bottom.
    const uint8_t* slots[16] = {};
    int position = vertical.start;
    // One full ring before the first window, so the first pass loads every slot. When halving,
    // `start` is row 2 and the ring has 4 rows, so c begins at -2 and rows -1 to 2 are loaded,
    // with -1 clamped to 0.
    int c = (vertical.start >> 8) - ring;
    for (int row = 0; row < rows; ++row, destination += destinationPitch, position += vertical.step) {
        while (c < position >> 8) {
            ++c;
            const int slot = Modulo(c - 1, ring);
            const uint8_t* taken = source + ptrdiff_t(std::clamp(c, 0, sourceRows - 1)) * sourcePitch;
            if (horizontal) {
                // Without a vertical filter each output row loads exactly one source row, so the
                // result can go straight to the destination.
                uint8_t* into = vertical.filter ? scratch.get() + size_t(slot) * scratchPitch : destination;
                horizontal(into, taken, count);
                taken = into;
            }
            slots[slot] = slots[slot + ring] = taken;
        }
        // Row c sits in slot c - 1 modulo the ring, so the slot at c modulo the ring holds the
        // oldest row, c - ring + 1, which the filter must see first.
        if (vertical.filter)
            vertical.filter(destination, slots + Modulo(c, ring), chromaWidth, position & 0xFF);
        else if (!horizontal)
            std::copy_n(slots[0], chromaWidth, destination);
    }
}

void PixConvertPlanarYuv(const PixImage& destination, const PixImage& source, int width, int height, PixCpuFlags flags)
{
    PixCopyRect(destination.data, destination.pitch, source.data, source.pitch, size_t(width), size_t(height));
    const PixFormatInfo& to = PixInfoOf(destination.format);
    if (destination.format == Y8)
        return;
    if (source.format == Y8) {
        const size_t chromaWidth = size_t(PixFormatInfo::ShiftRoundingUp(width, to.chromaShiftX));
        const size_t rows = size_t(PixFormatInfo::ShiftRoundingUp(height, to.chromaShiftY));
        PixFillRect8(destination.data2, destination.pitch2, 128, chromaWidth, rows);
        PixFillRect8(destination.data3, destination.pitch3, 128, chromaWidth, rows);
        return;
    }
    PixConvertPlanarChroma(destination.data2, destination.pitch2, destination.format, source.data2, source.pitch2,
                           source.format, width, height, flags);
    PixConvertPlanarChroma(destination.data3, destination.pitch3, destination.format, source.data3, source.pitch3,
                           source.format, width, height, flags);
}
