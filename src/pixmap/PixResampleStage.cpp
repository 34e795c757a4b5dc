/*
 * Resamples rows or columns by walking 16.16 positions in the source. Init converts offset and
 * scale, picks a filter from the tables by row kind, filter kind, kernel widening and CPU flags,
 * checks that positions fit 32 bits, and lets PixSplitRegion divide the output by how far the
 * kernel hangs over the source's ends. ComputeRow copies an end element where the kernel lies
 * wholly beyond it and filters the rest. The horizontal stage pads the ends in scratch memory
 * allocated by Start, which must therefore run first; the vertical stage repeats row pointers
 * instead.
 */
#include "pixmap/PixResampleStage.h"

#include "pixmap/PixError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using enum PixLoops;

// Has to agree with ElementOf: the stage moves through rows by these sizes, while the filter is
// built for that element type.
int ElementBytesOf(int rowKind)
{
    switch (rowKind) {
    case kPixRowPixels:
    case kPixRowFloats:
        return 4;
    case kPixRowFloat4:
        return 16;
    default:
        return 1;
    }
}

PixElement ElementOf(int rowKind)
{
    switch (rowKind) {
    case kPixRowPixels:
        return PixElement::Pixel;
    case kPixRowFloats:
        return PixElement::Float;
    case kPixRowFloat4:
        return PixElement::FloatPixel;
    default:
        return PixElement::Byte;
    }
}

/// The kernel of a kind, built on the stack for a factory.
template <typename Build>
auto WithKernel(int kind, double kernelScale, float parameter, Build build)
{
    // The kernel is a temporary that ends with the return statement, so build must be done with it
    // by then. Kinds other than 1 and 2 fall through to Lanczos; the tables use 1 to 3.
    if (kind == 1)
        return build(PixLinearKernel(kernelScale));
    if (kind == 2)
        return build(PixCubicKernel(kernelScale, parameter));
    return build(PixLanczos3Kernel(kernelScale));
}

// The choices are template arguments, not captures, so each instance is a plain function whose
// address fits a constexpr table.
template <int Kind, int RowKind, PixLoops Loops>
std::unique_ptr<PixRowFilter> TableRow(double kernelScale, float parameter)
{
    return WithKernel(Kind, kernelScale, parameter,
                      [](const PixFilterKernel& kernel) { return PixNewTableRow(kernel, ElementOf(RowKind), Loops); });
}

template <int Kind, int RowKind, PixLoops Loops>
std::unique_ptr<PixColumnFilter> TableColumn(double kernelScale, float parameter)
{
    return WithKernel(Kind, kernelScale, parameter, [](const PixFilterKernel& kernel) {
        return PixNewTableColumn(kernel, ElementOf(RowKind), Loops);
    });
}

// The unnamed parameters keep the factory signature. Nearest sampling has no kernel to widen, so
// its table rows are open to any scale.
template <int RowKind>
std::unique_ptr<PixRowFilter> NearestRow(double, float)
{
    return PixNewNearestRow(ElementOf(RowKind));
}

// Takes no kernel scale and so cannot widen; the tables mark it for unwidened kernels.
template <int RowKind, bool Truncating>
std::unique_ptr<PixRowFilter> Linear2Row(double, float)
{
    return PixNewLinear2Row(ElementOf(RowKind), Truncating);
}

template <int RowKind, bool Truncating>
std::unique_ptr<PixColumnFilter> Linear2Column(double, float)
{
    return PixNewLinear2Column(ElementOf(RowKind), Truncating);
}

std::unique_ptr<PixRowFilter> Cubic4Row(double, float parameter)
{
    return PixNewCubic4Row(parameter);
}

std::unique_ptr<PixColumnFilter> Cubic4Column(double, float parameter)
{
    return PixNewCubic4Column(parameter);
}

template <PixLoops Loops>
std::unique_ptr<PixRowFilter> DoublingRow(double, float)
{
    return PixNewDoublingRow(Loops);
}

// A key and the factory it leads to. Select takes the first row that matches, so the order of a
// table is its priority and a narrower choice must stand before the general one.
template <typename Filter>
struct Selection {
    int rowKind;
    // The row matches only when the kernel scale is at least 1, that is, without widening for a
    // reduction.
    bool unwidenedOnly;
    int kind;
    // All these bits must be present; 0 matches any processor and serves as the fallback.
    PixCpuFlags cpu;
    std::unique_ptr<Filter> (*factory)(double kernelScale, float parameter);
};

constexpr int kBytes = kPixRowBytes;
constexpr int kPixels = kPixRowPixels;
constexpr int kFloats = kPixRowFloats;
constexpr int kFloat4 = kPixRowFloat4;

// The widest instruction set comes first for every key. The "MMX" rows run SSE2 loops.
constexpr Selection<PixColumnFilter> kVerticalTable[] = {
    {kBytes, false, 1, kPixSse41, TableColumn<1, kBytes, Sse41>},
    {kBytes, false, 1, kPixMmx, TableColumn<1, kBytes, Sse2>},
    {kPixels, true, 1, kPixMmx, Linear2Column<kPixels, true>},
    {kPixels, false, 1, kPixSse2, TableColumn<1, kPixels, Sse2>},
    {kPixels, false, 1, kPixMmx, TableColumn<1, kPixels, Sse2>},
    {kBytes, false, 2, kPixSse41, TableColumn<2, kBytes, Sse41>},
    {kBytes, false, 2, kPixMmx, TableColumn<2, kBytes, Sse2>},
    {kPixels, true, 2, kPixSse2, Cubic4Column},
    {kPixels, true, 2, kPixMmx, Cubic4Column},
    {kPixels, false, 2, kPixSse2, TableColumn<2, kPixels, Sse2>},
    {kPixels, false, 2, kPixMmx, TableColumn<2, kPixels, Sse2>},
    {kBytes, false, 3, kPixSse41, TableColumn<3, kBytes, Sse41>},
    {kBytes, false, 3, kPixMmx, TableColumn<3, kBytes, Sse2>},
    {kPixels, false, 3, kPixSse2, TableColumn<3, kPixels, Sse2>},
    {kPixels, false, 3, kPixMmx, TableColumn<3, kPixels, Sse2>},
    {kBytes, true, 1, 0, Linear2Column<kBytes, false>},
    {kPixels, true, 1, 0, Linear2Column<kPixels, false>},
    {kBytes, false, 1, 0, TableColumn<1, kBytes, Plain>},
    {kPixels, false, 1, 0, TableColumn<1, kPixels, Plain>},
    {kFloats, false, 1, 0, TableColumn<1, kFloats, Plain>},
    {kFloat4, false, 1, 0, TableColumn<1, kFloat4, Plain>},
    {kBytes, false, 2, 0, TableColumn<2, kBytes, Plain>},
    {kPixels, false, 2, 0, TableColumn<2, kPixels, Plain>},
    {kFloats, false, 2, 0, TableColumn<2, kFloats, Plain>},
    {kFloat4, false, 2, 0, TableColumn<2, kFloat4, Plain>},
    {kBytes, false, 3, 0, TableColumn<3, kBytes, Plain>},
    {kPixels, false, 3, 0, TableColumn<3, kPixels, Plain>},
    {kFloats, false, 3, 0, TableColumn<3, kFloats, Plain>},
    {kFloat4, false, 3, 0, TableColumn<3, kFloat4, Plain>},
};

// The 32-bit kernel tables of the SSE2 rows are those of the MMX rows.
constexpr Selection<PixRowFilter> kHorizontalTable[] = {
    {kPixels, false, 0, kPixMmx, NearestRow<kPixels>},
    {kPixels, false, 0, 0, NearestRow<kPixels>},
    {kBytes, false, 1, kPixSse41, TableRow<1, kBytes, Sse41>},
    {kBytes, false, 1, kPixMmx, TableRow<1, kBytes, Sse2>},
    {kPixels, true, 1, kPixMmx, Linear2Row<kPixels, true>},
    {kPixels, false, 1, kPixSse2, TableRow<1, kPixels, Sse2>},
    {kPixels, false, 1, kPixMmx, TableRow<1, kPixels, Sse2>},
    {kBytes, false, 2, kPixSse41, TableRow<2, kBytes, Sse41>},
    {kBytes, false, 2, kPixMmx, TableRow<2, kBytes, Sse2>},
    {kPixels, true, 2, kPixMmx, Cubic4Row},
    {kPixels, false, 2, kPixSse2, TableRow<2, kPixels, Sse2>},
    {kPixels, false, 2, kPixMmx, TableRow<2, kPixels, Sse2>},
    {kBytes, false, 3, kPixSse41, TableRow<3, kBytes, Sse41>},
    {kBytes, false, 3, kPixMmx, TableRow<3, kBytes, Sse2>},
    {kPixels, false, 3, kPixSse2, TableRow<3, kPixels, Sse2>},
    {kPixels, false, 3, kPixMmx, TableRow<3, kPixels, Sse2>},
    {kBytes, false, 0, 0, NearestRow<kBytes>},
    {kBytes, true, 1, 0, Linear2Row<kBytes, false>},
    {kPixels, true, 1, 0, Linear2Row<kPixels, false>},
    {kBytes, false, 1, 0, TableRow<1, kBytes, Plain>},
    {kPixels, false, 1, 0, TableRow<1, kPixels, Plain>},
    {kFloats, false, 1, 0, TableRow<1, kFloats, Plain>},
    {kFloat4, false, 1, 0, TableRow<1, kFloat4, Plain>},
    {kBytes, false, 2, 0, TableRow<2, kBytes, Plain>},
    {kPixels, false, 2, 0, TableRow<2, kPixels, Plain>},
    {kFloats, false, 2, 0, TableRow<2, kFloats, Plain>},
    {kFloat4, false, 2, 0, TableRow<2, kFloat4, Plain>},
    {kBytes, false, 3, 0, TableRow<3, kBytes, Plain>},
    {kPixels, false, 3, 0, TableRow<3, kPixels, Plain>},
    {kFloats, false, 3, 0, TableRow<3, kFloats, Plain>},
    {kFloat4, false, 3, 0, TableRow<3, kFloat4, Plain>},
};

// A filter made for one exact pair of offset and step, tried before the general tables.
struct SpecialSelection {
    int32_t offset16;
    int32_t step16;
    int rowKind;
    int kind;
    PixCpuFlags cpu;
    std::unique_ptr<PixRowFilter> (*factory)(double kernelScale, float parameter);
};

// Offset 0 with a step of 0x8000, half a source element per output, is an exact doubling of bytes
// with the linear kernel.
constexpr SpecialSelection kSpecialTable[] = {
    {0, 0x8000, kBytes, 1, kPixIntegerSse, DoublingRow<Sse2>},
    {0, 0x8000, kBytes, 1, 0, DoublingRow<Plain>},
};

// Null when no row matches. The column table has no row of kind 0, so nearest sampling down the
// columns arrives as null, and the vertical stage then copies rows.
template <typename Filter, size_t N>
std::unique_ptr<Filter> Select(const Selection<Filter> (&table)[N], int rowKind, double kernelScale,
                               const PixResampleRequest& request, PixCpuFlags flags)
{
    for (const Selection<Filter>& row : table)
        if (row.rowKind == rowKind && row.kind == request.kind && (!row.unwidenedOnly || kernelScale >= 1) &&
            (row.cpu & flags) == row.cpu)
            return row.factory(kernelScale, request.parameter);
    return nullptr;
}

/// Truncation toward zero, in 32 bits; a value beyond them stops at their end, and `PixPositionsFit` refuses it.
int32_t Fixed16(float value)
{
    return int32_t(std::clamp(std::trunc(double(value) * 65536.0), double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

PixRegion PixSplitRegion(int count, int32_t start, int32_t step, int sourceSize, int taps)
{
    // In 64 bits: a source near 32768 elements takes these sums past 32 bits.
    const int64_t b = start;
    // Positions are those of the kernel's first tap. Adding e - 1 before a division by e rounds
    // up, so each quotient below is the index of the first output at or past a limit.
    const int64_t e = step;
    const int64_t one = 65536;
    // Outputs before m have their last tap at element 0 or left of it, so the whole kernel sees
    // the first element.
    int64_t m = std::max<int64_t>((e - b - 1 - (taps - 2) * one) / e, 0);
    // From f on the first tap is at element 0 or later, and the kernel no longer hangs over the
    // start.
    int64_t f = (e - b - 1) / e;
    // From h on the last tap is past the source's last element.
    int64_t h = (e - b - 1 + (int64_t(sourceSize) - taps + 1) * one) / e;
    // From l on even the first tap is at the last element or beyond, so the result is that
    // element.
    int64_t l = (e - b - 1 + (int64_t(sourceSize) - 1) * one) / e;
    // Puts the limits in rising order from 0, so that no section gets a negative length when the
    // first position already lies inside the source.
    f = std::max(f, m);
    h = std::max(h, f);
    l = std::max(l, h);
    m = std::min<int64_t>(m, count);
    f = std::min<int64_t>(f, count);
    h = std::min<int64_t>(h, count);
    l = std::min<int64_t>(l, count);
    PixRegion region;
    // Four elements doubled to 8 outputs with 2 taps, start -32768 and step 32768, give m = f = 1
    // and h = l = 7: one output filled on the left, six in the middle, one filled on the right,
    // and no borders.
    region.count = count;
    region.step = step;
    region.leftFill = int(m);
    region.leftBorder = int(f - m);
    region.middle = int(h - f);
    region.rightBorder = int(l - h);
    region.rightFill = int(count - l);
    // The position of the first output after the left fill; in the example above -32768 + 32768 =
    // 0.
    region.start = int32_t(std::clamp<int64_t>(b + e * m, INT32_MIN, INT32_MAX));
    // With more taps than elements a kernel can hang over both ends at once, so the borders merge
    // into one section that is filtered from a copy padded on both sides.
    if (region.middle == 0 && taps > sourceSize) {
        region.narrow = region.leftBorder + region.rightBorder;
        region.leftBorder = 0;
        region.rightBorder = 0;
    }
    return region;
}

bool PixPositionsFit(int sourceSize, double offset, double scale, int taps)
{
    // The filters walk 16.16 positions in 32 bits from the first output's kernel up to a step past the source's far
    // end, kernel included.
    const double low = offset * 65536.0 - double(taps) * 65536.0;
    const double high = (std::max(double(sourceSize), offset) + double(taps)) * 65536.0 + 2 * scale * 65536.0;
    // 32768 elements are refused, as 32768 * 65536 is already 2^31. With 4 taps, offset 0 and
    // scale 1, 32760 elements reach 32766 * 65536 and pass. The finite tests stop infinite and NaN
    // offsets or scales.
    return std::isfinite(low) && std::isfinite(high) && low >= double(INT32_MIN) && high <= double(INT32_MAX);
}

double PixKernelScale(float scale, bool noPrefilter)
{
    if (noPrefilter)
        return 1;
    // scale counts source elements per output, so a reduction to half has scale 2 and gives 0.5,
    // which widens the kernel. Enlarging stays at 1 and keeps the unwidened filters available.
    return scale > 1 ? 1.0 / double(scale) : 1.0;
}

std::unique_ptr<PixRowFilter> PixSelectRowFilter(int rowKind, int32_t offset16, int32_t step16, double kernelScale,
                                                 const PixResampleRequest& request, PixCpuFlags flags)
{
    // The special rows are for the unwidened kernel and need an exact match of the 16.16 values;
    // anything else goes to the general table.
    if (kernelScale >= 1)
        for (const SpecialSelection& row : kSpecialTable)
            if (row.offset16 == offset16 && row.step16 == step16 && row.rowKind == rowKind &&
                row.kind == request.kind && (row.cpu & flags) == row.cpu)
                return row.factory(kernelScale, request.parameter);
    return Select(kHorizontalTable, rowKind, kernelScale, request, flags);
}

std::unique_ptr<PixColumnFilter> PixSelectColumnFilter(int rowKind, double kernelScale,
                                                       const PixResampleRequest& request, PixCpuFlags flags)
{
    return Select(kVerticalTable, rowKind, kernelScale, request, flags);
}

void PixResampleStage::Init(PixRowInput source, int outWidth, float offset, float scale,
                            const PixResampleRequest& request)
{
    AddSource(source.generator, source.plane);
    m_sourceWidth = source.Width();
    SetSize(m_sourceWidth, source.Height());
    SetFormat(source.Format());
    const int32_t offset16 = Fixed16(offset);
    const int32_t step16 = Fixed16(scale);
    const int rowKind = PixRowKind(source.Format());
    m_filter = PixSelectRowFilter(rowKind, offset16, step16, PixKernelScale(scale, request.noPrefilter), request,
                                  PixGetCpuFlags());
    // The step must be positive because PixSplitRegion divides by it; a scale below 1/65536
    // truncates to 0. Float rows of kind 0 have no table entry and end here too.
    if (!m_filter || step16 <= 0 || outWidth < 0)
        throw MyError("No horizontal filter of kind %d for rows of kind %d", request.kind, rowKind);
    m_wholeRow = m_filter->WholeRow();
    m_taps = m_filter->Taps();
    // Must pass before the split below, whose start is computed in 32 bits.
    if (!PixPositionsFit(m_sourceWidth, offset, scale, m_taps))
        throw MyError("Rows of %d elements are too wide for 16.16 positions", m_sourceWidth);
    // An output row needs just the source row of the same number.
    source.generator->RequestWindow(0, 0);
    // Moves the position from the kernel's centre to its first tap, half of taps - 1 elements
    // back. With 2 taps an offset of 0.5 gives 32768 - 32768 = 0, so the first tap is on element
    // 0.
    m_region = PixSplitRegion(outWidth, offset16 - (m_taps - 1) * 32768, step16, m_sourceWidth, m_taps);
    m_elementBytes = ElementBytesOf(rowKind);
    // Replaces the source's size set above with that of the output.
    SetSize(outWidth, source.Height());
}

void PixResampleStage::Start()
{
    PixRowStage::Start();
    // Three kernels' length is enough for each padded copy: a border takes 2 * taps - 1 elements,
    // and a narrow row, shorter than the kernel, takes two paddings of taps and fewer than taps
    // elements between them. The size is rounded up to 16 bytes.
    const size_t bytes = (size_t(3 * m_taps * m_elementBytes) + 15) & ~size_t(15);
    if (bytes != m_scratchBytes) {
        m_scratch.reset(static_cast<uint8_t*>(PixAlignedAlloc(bytes, 16)));
        if (!m_scratch)
            throw MyMemoryError();
        // Noted after the allocation succeeded; a later Start with the same size keeps the buffer.
        m_scratchBytes = bytes;
    }
    if (m_wholeRow)
        m_wholeRow->Prepare(m_region, m_sourceWidth);
}

void PixResampleStage::ComputeRow(uint8_t* destination, int y)
{
    const uint8_t* row = m_sources[0].Row(y);
    const int bytes = m_elementBytes;
    const int last = m_sourceWidth - 1;
    // Both helpers move the output pointer on by what they wrote, so the sections follow one
    // another without gaps.
    const auto fill = [&](uint8_t*& out, const uint8_t* element, int count) {
        for (int i = 0; i < count; ++i, out += bytes)
            std::memcpy(out, element, size_t(bytes));
    };
    const auto copy = [&](uint8_t*& out, int first, int count) {
        std::memcpy(out, row + ptrdiff_t(first) * bytes, size_t(count) * size_t(bytes));
        out += ptrdiff_t(count) * bytes;
    };
    uint8_t* out = destination;
    fill(out, row, m_region.leftFill);
    const int inside = m_region.leftBorder + m_region.middle + m_region.rightBorder + m_region.narrow;
    // A whole-row filter was given the region in Start and handles borders and middle itself; the
    // two fills stay with this method.
    if (m_wholeRow) {
        m_wholeRow->Run(out, row, inside);
        out += ptrdiff_t(inside) * bytes;
    } else if (m_region.narrow > 0) {
        // Source element i lies at scratch index i + taps - 1, because the first element is
        // repeated taps times. The start position is shifted by the same taps - 1 elements.
        uint8_t* scratch = m_scratch.get();
        uint8_t* at = scratch;
        fill(at, row, m_taps);
        if (last > 1)
            copy(at, 1, last - 1);
        fill(at, row + ptrdiff_t(last) * bytes, m_taps);
        m_filter->Filter(out, scratch, m_region.narrow, m_region.start + (m_taps - 1) * 65536, m_region.step);
        out += ptrdiff_t(m_region.narrow) * bytes;
    } else {
        // The first position of the section at hand, moved on by step times count after each one,
        // in 64 bits until it is handed to the filter.
        int64_t u = m_region.start;
        if (m_region.leftBorder > 0) {
            uint8_t* at = m_scratch.get();
            // Laid out like the narrow copy but cut short: taps copies of the first element, then
            // the next taps - 1.
            fill(at, row, m_taps);
            // A row narrower than the kernel ends in copies of its last element.
            const int more = std::min(m_taps - 1, last);
            copy(at, 1, more);
            fill(at, row + ptrdiff_t(last) * bytes, m_taps - 1 - more);
            m_filter->Filter(out, m_scratch.get(), m_region.leftBorder, int32_t(u + (m_taps - 1) * 65536),
                             m_region.step);
            out += ptrdiff_t(m_region.leftBorder) * bytes;
        }
        u += int64_t(m_region.step) * m_region.leftBorder;
        if (m_region.middle > 0) {
            // Here the whole kernel lies within the source, so the filter reads the row directly.
            m_filter->Filter(out, row, m_region.middle, int32_t(u), m_region.step);
            out += ptrdiff_t(m_region.middle) * bytes;
        }
        u += int64_t(m_region.step) * m_region.middle;
        if (m_region.rightBorder > 0) {
            // The first element that a kernel in this section can touch; the copy begins there, so
            // positions are lowered by k. For 10 elements and 4 taps k is 7, and the scratch holds
            // elements 7, 8 and 9, then four copies of 9.
            const int k = m_sourceWidth - m_taps + 1;
            uint8_t* at = m_scratch.get();
            const int from = std::max(k, 0);
            // Elements left of the row's start, where the row is narrower than the kernel, repeat its first one.
            for (int e = k; e < from; ++e, at += bytes)
                std::memcpy(at, row, size_t(bytes));
            copy(at, from, m_sourceWidth - from);
            fill(at, row + ptrdiff_t(last) * bytes, m_taps);
            m_filter->Filter(out, m_scratch.get(), m_region.rightBorder, int32_t(u - int64_t(k) * 65536),
                             m_region.step);
            out += ptrdiff_t(m_region.rightBorder) * bytes;
        }
    }
    fill(out, row + ptrdiff_t(last) * bytes, m_region.rightFill);
}

void PixVerticalResampleStage::Init(PixRowInput source, int outHeight, float offset, float scale,
                                    const PixResampleRequest& request)
{
    AddSource(source.generator, source.plane);
    m_sourceHeight = source.Height();
    SetFormat(source.Format());
    const int rowKind = PixRowKind(source.Format());
    const int32_t step16 = Fixed16(scale);
    // Tested before the split, which divides by the step.
    if (step16 <= 0 || outHeight < 0)
        throw MyError("No vertical step for a scale of %g", double(scale));
    m_filter = PixSelectColumnFilter(rowKind, PixKernelScale(scale, request.noPrefilter), request, PixGetCpuFlags());
    // No filter is not an error here, unlike in the horizontal stage: one tap makes the split and
    // ComputeRow work as nearest sampling.
    m_taps = m_filter ? m_filter->Taps() : 1;
    if (!PixPositionsFit(m_sourceHeight, offset, scale, m_taps))
        throw MyError("Columns of %d elements are too tall for 16.16 positions", m_sourceHeight);
    try {
        // Sized once here, so that ComputeRow can fill in the row pointers without allocating.
        m_rows.resize(size_t(m_taps));
    } catch (const std::bad_alloc&) {
        throw MyMemoryError();
    }
    // Half the kernel, rounded up, to either side: 4 taps ask for -2 to 2, and a single tap for -1
    // to 1.
    const int window = (m_taps + 1) / 2;
    source.generator->RequestWindow(-window, window);
    m_region = PixSplitRegion(outHeight, Fixed16(offset) - (m_taps - 1) * 32768, step16, m_sourceHeight, m_taps);
    m_rowBytes = size_t(ElementBytesOf(rowKind)) * size_t(source.Width());
    SetSize(source.Width(), outHeight);
}

void PixVerticalResampleStage::ComputeRow(uint8_t* destination, int y)
{
    // Output rows are counted from the end of the left fill, since the region's start belongs to
    // that row. The borders and the narrow case need no separate paths, as clamped row numbers do
    // the padding.
    const int t = y - m_region.leftFill;
    const int inside = m_region.leftBorder + m_region.middle + m_region.rightBorder + m_region.narrow;
    if (t < 0) {
        std::memcpy(destination, m_sources[0].Row(0), m_rowBytes);
        return;
    }
    if (t >= inside) {
        std::memcpy(destination, m_sources[0].Row(m_sourceHeight - 1), m_rowBytes);
        return;
    }
    const int64_t v = int64_t(t) * m_region.step + m_region.start;
    // The arithmetic shift floors negative positions: -98304, which is -1.5, gives row -2. With 4
    // taps the rows are then -2 to 1, clamped to 0, 0, 0 and 1.
    const int32_t first = int32_t(v >> 16);
    if (!m_filter) {
        std::memcpy(destination, m_sources[0].Row(std::clamp(first, 0, m_sourceHeight - 1)), m_rowBytes);
        return;
    }
    for (int k = 0; k < m_taps; ++k)
        m_rows[size_t(k)] = m_sources[0].Row(std::clamp(first + k, 0, m_sourceHeight - 1));
    m_filter->Filter(destination, m_rows.data(), GetWidth(0), int32_t(v));
}

std::unique_ptr<PixRowStage> PixCreateResampleStage(PixAxis axis, PixRowInput source, int size, float offset,
                                                    float scale, int kind, float parameter, bool noPrefilter)
{
    // size is the output's width or height along the axis. Init can throw; the stage is then freed
    // by its unique_ptr.
    const PixResampleRequest request{kind, parameter, noPrefilter};
    if (axis == PixAxis::Horizontal) {
        auto stage = std::make_unique<PixResampleStage>();
        stage->Init(source, size, offset, scale, request);
        return stage;
    }
    auto stage = std::make_unique<PixVerticalResampleStage>();
    stage->Init(source, size, offset, scale, request);
    return stage;
}
