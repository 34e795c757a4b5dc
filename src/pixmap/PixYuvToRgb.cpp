/*
 * Turns planar, packed 4:2:2 and grey pictures into RGB, and planar ones into packed 4:2:2 as
 * well. Colour comes from shared tables: each sample is looked up as a luma or chroma term, the
 * terms are added, and the sum indexes a clamping table. For planar sources each output row blends
 * two chroma rows vertically, resamples the result horizontally, then goes to a row converter. The
 * `Of` functions hand out the routine for a format, or null when there is none.
 */
#include "pixmap/PixYuvToRgb.h"

#include "pixmap/PixChroma.h"
#include "pixmap/PixError.h"
#include "pixmap/PixImage.h"

#include <memory>

namespace {

using enum PixFormat;

// Fixed-point product with 16 fraction bits, rounded to nearest by adding a half before the shift.
// Luma 235 gives 219 x 76309 / 65536, just under 255, so 255; luma 0 gives -18.6, so -19.
int16_t Term(int sample, int zero, int factor)
{
    return int16_t(((sample - zero) * factor + 32768) >> 16);
}

/// Red, green and blue terms of one chroma pair.
struct ChromaTerms {
    int red, green, blue;
};

ChromaTerms TermsOf(const PixYuvTables& t, int cb, int cr)
{
    return {t.crToR[cr], t.crToG[cr] + t.cbToG[cb], t.cbToB[cb]};
}

// Averages the terms, not the samples, with halves rounded up. Two equal inputs come back
// unchanged, which the last pair of a row relies on.
ChromaTerms Halfway(ChromaTerms a, ChromaTerms b)
{
    return {(a.red + b.red + 1) >> 1, (a.green + b.green + 1) >> 1, (a.blue + b.blue + 1) >> 1};
}

/// Writes one pixel of luma term `luma` in the destination's layout.
template <PixFormat To>
void Put(uint8_t* at, const PixYuvTables& t, int luma, ChromaTerms c)
{
    // Sums may be negative or above 255; the offset turns them into valid indexes, and the tables
    // do the clamping.
    const int r = luma + c.red + kPixClampZero, g = luma + c.green + kPixClampZero, b = luma + c.blue + kPixClampZero;
    if constexpr (To == XRGB1555 || To == RGB565) {
        const uint16_t* grey = To == XRGB1555 ? t.grey555 : t.grey565;
        const uint16_t redMask = To == XRGB1555 ? 0x7C00 : 0xF800, greenMask = To == XRGB1555 ? 0x03E0 : 0x07E0;
        // A grey entry holds one level in all three fields, so each mask picks the field of its
        // colour. The masks do not overlap, so the additions cannot carry from one field to the
        // next.
        const uint16_t pixel = uint16_t((grey[r] & redMask) + (grey[g] & greenMask) + (grey[b] & 0x001F));
        // Stored low byte first whatever the machine's byte order, and without needing an aligned
        // address.
        at[0] = uint8_t(pixel);
        at[1] = uint8_t(pixel >> 8);
    } else {
        at[0] = t.clamp8[b];
        at[1] = t.clamp8[g];
        at[2] = t.clamp8[r];
        if constexpr (To == XRGB8888)
            at[3] = 0;
    }
}

template <PixFormat To>
constexpr int kBytes = To == RGB888     ? 3
                       : To == XRGB8888 ? 4
                                        : 2;

// Needs one Cb and one Cr for every pixel, so subsampled chroma must be widened before the call.
template <PixFormat To>
void TableRow(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    const PixYuvTables& t = PixGetYuvTables();
    for (int x = 0; x < width; ++x, destination += kBytes<To>)
        Put<To>(destination, t, t.lumaTerm[y[x]], TermsOf(t, cb[x], cr[x]));
}

/// Pairs taken unchanged; an odd width ends with a pair whose second luma repeats the first.
template <PixFormat To>
void PackedRow(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    constexpr int luma = To == UYVY ? 1 : 0, chroma = 1 - luma;
    // Takes one Cb and one Cr a pair, unlike `TableRow`. Whole pairs are written, so width 5 fills
    // 12 bytes.
    for (int k = 0; 2 * k < width; ++k, destination += 4) {
        destination[luma] = y[2 * k];
        destination[luma + 2] = 2 * k + 1 < width ? y[2 * k + 1] : y[2 * k];
        destination[chroma] = cb[k];
        destination[chroma + 2] = cr[k];
    }
}

// The first pixel of a pair takes the pair's own chroma, the second the average with the next
// pair's. Only later pairs are looked at, so a row can be resumed at any pair `first` with the
// same result. Both row pointers are those of the whole row.
template <PixFormat From, PixFormat To>
void PackedRowFrom(uint8_t* out, const uint8_t* source, int width, int first)
{
    constexpr int luma = From == UYVY ? 1 : 0, chroma = 1 - luma;
    const PixYuvTables& t = PixGetYuvTables();
    const int pairs = (width + 1) / 2;
    const uint8_t* in = source + 4 * first;
    out += 2 * first * kBytes<To>;
    // Read ahead of the loop, so pair `first` must exist: it has to be below (width + 1) / 2.
    ChromaTerms own = TermsOf(t, in[chroma], in[chroma + 2]);
    for (int k = first; k < pairs; ++k, in += 4) {
        Put<To>(out, t, t.lumaTerm[in[luma]], own);
        out += kBytes<To>;
        // An odd width ends on the first pixel of its last pair; going on would write a pixel past
        // the row.
        if (2 * k + 1 == width)
            break;
        // The last pair has no neighbour and is averaged with itself, which also avoids reading
        // past the source row.
        const ChromaTerms next = k + 1 < pairs ? TermsOf(t, in[4 + chroma], in[6 + chroma]) : own;
        Put<To>(out, t, t.lumaTerm[in[luma + 2]], Halfway(own, next));
        out += kBytes<To>;
        own = next;
    }
}

template <PixFormat From, PixFormat To>
void PackedToRgb(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
                 int width, int height)
{
    for (int row = 0; row < height; ++row, destination += destinationPitch, source += sourcePitch)
        PackedRowFrom<From, To>(destination, source, width, 0);
}

// Zero chroma terms leave red, green and blue equal. Luma is still stretched from video range: 16
// becomes 0 and 235 becomes 255.
template <PixFormat To>
void GreyToRgb(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
               int width, int height)
{
    const PixYuvTables& t = PixGetYuvTables();
    for (int row = 0; row < height; ++row, destination += destinationPitch, source += sourcePitch)
        for (int x = 0; x < width; ++x)
            Put<To>(destination + x * kBytes<To>, t, t.lumaTerm[source[x]], {0, 0, 0});
}

struct HorizontalStep {
    PixChromaRow filter = nullptr;
    int count = 0;  ///< Passed to the filter.
    int output = 0; ///< Samples it writes.
};

// Packed destinations need one chroma sample a pair, the others one a pixel, and the step brings
// the source's chroma to that count. At width 6, YUV444 into UYVY shrinks 6 samples to 3, while
// quarter-width chroma is doubled to 3. An empty step means that the chroma already fits.
HorizontalStep HorizontalFor(const PixFormatInfo& info, bool centred, bool packed, int width, PixCpuFlags flags)
{
    const PixChromaRow up2x = flags & kPixSse2 ? pix::vector::ChromaUp2x : PixChromaUp2x;
    const PixChromaRow up4x = flags & kPixSse2 ? pix::vector::ChromaUp4x : PixChromaUp4x;
    const int pairs = (width + 1) >> 1;
    switch (info.chromaShiftX) {
    case 0:
        return packed ? HorizontalStep{PixChromaDown2x, width, pairs} : HorizontalStep{};
    case 1:
        if (centred)
            return packed ? HorizontalStep{PixChromaCentreToCosite, pairs, pairs}
                          : HorizontalStep{PixChromaUp2xCentred, width, width};
        return packed ? HorizontalStep{} : HorizontalStep{up2x, width, width};
    default:
        return packed ? HorizontalStep{up2x, pairs, pairs} : HorizontalStep{up4x, width, width};
    }
}

struct VerticalStep {
    // Position between the current and the next chroma row, in eighths; `step` is added after each
    // output row, and reaching 8 moves on by one chroma row.
    int phase;
    int step;
    PixChromaVertRow filter;
};

// The start phases place chroma rows midway between the luma rows they cover. At half height the
// phases run 6, 2, 6, 2, and at quarter height 5, 7, 1, 3, 5. At full height the phase returns to
// 0 on every row, so the null filter is never called.
VerticalStep VerticalFor(int chromaShiftY, PixCpuFlags flags)
{
    switch (chromaShiftY) {
    case 0:
        return {8, 8, nullptr};
    case 1:
        return {6, 4,
                flags & kPixAvx2   ? pix::vector::ChromaVertUp2xAvx2
                : flags & kPixSse2 ? pix::vector::ChromaVertUp2x
                                   : PixChromaVertUp2x};
    default:
        return {5, 2, flags & kPixSse2 ? pix::vector::ChromaVertUp4x : PixChromaVertUp4x};
    }
}

size_t RoundTo16(int64_t bytes)
{
    return size_t((bytes + 15) & ~int64_t(15));
}

// RGB888 and the packed formats have no vector row here and use the plain one whatever the flags.
PixYuvRowConverter RowFor(PixFormat destination, PixCpuFlags flags)
{
    if (flags & kPixSse2) {
        switch (destination) {
        case XRGB1555:
            return pix::saturated::YuvRowXrgb1555;
        case RGB565:
            return pix::saturated::YuvRowRgb565;
        case XRGB8888:
            return flags & kPixAvx2 ? pix::saturated::YuvRowXrgb8888Avx2 : pix::saturated::YuvRowXrgb8888;
        default:
            break;
        }
    }
    return PixYuvRowOf(destination);
}

} // namespace

void PixInitYuvTables(PixYuvTables& t)
{
    for (int i = 0; i < 256; ++i) {
        t.lumaTerm[i] = Term(i, 16, 76309);
        t.crToR[i] = Term(i, 128, 104597);
        t.cbToB[i] = Term(i, 128, 132201);
        // Exchanging sample and zero makes the factor negative, since green falls as chroma rises:
        // Cr 255 gives -103.
        t.crToG[i] = Term(128, i, 53279);
        t.cbToG[i] = Term(128, i, 25674);
    }
    // Blue has the widest sums, from -19 - 258 = -277 to 278 + 256 = 534. That is 812 values, the
    // length of these tables, so a change to the factors in the loop above must keep the sums
    // inside them.
    for (int i = 0; i < 812; ++i) {
        const int v = i < kPixClampZero ? 0 : i - kPixClampZero > 255 ? 255 : i - kPixClampZero;
        t.clamp8[i] = uint8_t(v);
        const bool high = i - kPixClampZero > 255;
        // The multiplier repeats the five-bit level at bits 0, 5 and 10: 200 >> 3 = 25 gives
        // 0x6739. For 565 the level goes to bits 0 and 11, with a six-bit green between them: 200
        // gives 0xCE59.
        t.grey555[i] = high ? 0xFFFF : uint16_t((v >> 3) * 0x0421);
        t.grey565[i] = high ? 0xFFFF : uint16_t((v >> 3) * 0x0801 + ((v >> 2) << 5));
    }
}

// Filled on the first call. The language runs the initialiser of a local static once, even when
// several threads arrive together.
const PixYuvTables& PixGetYuvTables()
{
    static const PixYuvTables tables = [] {
        PixYuvTables filled;
        PixInitYuvTables(filled);
        return filled;
    }();
    return tables;
}

// The rows returned do not agree on their chroma: the RGB ones read a sample a pixel, the packed
// ones a sample a pair. `HorizontalFor` must be given the matching `packed`.
PixYuvRowConverter PixYuvRowOf(PixFormat destination)
{
    switch (destination) {
    case XRGB1555:
        return TableRow<XRGB1555>;
    case RGB565:
        return TableRow<RGB565>;
    case RGB888:
        return TableRow<RGB888>;
    case XRGB8888:
        return TableRow<XRGB8888>;
    case UYVY:
        return PackedRow<UYVY>;
    case YUYV:
        return PackedRow<YUYV>;
    default:
        return nullptr;
    }
}

// The destination must be a format for which `PixYuvRowOf` has a row, because the converter is
// called without a null test.
void PixConvertPlanarYuvToRgb(const PixImage& destination, const PixImage& source, int width, int height,
                              PixCpuFlags flags)
{
    const PixFormatInfo& info = PixInfoOf(source.format);
    const bool packed = destination.format == UYVY || destination.format == YUYV;
    const bool centred = source.format == YUV422C || source.format == YUV420C;
    PixYuvRowConverter convert = RowFor(destination.format, flags);
    HorizontalStep horizontal = HorizontalFor(info, centred, packed, width, flags);
    // The 2x up-sampling of co-sited chroma happens inside the AVX2 row, whose result is the same.
    if (convert == pix::saturated::YuvRowXrgb8888Avx2 && horizontal.filter == pix::vector::ChromaUp2x) {
        // This row reads the narrow chroma itself. The step has to be cleared before the scratch
        // sizes are worked out, so that no wide rows are reserved or filled.
        convert = pix::saturated::YuvRowXrgb8888Up2xAvx2;
        horizontal = {};
    }
    VerticalStep vertical = VerticalFor(info.chromaShiftY, flags);
    const int chromaWidth = PixFormatInfo::ShiftRoundingUp(width, info.chromaShiftX);

    // Cr's horizontal and vertical rows, then Cb's.
    const size_t h = horizontal.filter ? RoundTo16(horizontal.output) : 0;
    const size_t v = vertical.filter ? RoundTo16(chromaWidth) : 0;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[2 * (h + v) + 1]);
    if (!scratch)
        throw MyMemoryError();
    uint8_t* const crWide = scratch.get();
    uint8_t* const crBlend = crWide + h;
    uint8_t* const cbWide = crBlend + v;
    uint8_t* const cbBlend = cbWide + h;

    const uint8_t *cbCurrent = source.data2, *crCurrent = source.data3;
    // Both pointers start on chroma row 0, so the output rows before the first advance use it
    // unblended, as if it were repeated above the picture.
    const uint8_t *cbNext = cbCurrent, *crNext = crCurrent;
    int rowsLeft = PixFormatInfo::ShiftRoundingUp(height, info.chromaShiftY) - 1;
    uint8_t* out = destination.data;
    const uint8_t* luma = source.data;
    for (int row = 0; row < height; ++row) {
        if (vertical.phase >= 8) {
            vertical.phase &= 7;
            cbCurrent = cbNext;
            crCurrent = crNext;
            // On the last chroma row `next` stays put, and the following advance makes both
            // pointers equal. With height 4 at half height there are two chroma rows, and output
            // row 3 uses the second one alone.
            if (rowsLeft > 0) {
                cbNext += source.pitch2;
                crNext += source.pitch3;
                --rowsLeft;
            }
        }
        const uint8_t* cb = cbCurrent;
        const uint8_t* cr = crCurrent;
        // Blending a row with itself, as at the top and bottom, leaves it as it is.
        if (vertical.phase != 0 && cbCurrent != cbNext) {
            const uint8_t* crRows[] = {crCurrent, crNext};
            const uint8_t* cbRows[] = {cbCurrent, cbNext};
            // Eighths become 256ths: phase 2 passes 64, a quarter. Blending comes before the
            // horizontal step, so it handles only the narrow `chromaWidth` samples.
            vertical.filter(crBlend, crRows, chromaWidth, vertical.phase * 32);
            vertical.filter(cbBlend, cbRows, chromaWidth, vertical.phase * 32);
            cr = crBlend;
            cb = cbBlend;
        }
        if (horizontal.filter) {
            horizontal.filter(crWide, cr, horizontal.count);
            horizontal.filter(cbWide, cb, horizontal.count);
            cr = crWide;
            cb = cbWide;
        }
        convert(out, luma, cb, cr, width);
        out += destination.pitch;
        luma += source.pitch;
        vertical.phase += vertical.step;
    }
}

// The 16-bit destinations use the plain loops with any flags. A source other than UYVY or YUYV, or
// a destination that is not RGB, gives null.
PixYuvRect PixPackedYuvToRgbOf(PixFormat source, PixFormat destination, PixCpuFlags flags)
{
    const bool vector = flags & kPixSse2;
    const auto of = [&]<PixFormat From>() -> PixYuvRect {
        switch (destination) {
        case XRGB1555:
            return PackedToRgb<From, XRGB1555>;
        case RGB565:
            return PackedToRgb<From, RGB565>;
        case RGB888:
            return vector ? pix::vector::PackedYuvToRgb<From, RGB888> : PackedToRgb<From, RGB888>;
        case XRGB8888:
            return vector ? pix::vector::PackedYuvToRgb<From, XRGB8888> : PackedToRgb<From, XRGB8888>;
        default:
            return nullptr;
        }
    };
    if (source == UYVY)
        return of.template operator()<UYVY>();
    if (source == YUYV)
        return of.template operator()<YUYV>();
    return nullptr;
}

// Does one row from pair `first` to its end, so it can finish a row whose earlier pairs are
// already written. It has no failure result: a destination not named in the switch is written as
// XRGB8888, and a source other than UYVY is read as YUYV.
void PixPackedYuvRowFrom(PixFormat source, PixFormat destination, uint8_t* destinationRow, const uint8_t* sourceRow,
                         int width, int first)
{
    const auto of = [&]<PixFormat From>() {
        switch (destination) {
        case XRGB1555:
            return PackedRowFrom<From, XRGB1555>(destinationRow, sourceRow, width, first);
        case RGB565:
            return PackedRowFrom<From, RGB565>(destinationRow, sourceRow, width, first);
        case RGB888:
            return PackedRowFrom<From, RGB888>(destinationRow, sourceRow, width, first);
        default:
            return PackedRowFrom<From, XRGB8888>(destinationRow, sourceRow, width, first);
        }
    };
    if (source == UYVY)
        of.template operator()<UYVY>();
    else
        of.template operator()<YUYV>();
}

// Gives null for destinations that are not RGB, so the caller has to test the result before using
// it.
PixYuvRect PixGreyToRgbOf(PixFormat destination)
{
    switch (destination) {
    case XRGB1555:
        return GreyToRgb<XRGB1555>;
    case RGB565:
        return GreyToRgb<RGB565>;
    case RGB888:
        return GreyToRgb<RGB888>;
    case XRGB8888:
        return GreyToRgb<XRGB8888>;
    default:
        return nullptr;
    }
}
