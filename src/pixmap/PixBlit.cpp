/*
 * Converts rectangles of pixels between formats through a table that holds one routine for each
 * pair of source and destination format. PixBlitClipped trims a rectangle to both images and to
 * whole blocks and passes it to PixBlit, which copies the planes of equal formats and looks up a
 * routine for different ones. A table is filled on first use for the processor's feature bits:
 * plain routines first, vector ones over them, and the generic pipeline in slots that are still
 * empty. A slot left empty after that means that the pair cannot be converted, and PixBlit returns
 * false.
 */
#include "pixmap/PixBlit.h"

#include "pixmap/PixError.h"
#include "pixmap/PixPackedRepack.h"
#include "pixmap/PixPlanarYuv.h"
#include "pixmap/PixPlanner.h"
#include "pixmap/PixRgbConvert.h"
#include "pixmap/PixRgbToYuv.h"
#include "pixmap/PixToPlanarYuv.h"
#include "pixmap/PixYuvToRgb.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>

namespace {

using enum PixFormat;

// Adapts a kernel on bare pointers and pitches to the table's signature. The kernel is a template
// argument, so each instance is a function of its own that a slot can hold.
template <PixRectKernel Kernel>
void Rect(const PixImage& destination, const PixImage& source, int w, int h)
{
    Kernel(destination.data, destination.pitch, source.data, source.pitch, w, h);
}

constexpr int PaletteBits(PixFormat format)
{
    switch (format) {
    case Pal1:
        return 1;
    case Pal2:
        return 2;
    case Pal4:
        return 4;
    default:
        return 8;
    }
}

// Chooses the expander by the width of an index and of a destination pixel: Pal4 to RGB565 asks
// for 4 bits and 2 bytes. RGB565 and XRGB1555 can share one, because the palette is converted to
// the destination's format beforehand.
template <PixFormat From, PixFormat To>
void Palette(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixConvertPaletteForBlit(destination, source, w, h,
                             PixExpandPalette(PaletteBits(From), PixInfoOf(To).bytesPerBlock));
}

template <PixFormat From>
void FillPalette(PixConverterTable& table)
{
    table.At(From, XRGB1555) = Palette<From, XRGB1555>;
    table.At(From, RGB565) = Palette<From, RGB565>;
    table.At(From, RGB888) = Palette<From, RGB888>;
    table.At(From, XRGB8888) = Palette<From, XRGB8888>;
    table.At(From, Y8) = Palette<From, Y8>;
}

template <PixFormat From>
void Grey(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixRgbToGreyOf(From).rect(destination.data, destination.pitch, source.data, source.pitch, w, h);
}

template <PixFormat From>
void Xvyu(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixRgbToXvyuOf(From).rect(destination.data, destination.pitch, source.data, source.pitch, w, h);
}

// The table's signature has no place for processor flags, so they are fixed in the template
// argument, and each set of flags yields its own entry.
template <PixCpuFlags Flags>
void PlanarToRgb(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixConvertPlanarYuvToRgb(destination, source, w, h, Flags);
}

// Finds the kernel at each call from the formats of the two images, so one instance serves the
// whole list of packed pairs.
template <PixCpuFlags Flags>
void PackedToRgb(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixPackedYuvToRgbOf(source.format, destination.format, Flags)(destination.data, destination.pitch, source.data,
                                                                  source.pitch, w, h);
}

template <PixFormat To>
void GreyToRgb(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixGreyToRgbOf(To)(destination.data, destination.pitch, source.data, source.pitch, w, h);
}

constexpr PixFormat kPlanarYuv[] = {YUV444, YUV422, YUV420, YUV411, YUV410, YUV422C, YUV420C};

void FillYuvToRgb(PixConverterTable& table, PixCpuFlags flags)
{
    // AVX2 is used only together with SSE2; without SSE2 the plain variant is taken.
    const bool vector = flags & kPixSse2;
    const PixConverter planar = vector && (flags & kPixAvx2) ? PlanarToRgb<kPixSse2 | kPixAvx2>
                                : vector                     ? PlanarToRgb<kPixSse2>
                                                             : PlanarToRgb<0>;
    // The targets include the packed UYVY and YUYV, which the same routine serves in spite of its
    // name.
    for (PixFormat from : kPlanarYuv)
        for (PixFormat to : {XRGB1555, RGB565, RGB888, XRGB8888, UYVY, YUYV})
            table.At(from, to) = planar;
    using Row = std::pair<PixFormat, PixFormat>;
    constexpr Row kPacked[] = {{UYVY, XRGB1555}, {UYVY, RGB565}, {UYVY, RGB888}, {UYVY, XRGB8888},
                               {YUYV, XRGB1555}, {YUYV, RGB565}, {YUYV, RGB888}, {YUYV, XRGB8888}};
    for (const auto& [from, to] : kPacked)
        table.At(from, to) = vector ? PackedToRgb<kPixSse2> : PackedToRgb<0>;
    table.At(Y8, XRGB1555) = GreyToRgb<XRGB1555>;
    table.At(Y8, RGB565) = GreyToRgb<RGB565>;
    table.At(Y8, RGB888) = GreyToRgb<RGB888>;
    table.At(Y8, XRGB8888) = GreyToRgb<XRGB8888>;
}

template <PixCpuFlags Flags>
void ToPlanar(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixConvertToPlanarYuv(destination, source, w, h, Flags);
}

void FillToPlanarYuv(PixConverterTable& table, PixCpuFlags flags)
{
    const PixConverter planar = (flags & kPixSse41) ? ToPlanar<kPixSse2 | kPixSse41>
                                : flags & kPixSse2  ? ToPlanar<kPixSse2>
                                                    : ToPlanar<0>;
    // One routine fills all 42 slots, six sources by seven targets; it learns the formats from the
    // images it is given.
    for (PixFormat from : {XRGB1555, RGB565, RGB888, XRGB8888, UYVY, YUYV})
        for (PixFormat to : kPlanarYuv)
            table.At(from, to) = planar;
}

template <PixCpuFlags Flags>
void PlanarToPlanar(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixConvertPlanarYuv(destination, source, w, h, Flags);
}

/// Sets `routine` for every pair of different formats in `formats`.
void PixSetConverters(PixConverterTable& table, std::span<const PixFormat> formats, PixConverter routine)
{
    // Slots with equal formats stay empty because PixBlit copies those itself.
    for (PixFormat from : formats)
        for (PixFormat to : formats)
            if (from != to)
                table.At(from, to) = routine;
}

// Y8 takes part as an equal, so these eight formats fill 56 slots.
constexpr PixFormat kPlanarAndGrey[] = {YUV444, YUV422, YUV420, YUV411, YUV410, Y8, YUV422C, YUV420C};

struct RgbPair {
    PixFormat from;
    PixFormat to;
    // Set whatever the processor offers; a matching row of kVectorRows replaces it later.
    PixConverter plain;
};

// Covers all twelve pairs of the four RGB formats, so a pair without a vector row still has a
// routine.
constexpr RgbPair kRgbPairs[] = {
    {RGB565, XRGB1555, Rect<pix::plain::Rgb565ToXrgb1555>},
    {RGB888, XRGB1555, Rect<pix::plain::Rgb888ToXrgb1555>},
    {XRGB8888, XRGB1555, Rect<pix::plain::Xrgb8888ToXrgb1555>},
    {XRGB1555, RGB565, Rect<pix::plain::Xrgb1555ToRgb565>},
    {RGB888, RGB565, Rect<pix::plain::Rgb888ToRgb565>},
    {XRGB8888, RGB565, Rect<pix::plain::Xrgb8888ToRgb565>},
    {XRGB1555, XRGB8888, Rect<pix::plain::Xrgb1555ToXrgb8888>},
    {RGB565, XRGB8888, Rect<pix::plain::Rgb565ToXrgb8888>},
    {RGB888, XRGB8888, Rect<pix::plain::Rgb888ToXrgb8888>},
    {XRGB8888, RGB888, Rect<pix::plain::Xrgb8888ToRgb888>},
    {XRGB1555, RGB888, Rect<PixWiden555To888>},
    {RGB565, RGB888, Rect<PixWiden565To888>},
};

/// Searched in order; the first row whose processor bits are all present wins.
struct VectorRow {
    PixFormat from;
    PixFormat to;
    // All of these bits have to be present, not just one of them.
    PixCpuFlags needs;
    PixConverter routine;
};

// Where a pair gets several rows, the more demanding one has to come first, or it would not be
// reached. Pairs that are absent, such as RGB888 to RGB565, keep their plain routine.
constexpr VectorRow kVectorRows[] = {
    {RGB565, XRGB1555, kPixSse2, Rect<pix::vector::Rgb565ToXrgb1555>},
    {XRGB8888, XRGB1555, kPixSse2, Rect<pix::vector::Xrgb8888ToXrgb1555>},
    {XRGB1555, RGB565, kPixSse2, Rect<pix::vector::Xrgb1555ToRgb565>},
    {XRGB8888, RGB565, kPixSse2, Rect<pix::vector::Xrgb8888ToRgb565>},
    {XRGB1555, XRGB8888, kPixSse2, Rect<pix::vector::Xrgb1555ToXrgb8888>},
    {RGB565, XRGB8888, kPixSse2, Rect<pix::vector::Rgb565ToXrgb8888>},
    {RGB888, XRGB8888, kPixSse2 | kPixSsse3, Rect<pix::vector::Rgb888ToXrgb8888>},
    {XRGB8888, RGB888, kPixSse2 | kPixSsse3, Rect<pix::vector::Xrgb8888ToRgb888>},
};

// A further bit that chooses routines has to be added here and in TableIndex, and the arrays in
// PixGetConverterTable have to double with it; otherwise two processors with different routines
// would share a table.
constexpr PixCpuFlags kTableBits = kPixSse2 | kPixSsse3 | kPixSse41 | kPixAvx2;

/// One table for each combination of the bits that choose routines.
constexpr size_t TableIndex(PixCpuFlags flags)
{
    // SSE2 with SSSE3 gives 1 + 2 = 3; all four bits give 15, the last index.
    return (flags & kPixSse2 ? 1 : 0) | (flags & kPixSsse3 ? 2 : 0) | (flags & kPixSse41 ? 4 : 0) |
           (flags & kPixAvx2 ? 8 : 0);
}

void CopyPlanes(const PixImage& destination, const PixImage& source, int w, int h)
{
    const PixFormatInfo& info = PixInfoOf(source.format);
    const auto copy = [](uint8_t* to, int toPitch, const uint8_t* from, int fromPitch, int64_t rowBytes, int64_t rows) {
        PixCopyRect(to, toPitch, from, fromPitch, size_t(rowBytes), size_t(rows));
    };
    // Chroma sizes are rounded up, so that an odd edge keeps its colour: width 5 with a shift of 1
    // has 3 samples per row.
    const int64_t chromaRowBytes = int64_t(PixFormatInfo::ShiftRoundingUp(w, info.chromaShiftX)) * info.chromaBytes;
    const int64_t chromaRows = PixFormatInfo::ShiftRoundingUp(h, info.chromaShiftY);
    // A format with one extra plane uses data2 alone, and one with none skips both copies.
    if (info.auxPlanes == 2)
        copy(destination.data3, destination.pitch3, source.data3, source.pitch3, chromaRowBytes, chromaRows);
    if (info.auxPlanes >= 1)
        copy(destination.data2, destination.pitch2, source.data2, source.pitch2, chromaRowBytes, chromaRows);
    // Copies whole blocks: in UYVY, with two pixels in four bytes, a width of 5 takes 3 blocks or
    // 12 bytes.
    copy(destination.data, destination.pitch, source.data, source.pitch,
         int64_t(info.BlocksFor(w)) * info.bytesPerBlock, PixFormatInfo::ShiftRoundingUp(h, info.blockHeightShift));
}

/// Sets the generic entry in every empty slot whose pair the planner can plan.
void FillGeneric(PixConverterTable& table)
{
    for (size_t from = 1; from < kPixFormatCount; ++from)
        for (size_t to = 1; to < kPixFormatCount; ++to) {
            PixConverter& slot = table.At(PixFormat(from), PixFormat(to));
            // Slots already filled keep their special routine, and a palette format is not offered
            // as a destination.
            if (from == to || slot || PixInfoOf(PixFormat(to)).paletteEntries)
                continue;
            // The trial images have a size and formats but no pixels. That is enough, because the
            // conversion is only planned here and not run.
            const PixImage destination{nullptr, nullptr, 2, 2, 0, PixFormat(to)};
            const PixImage source{nullptr, nullptr, 2, 2, 0, PixFormat(from)};
            try {
                if (PixCompileConversion(destination, source))
                    slot = PixConvertViaPipeline;
            } catch (const MyMemoryError&) {
                // Lack of memory says nothing about the pair, so it must not leave the slot empty
                // for good. Thrown out of std::call_once, it leaves the table's flag unset, and
                // the next caller fills the table again.
                throw;
            } catch (const MyError&) {
                // A stage that no routine serves: the pair has no converter.
            }
        }
}

} // namespace

// Plans the conversion anew at each call. The images are copied so that their sizes can be cut to
// the smallest of request, source and destination: 100 wanted, 64 in the source and 80 in the
// destination give 64. When the planner returns no blitter, nothing is written.
void PixConvertViaPipeline(const PixImage& destination, const PixImage& source, int w, int h)
{
    PixImage to = destination, from = source;
    to.w = from.w = std::min({w, source.w, destination.w});
    to.h = from.h = std::min({h, source.h, destination.h});
    try {
        const std::unique_ptr<PixBlitter> blitter = PixCompileConversion(to, from);
        if (blitter)
            blitter->Blit(to, from);
    } catch (const std::bad_alloc&) {
        // Callers then meet one kind of memory error, the one that FillGeneric also lets through.
        throw MyMemoryError();
    }
}

// The order matters. Plain routines come first, vector rows overwrite them, and FillGeneric runs
// last because it fills just the slots that are still empty; the table must therefore start out
// empty.
void PixFillConverterTable(PixConverterTable& table, PixCpuFlags flags)
{
    FillPalette<Pal1>(table);
    FillPalette<Pal2>(table);
    FillPalette<Pal4>(table);
    FillPalette<Pal8>(table);
    for (const RgbPair& pair : kRgbPairs)
        table.At(pair.from, pair.to) = pair.plain;
    table.At(XRGB1555, Y8) = Grey<XRGB1555>;
    table.At(RGB565, Y8) = Grey<RGB565>;
    table.At(RGB888, Y8) = Grey<RGB888>;
    table.At(XRGB8888, Y8) = Grey<XRGB8888>;
    table.At(XRGB1555, XVYU) = Xvyu<XRGB1555>;
    table.At(RGB565, XVYU) = Xvyu<RGB565>;
    table.At(RGB888, XVYU) = Xvyu<RGB888>;
    table.At(XRGB8888, XVYU) = Xvyu<XRGB8888>;
    table.At(XVYU, UYVY) = Rect<PixXvyuToUyvy>;
    table.At(XVYU, YUYV) = Rect<PixXvyuToYuyv>;
    table.At(Y8, UYVY) = Rect<PixGreyToUyvy>;
    table.At(Y8, YUYV) = Rect<PixGreyToYuyv>;
    table.At(UYVY, Y8) = Rect<PixUyvyToGrey>;
    table.At(YUYV, Y8) = Rect<PixYuyvToGrey>;
    // Swapping the bytes of each pair undoes itself, so one routine serves both directions.
    table.At(UYVY, YUYV) = Rect<PixSwapPackedYuv>;
    table.At(YUYV, UYVY) = Rect<PixSwapPackedYuv>;
    FillYuvToRgb(table, flags);
    FillToPlanarYuv(table, flags);
    PixSetConverters(table, kPlanarAndGrey, flags & kPixSse2 ? PlanarToPlanar<kPixSse2> : PlanarToPlanar<0>);

    // Records which pairs a vector row has already won. The slot cannot tell, since it holds the
    // plain routine from the start.
    bool chosen[kPixFormatCount * kPixFormatCount] = {};
    for (const VectorRow& row : kVectorRows) {
        bool& done = chosen[size_t(row.from) * kPixFormatCount + size_t(row.to)];
        if (!done && (flags & row.needs) == row.needs) {
            table.At(row.from, row.to) = row.routine;
            done = true;
        }
    }
    FillGeneric(table);
}

const PixConverterTable& PixGetConverterTable(PixCpuFlags flags)
{
    static PixConverterTable tables[16];
    static std::once_flag filled[16];
    const size_t index = TableIndex(flags & kTableBits);
    // Concurrent callers wait here until the table is complete; afterwards it is only read, so the
    // returned reference can be kept. Code that runs during the fill must not ask for the same
    // table, as it would wait for itself.
    std::call_once(filled[index], [&] { PixFillConverterTable(tables[index], flags & kTableBits); });
    return tables[index];
}

const PixConverterTable& PixGetConverterTable()
{
    return PixGetConverterTable(PixGetCpuFlags());
}

// Does no clipping between equal formats, so the rectangle has to lie within both images. False
// means an unknown format, a negative size, a pair without a routine or a missing palette. An
// empty rectangle passes through the same tests and then gives true without writing.
bool PixBlit(const PixImage& destination, const PixImage& source, int w, int h)
{
    const auto known = [](PixFormat format) { return format != Null && size_t(format) < kPixFormatCount; };
    if (!known(source.format) || !known(destination.format) || w < 0 || h < 0)
        return false;
    // For palette formats this copies the indices; the palette itself stays behind.
    if (source.format == destination.format) {
        if (w > 0 && h > 0)
            CopyPlanes(destination, source, w, h);
        return true;
    }
    const PixConverter converter = PixGetConverterTable().At(source.format, destination.format);
    // Indices expand only through the palette that comes with them.
    if (!converter || (PixInfoOf(source.format).paletteEntries && !source.palette))
        return false;
    if (w > 0 && h > 0)
        converter(destination, source, w, h);
    return true;
}

// Gives true when nothing of the rectangle is left, since drawing nothing is no failure.
bool PixBlitClipped(const PixImage& destination, int dx, int dy, const PixImage& source, int sx, int sy, int w, int h)
{
    // Sums in 64 bits, so that no offset far outside either image wraps around into it.
    int64_t x0 = dx, y0 = dy, x1 = sx, y1 = sy, width = w, height = h;
    // Cutting one image's edge moves the start in the other by as much: dx = -3, sx = 0 and w = 10
    // become x0 = 0, x1 = 3 and width 7. The starts only grow in these four steps, so a later one
    // does not make an earlier one negative again.
    if (x0 < 0) {
        x1 -= x0, width += x0, x0 = 0;
    }
    if (y0 < 0) {
        y1 -= y0, height += y0, y0 = 0;
    }
    if (x1 < 0) {
        x0 -= x1, width += x1, x1 = 0;
    }
    if (y1 < 0) {
        y0 -= y1, height += y1, y1 = 0;
    }
    // A view of a block-packed image starts at the next whole block, so the rectangle must end within the image
    // from there.
    const auto column = [](const PixImage& image, int64_t x) {
        // Rounds up to the start of a block: with blocks of 2, column 5 becomes 6.
        return int64_t(PixInfoOf(image.format).BlocksFor(int(x))) * PixInfoOf(image.format).blockWidth;
    };
    const auto row = [](const PixImage& image, int64_t y) {
        const int shift = PixInfoOf(image.format).blockHeightShift;
        // The same for rows: with a shift of 1, row 3 becomes 2 << 1 = 4.
        return int64_t(PixFormatInfo::ShiftRoundingUp(int(y), shift)) << shift;
    };
    // Comes before `column` and `row` are called, because they narrow to int; from here on each
    // start is below its image's size and fits.
    if (x0 >= destination.w || y0 >= destination.h || x1 >= source.w || y1 >= source.h)
        return true;
    // Views start at whole blocks, and the destination's blocks are written whole: the rectangle starts at the first
    // column inside it where both views start a block, so that each pixel lands where the rectangle puts it and no
    // block that starts left of the rectangle is written. Where no column suits both, it starts at the destination's
    // next block.
    const int destinationBlock = PixInfoOf(destination.format).blockWidth;
    const int sourceBlock = PixInfoOf(source.format).blockWidth;
    // With destination blocks of 2 and x0 = 3, the first skip is 1. With source blocks of 4 and x1
    // = 5, a skip of 1 gives 6, which starts no block, and a skip of 3 gives 8, which does, so 3
    // is taken. The search spans the product of both widths, after which the remainders repeat.
    int64_t skippedColumns = column(destination, x0) - x0;
    for (int64_t skip = skippedColumns; skip < skippedColumns + int64_t(destinationBlock) * sourceBlock;
         skip += destinationBlock)
        if ((x1 + skip) % sourceBlock == 0) {
            skippedColumns = skip;
            break;
        }
    // Rows are aligned to the destination's blocks alone; the height below still allows for the
    // source's own rounding.
    const int64_t skippedRows = row(destination, y0) - y0;
    x0 += skippedColumns, x1 += skippedColumns, width -= skippedColumns;
    y0 += skippedRows, y1 += skippedRows, height -= skippedRows;
    // Tested again because the skip may have moved a start past an edge.
    if (x0 >= destination.w || y0 >= destination.h || x1 >= source.w || y1 >= source.h)
        return true;
    // Room is measured from where the view really starts: a source 10 wide with blocks of 2 and x1
    // = 3 offers 10 - 4 = 6 columns, not 7.
    width = std::min({width, destination.w - column(destination, x0), source.w - column(source, x1)});
    height = std::min({height, destination.h - row(destination, y0), source.h - row(source, y1)});
    if (width <= 0 || height <= 0)
        return true;
    return PixBlit(PixSubImage(destination, int(x0), int(y0)), PixSubImage(source, int(x1), int(y1)), int(width),
                   int(height));
}

// Converts the palette once instead of each pixel: its XRGB8888 entries become destination pixels,
// and the expander then just looks up indices.
void PixConvertPaletteForBlit(const PixImage& destination, const PixImage& source, int w, int h,
                              PixPaletteExpander expander)
{
    // PixBlit has already refused such an image; a direct caller gets an untouched destination.
    if (!source.palette)
        return;
    // The entries already have the destination's format and serve as they are.
    if (destination.format == XRGB8888) {
        expander(destination.data, destination.pitch, source.data, source.pitch, w, h, source.palette);
        return;
    }
    const int entries = PixInfoOf(source.format).paletteEntries;
    // Holds 256 entries of 3 bytes, the widest case among the converted targets in FillPalette. A
    // target with larger pixels would need a larger buffer.
    alignas(16) uint8_t converted[768] = {};
    // Treats the palette as an image one row high, for which a pitch of 0 is enough. The source is
    // now XRGB8888, so the PixBlit below does not come back to this function.
    const PixImage from{reinterpret_cast<uint8_t*>(source.palette), nullptr, entries, 1, 0, XRGB8888};
    const PixImage to{converted, nullptr, entries, 1, 0, destination.format};
    PixBlit(to, from, entries, 1);
    expander(destination.data, destination.pitch, source.data, source.pitch, w, h, converted);
}
