/*
 * Converts a picture row by row, writing luma straight to its plane and resizing chroma to the
 * destination's layout. `HorizontalFor` and `VerticalFor` choose the filters, null where a
 * direction needs none. Without a vertical filter each chroma row goes directly to its plane;
 * otherwise rows pass through a ring that holds the filter's window. `RowSource` advances by
 * itself, so both paths must call it exactly once for each source row, from the top.
 */
#include "pixmap/PixToPlanarYuv.h"

#include "pixmap/PixChroma.h"
#include "pixmap/PixError.h"
#include "pixmap/PixImage.h"
#include "pixmap/PixRgbToYuv.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using enum PixFormat;

struct Horizontal {
    PixChromaRow filter = nullptr;
    int count = 0;
};

// Bridges the chroma that the converter yields, one sample a pixel for RGB but one a pair for
// packed sources, and the width the destination needs. `count` is the input length for the filters
// that shrink and the output length for `ChromaUp2x`: a packed row of width 5 has 3 samples, and
// YUV444 widens them to 5.
Horizontal HorizontalFor(PixFormat destination, bool packed, int width, PixCpuFlags flags)
{
    const int pairs = (width + 1) >> 1;
    switch (destination) {
    case YUV444:
        return packed ? Horizontal{flags & kPixSse2 ? pix::vector::ChromaUp2x : PixChromaUp2x, width} : Horizontal{};
    case YUV422:
    case YUV420:
        return packed ? Horizontal{}
                      : Horizontal{flags & kPixSse2 ? pix::vector::ChromaDown2x : PixChromaDown2x, width};
    case YUV411:
    case YUV410:
        return packed ? Horizontal{PixChromaDown2x, pairs} : Horizontal{PixChromaDown4x, width};
    default:
        return packed ? Horizontal{PixChromaCositeToCentre, pairs} : Horizontal{PixChromaDown2xCentred, width};
    }
}

struct Vertical {
    PixChromaVertRow filter;
    int rows; ///< In the ring.
    // Source row at the bottom of chroma row 0's window; each further chroma row moves it down by
    // `step`. At half height the windows are rows -1 to 2, then 1 to 4; at quarter height -2 to 5,
    // then 2 to 9.
    int firstEnd;
    int step;
};

Vertical VerticalFor(int chromaShiftY, PixCpuFlags flags)
{
    if (chromaShiftY == 0)
        return {nullptr, 0, 0, 0};
    if (chromaShiftY == 1)
        return {flags & kPixSse2 ? pix::vector::ChromaVertDown2x : PixChromaVertDown2x, 4, 2, 2};
    return {PixChromaVertDown4x, 8, 5, 4};
}

// `block` keeps ownership, so the returned pointer is good only while `block` holds this array.
uint8_t* Allocate(std::unique_ptr<uint8_t[]>& block, size_t bytes)
{
    block.reset(new (std::nothrow) uint8_t[bytes]);
    if (!block)
        throw MyMemoryError();
    return block.get();
}

/// Walks the source rows once, in order, each luma row straight into plane 0.
struct RowSource {
    PixRgbToYuvRow convert;
    Horizontal horizontal;
    const PixImage& source;
    const PixImage& destination;
    int width;
    uint8_t* fullCb;
    uint8_t* fullCr;
    int next = 0;

    void Into(uint8_t* cb, uint8_t* cr)
    {
        uint8_t* luma = destination.data + ptrdiff_t(next) * destination.pitch;
        const uint8_t* from = source.data + ptrdiff_t(next) * source.pitch;
        ++next;
        if (!horizontal.filter) {
            convert(luma, cb, cr, from, width);
            return;
        }
        convert(luma, fullCb, fullCr, from, width);
        horizontal.filter(cb, fullCb, horizontal.count);
        horizontal.filter(cr, fullCr, horizontal.count);
    }
};

} // namespace

void PixConvertToPlanarYuv(const PixImage& destination, const PixImage& source, int width, int height,
                           PixCpuFlags flags)
{
    const PixFormatInfo& info = PixInfoOf(destination.format);
    const bool packed = source.format == UYVY || source.format == YUYV;
    const Horizontal horizontal = HorizontalFor(destination.format, packed, width, flags);
    const Vertical vertical = VerticalFor(info.chromaShiftY, flags);
    const int cw = PixFormatInfo::ShiftRoundingUp(width, info.chromaShiftX);
    const size_t full = size_t((width + 15) & ~15);
    const PixRgbToYuvRow convert =
        source.format == XRGB8888 && flags & kPixSse41 ? pix::vector::YuvOfXrgb8888 : PixRgbToYuvRowOf(source.format);

    std::unique_ptr<uint8_t[]> block;
    if (!vertical.filter) {
        uint8_t* rows = horizontal.filter ? Allocate(block, 2 * full) : nullptr;
        RowSource rowSource{convert, horizontal, source, destination, width, rows, rows + full};
        for (int y = 0; y < height; ++y)
            rowSource.Into(destination.data2 + ptrdiff_t(y) * destination.pitch2,
                           destination.data3 + ptrdiff_t(y) * destination.pitch3);
        return;
    }

    const int ring = vertical.rows;
    uint8_t* const memory = Allocate(block, 2 * (size_t(ring + 1) * size_t(cw) + full));
    uint8_t* const cbRing = memory;
    uint8_t* const crRing = cbRing + size_t(ring) * size_t(cw);
    uint8_t* const fullCb = crRing + size_t(ring) * size_t(cw);
    uint8_t* const fullCr = fullCb + full;
    // Each ring's slots twice over, so that any `ring` consecutive entries run top to bottom.
    std::vector<const uint8_t*> cbSlots(size_t(2 * ring)), crSlots(size_t(2 * ring));
    // Adding `ring` keeps rows above the picture in range, since % keeps the sign: with a ring of
    // 4, c = -1 gives -2 % 4 = -2, then slot 2.
    const auto slotOf = [ring](int c) { return ((c - 1) % ring + ring) % ring; };
    const auto cbRow = [&](int slot) { return cbRing + size_t(slot) * size_t(cw); };
    const auto crRow = [&](int slot) { return crRing + size_t(slot) * size_t(cw); };

    RowSource rowSource{convert, horizontal, source, destination, width, fullCb, fullCr};
    const int first = vertical.firstEnd - ring + 1;
    const int chromaRows = PixFormatInfo::ShiftRoundingUp(height, info.chromaShiftY);
    int c = vertical.firstEnd - ring;
    int end = vertical.firstEnd;
    for (int j = 0; j < chromaRows; ++j, end += vertical.step) {
        while (c < end) {
            ++c;
            const int slot = slotOf(c);
            // Rows outside the picture repeat the nearest edge. The first pass takes source row 0
            // although `c` is negative, the passes up to c = 0 copy it, and those from `height` on
            // copy the last row.
            if (c == first || (c >= 1 && c <= height - 1)) {
                rowSource.Into(cbRow(slot), crRow(slot));
            } else {
                std::memcpy(cbRow(slot), cbRow(slotOf(c - 1)), size_t(cw));
                std::memcpy(crRow(slot), crRow(slotOf(c - 1)), size_t(cw));
            }
            for (int copy : {slot, slot + ring}) {
                cbSlots[size_t(copy)] = cbRow(slot);
                crSlots[size_t(copy)] = crRow(slot);
            }
        }
        // The oldest row of the window. With a ring of 4 and c = 6 this is slot 2, and entries 2
        // to 5 are rows 3, 4, 5 and 6, the last two found through the second copies of slots 0 and
        // 1.
        const size_t top = size_t(slotOf(c - ring + 1));
        vertical.filter(destination.data2 + ptrdiff_t(j) * destination.pitch2, &cbSlots[top], cw, 0);
        vertical.filter(destination.data3 + ptrdiff_t(j) * destination.pitch3, &crSlots[top], cw, 0);
    }
}
