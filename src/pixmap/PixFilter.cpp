/*
 * Resamples rows along x and blends neighbouring rows along y, by nearest, two-tap or kernel-table
 * rules. The factories at the end choose a class by element kind and permitted loops; table
 * classes compute their weights in the constructor and do not need the kernel afterwards. Row
 * filters generally step a fixed-point position, which PixFirstTap turns into the first element to
 * read and PixPhaseOf into one of 256 sets of weights. Column filters use one phase for a whole
 * row. Byte rows with vector loops differ: Prepare lays out weights for each output of a region,
 * then Run applies them.
 */
#include "pixmap/PixFilter.h"

#include "pixmap/PixCpu.h"
#include "pixmap/PixError.h"
#include "pixmap/PixFilterLoops.h"
#include "pixmap/PixMemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The table builders are not told this count, so the allocations sized by it must agree with what
// they write and with the range of PixPhaseOf.
constexpr int kPhases = 256;

int BytesOf(PixElement element)
{
    switch (element) {
    case PixElement::Byte:
        return 1;
    case PixElement::Pixel:
    case PixElement::Float:
        return 4;
    case PixElement::FloatPixel:
        return 16;
    }
    return 1;
}

// Going through memcpy lets a pixel start at any address, aligned or not.
uint32_t LoadPixel(const uint8_t* from)
{
    uint32_t pixel;
    std::memcpy(&pixel, from, 4);
    return pixel;
}

void StorePixel(uint8_t* to, uint32_t pixel)
{
    std::memcpy(to, &pixel, 4);
}

/// a + (((b - a) f + 128) >> 8) on bytes 0-2, the fourth byte 0.
uint32_t LerpPixel(uint32_t a, uint32_t b, int f)
{
    // Red and blue share one multiplication, 16 bits apart. With f from 0 to 256 a lane reaches at
    // most 255 * 256 + 128 = 65408, below 65536, so nothing carries into its neighbour. In one
    // lane, 10 and 20 at f = 128 give 3968, and 3968 >> 8 = 15.
    const uint32_t redBlue = ((a & 0xFF00FF) * uint32_t(256 - f) + (b & 0xFF00FF) * uint32_t(f) + 0x800080) >> 8;
    const uint32_t green = ((a & 0xFF00) * uint32_t(256 - f) + (b & 0xFF00) * uint32_t(f) + 0x8000) >> 8;
    return (redBlue & 0xFF00FF) | (green & 0xFF00);
}

// Rounds as LerpPixel does. Where b is below a, this relies on the shift rounding downwards: from
// 20 to 10 at f = 64, (-640 + 128) >> 8 is -2, which gives 18 for the exact 17.5.
uint8_t LerpByte(int a, int b, int f)
{
    return uint8_t(a + (((b - a) * f + 128) >> 8));
}

uint32_t LerpPixelTruncating(uint32_t a, uint32_t b, int f)
{
    uint32_t result = 0;
    for (int lane = 0; lane < 32; lane += 8)
        result |= ((((a >> lane) & 255) * uint32_t(256 - f) + ((b >> lane) & 255) * uint32_t(f)) >> 8) << lane;
    return result;
}

/// The fixed-point rule over `taps` elements `stride` bytes apart, for each of `lanes` bytes.
void WeighBytes(uint8_t* dst, const uint8_t* const* taps, int count, const int32_t* weights, int lanes)
{
    // Bytes past `lanes` are not written: with three lanes the fourth byte of a pixel keeps its
    // old value, so callers must clear it.
    for (int lane = 0; lane < lanes; ++lane) {
        int32_t sum = 0;
        for (int k = 0; k < count; ++k)
            sum += weights[k] * taps[k][lane];
        dst[lane] = PixClampWeighted(sum);
    }
}

class NearestRow final : public PixRowFilter {
public:
    explicit NearestRow(int bytes) : m_bytes(bytes) {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        // Held in 64 bits because it is advanced once more after the last output and could pass
        // the range of int32_t.
        int64_t position = u;
        for (int i = 0; i < count; ++i, position += step)
            std::memcpy(dst + i * m_bytes, source + ptrdiff_t(PixFirstTap(position)) * m_bytes, size_t(m_bytes));
    }
    int Taps() const override { return 1; }

private:
    int m_bytes;
};

// Blends the element at the first tap with the one after it. Both are read even when f is 0, so
// the source must hold one element beyond the last first tap.
class Linear2Row final : public PixRowFilter {
public:
    Linear2Row(PixElement element, bool truncating) : m_element(element), m_truncating(truncating) {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        if (m_truncating)
            return pix::RowLinearTruncatingSse2(dst, source, count, u, step);
        int64_t position = u;
        for (int i = 0; i < count; ++i, position += step) {
            const int32_t first = PixFirstTap(position);
            const int f = PixPhaseOf(position);
            if (m_element == PixElement::Byte) {
                dst[i] = LerpByte(source[first], source[first + 1], f);
                continue;
            }
            const uint32_t a = LoadPixel(source + ptrdiff_t(first) * 4);
            const uint32_t b = LoadPixel(source + ptrdiff_t(first) * 4 + 4);
            StorePixel(dst + i * 4, m_truncating ? LerpPixelTruncating(a, b, f) : LerpPixel(a, b, f));
        }
    }
    int Taps() const override { return 2; }

private:
    PixElement m_element;
    bool m_truncating;
};

// Doubles a row of bytes from its first sample, ignoring u and step: even outputs copy a sample,
// odd ones average it with the next, halves rounded up. Samples 10 and 13 give 10, 12, 13, since
// (10 + 13 + 1) >> 1 is 12. If the last output is an odd one, it still reads the sample after its
// own.
class DoublingRow final : public PixRowFilter {
public:
    explicit DoublingRow(PixLoops loops) : m_loops(loops) {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t, int32_t) override
    {
        // The vector loop returns how many outputs it wrote. The scalar loop continues from that
        // index, so the parity of i still tells copies from averages.
        const int done = m_loops == PixLoops::Plain ? 0 : pix::RowDoublingSse2(dst, source, count);
        for (int i = done; i < count; ++i)
            dst[i] = i % 2 ? uint8_t((source[i / 2] + source[i / 2 + 1] + 1) >> 1) : source[i / 2];
    }
    int Taps() const override { return 2; }

private:
    PixLoops m_loops;
};

} // namespace

// Allocates four bytes a weight on a 16-byte boundary. A null from the allocator becomes the
// library's exception here, so users of the table need not test the pointer.
PixWeightTable::PixWeightTable(int tapCount)
    : taps(tapCount),
      weights(static_cast<int32_t*>(PixAlignedAlloc(size_t(kPhases) * size_t(tapCount) * 4, 16)), PixAlignedFree)
{
    if (!weights)
        throw MyMemoryError();
}

namespace {

/// The kernel's integer table, packed into pairs for the vector loops.
PixWeightTable TableOf(const PixFilterKernel& kernel, bool packed)
{
    PixWeightTable table(kernel.Taps());
    PixBuildFilterTable(table.weights.get(), kernel);
    // Packing works in place, two taps to a pair: 4 taps make 256 * 4 / 2 = 512 pairs. Code that
    // reads one weight per tap, such as WeighBytes and WholeRowTables, needs the table unpacked.
    if (packed)
        PixPackTapPairs(table.weights.get(), kPhases * table.taps / 2);
    return table;
}

// Collects a pointer to each tap's element and lets WeighBytes sum across them, so rows and
// columns share one rule. Pixels are weighed in three lanes and get a zero fourth byte.
class PlainTableRow final : public PixRowFilter {
public:
    PlainTableRow(const PixFilterKernel& kernel, PixElement element)
        : m_table(TableOf(kernel, false)), m_bytes(BytesOf(element)), m_lanes(element == PixElement::Byte ? 1 : 3)
    {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        const int taps = m_table.taps;
        const uint8_t** elements = m_elements.data();
        int64_t position = u;
        for (int i = 0; i < count; ++i, position += step) {
            const uint8_t* first = source + ptrdiff_t(PixFirstTap(position)) * m_bytes;
            for (int k = 0; k < taps; ++k)
                elements[k] = first + k * m_bytes;
            uint8_t* out = dst + i * m_bytes;
            WeighBytes(out, elements, taps, m_table.Phase(PixPhaseOf(position)), m_lanes);
            if (m_bytes == 4)
                out[3] = 0;
        }
    }
    int Taps() const override { return m_table.taps; }

private:
    PixWeightTable m_table;
    int m_bytes;
    int m_lanes;
    // Scratch that Filter overwrites for each output, so one object must not filter on two threads
    // at once. Its initializer reads m_table and must stay declared after it.
    std::vector<const uint8_t*> m_elements = std::vector<const uint8_t*>(size_t(m_table.taps));
};

/// 256 phases of weights summing to 1.
struct FloatTable {
    explicit FloatTable(const PixFilterKernel& kernel)
        : taps(kernel.Taps()),
          weights(static_cast<float*>(PixAlignedAlloc(size_t(kPhases) * size_t(taps) * 4, 16)), PixAlignedFree)
    {
        if (!weights)
            throw MyMemoryError();
        PixBuildFloatFilterTable(weights.get(), kernel);
    }
    const float* Phase(int phase) const { return weights.get() + phase * taps; }

    // Must stay declared before `weights`, whose allocation is sized from it during construction.
    int taps;
    std::unique_ptr<float, void (*)(void*)> weights;
};

/// Sums in double precision, in tap order, for each float of an element.
void WeighFloats(uint8_t* dst, const uint8_t* const* elements, int taps, const float* weights, int components)
{
    for (int c = 0; c < components; ++c) {
        // Floating-point addition rounds at each step, so adding the taps in another order could
        // change the last bits. The conversion to float happens once, after the loop, and nothing
        // clamps the result.
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            float sample;
            std::memcpy(&sample, elements[k] + c * 4, 4);
            sum += double(weights[k]) * double(sample);
        }
        const float result = float(sum);
        std::memcpy(dst + c * 4, &result, 4);
    }
}

class FloatTableRow final : public PixRowFilter {
public:
    FloatTableRow(const PixFilterKernel& kernel, PixElement element) : m_table(kernel), m_bytes(BytesOf(element)) {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        PixFinishSimd();
        std::vector<const uint8_t*> elements(size_t(m_table.taps));
        int64_t position = u;
        for (int i = 0; i < count; ++i, position += step) {
            const uint8_t* first = source + ptrdiff_t(PixFirstTap(position)) * m_bytes;
            for (int k = 0; k < m_table.taps; ++k)
                elements[size_t(k)] = first + k * m_bytes;
            // Four bytes a component: Float elements have one, FloatPixel elements 16 / 4 = 4, the
            // last filtered like the others.
            WeighFloats(dst + i * m_bytes, elements.data(), m_table.taps, m_table.Phase(PixPhaseOf(position)),
                        m_bytes / 4);
        }
    }
    int Taps() const override { return m_table.taps; }

private:
    FloatTable m_table;
    int m_bytes;
};

/// All four bytes of 32-bit pixels, two taps a multiply.
class VectorTableRow final : public PixRowFilter {
public:
    // The fourth byte is filtered here, while PlainTableRow writes 0, so the two may differ in it.
    explicit VectorTableRow(const PixFilterKernel& kernel) : m_table(TableOf(kernel, true)) {}
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        pix::RowTablePixelSse2(dst, source, count, u, step, m_table.weights.get(), m_table.taps);
    }
    int Taps() const override { return m_table.taps; }

private:
    PixWeightTable m_table;
};

/// Tables for each output of one region: where its window starts and the window's weights, those of taps beyond
/// either end folded into the edge elements. The loops thus read only the row's own elements.
class WholeRowTables final : public PixWholeRow {
public:
    // The window is the number of weights stored per output: 4 for up to four taps, otherwise the
    // taps rounded up to a multiple of 8, so 6 taps take 8 and 9 take 16. Places without a tap
    // keep weight 0.
    WholeRowTables(const PixWeightTable& table, PixLoops loops)
        : m_table(table),
          m_loops(loops == PixLoops::Sse41 && PixGetCpuFlags() & kPixAvx2 ? kWide : loops),
          m_window(table.taps <= 4 ? 4 : (table.taps + 7) / 8 * 8)
    {}

    void Prepare(const PixRegion& region, int sourceWidth) override
    {
        const int count = region.leftBorder + region.middle + region.rightBorder + region.narrow;
        // The tables follow from these four values and the fixed weight table, so when all match,
        // those already built are kept.
        if (sourceWidth == m_width && count == m_count && region.start == m_start && region.step == m_step)
            return;
        m_width = sourceWidth;
        m_count = count;
        m_start = region.start;
        m_step = region.step;
        try {
            m_offsets.assign(size_t(count), 0);
            m_weights.assign(size_t(count) * size_t(m_window), 0);
        } catch (const std::bad_alloc&) {
            // The new keys are already stored. Without this reset, a later call for the same
            // region would match them and use half-built tables.
            m_count = -1;
            throw MyMemoryError();
        }
        const int taps = m_table.taps;
        int64_t position = region.start;
        for (int i = 0; i < count; ++i, position += region.step) {
            const int32_t first = PixFirstTap(position);
            const int32_t* weights = m_table.Phase(PixPhaseOf(position));
            // Moves the window inward so that it ends within the row. With 10 elements, a window
            // of 4 and first tap 8, the offset is 6. Taps 8, 9, 10 and 11 fall on elements 8, 9, 9
            // and 9, so window[2] gets the first weight and window[3] the sum of the other three.
            const int32_t offset = std::clamp(first, 0, std::max(0, sourceWidth - m_window));
            m_offsets[size_t(i)] = offset;
            int16_t* window = m_weights.data() + size_t(i) * size_t(m_window);
            for (int k = 0; k < taps; ++k) {
                const int64_t element = std::clamp<int64_t>(int64_t(first) + k, 0, sourceWidth - 1);
                // Added rather than assigned, since several taps can share an edge element. The
                // folded sum has to fit in 16 bits.
                window[element - offset] = int16_t(window[element - offset] + weights[k]);
            }
        }
        PrepareShuffles();
    }

    void Run(uint8_t* dst, const uint8_t* source, int count) override
    {
        // The tables end at m_count, so Prepare must come first; until then m_count is -1 and
        // nothing is written.
        count = std::min(count, m_count);
        if (m_width >= m_window) {
            if (m_loops == kWide)
                pix::WholeRowAvx2(dst, source, count, m_offsets.data(), m_weights.data(), m_window,
                                  m_shuffles.empty() ? nullptr : m_shuffles.data());
            else if (m_loops == PixLoops::Sse41)
                pix::WholeRowSse41(dst, source, count, m_offsets.data(), m_weights.data(), m_window);
            else
                pix::WholeRowSse2(dst, source, count, m_offsets.data(), m_weights.data(), m_window);
            return;
        }
        // A row narrower than the window: its weights sit at elements 0 onward.
        for (int i = 0; i < count; ++i) {
            const int16_t* window = m_weights.data() + size_t(i) * size_t(m_window);
            int32_t sum = 0;
            for (int k = 0; k < m_width; ++k)
                sum += window[k] * source[k];
            dst[i] = PixClampWeighted(sum);
        }
    }

private:
    /// For the AVX2 loop over windows of four: which groups of eight outputs read within 16 bytes of their first
    /// offset, and the shuffle that gathers their windows from there.
    void PrepareShuffles()
    {
        m_shuffles.clear();
        // A group is gathered from 16 bytes, which a shorter row cannot supply. The list then
        // stays empty and Run passes null.
        if (m_loops != kWide || m_window != 4 || m_width < 16)
            return;
        const int groups = m_count / 8;
        m_shuffles.assign(size_t(groups) * pix::kShuffleBytes, 0);
        for (int g = 0; g < groups; ++g) {
            uint8_t* group = m_shuffles.data() + size_t(g) * pix::kShuffleBytes;
            const int32_t base = m_offsets[size_t(g) * 8];
            // The 16 bytes from the base must lie in the row, and each window must end within
            // them. Offsets 0, 1, 3, 4, 6, 7, 9, 10 qualify, as 10 + 4 = 14; offsets 0, 2, 4 and
            // so on to 14 do not, as 14 + 4 = 18. A group that fails keeps its mark of 0.
            bool close = base + 16 <= m_width;
            for (int k = 0; k < 8; ++k)
                close = close && m_offsets[size_t(g) * 8 + size_t(k)] - base + m_window <= 16;
            if (!close)
                continue;
            group[0] = 1;
            // After the mark come 8 * 4 = 32 indices counted from the base: an output whose offset
            // lies 3 past it gets 3, 4, 5, 6.
            for (int k = 0; k < 8; ++k)
                for (int j = 0; j < 4; ++j)
                    group[1 + k * 4 + j] = uint8_t(m_offsets[size_t(g) * 8 + size_t(k)] - base + j);
        }
    }

    /// AVX2, where the SSE4.1 loops were chosen and the processor has it.
    static constexpr PixLoops kWide = PixLoops(3);

    // Not owned: the table must outlive this object and stay at its address.
    const PixWeightTable& m_table;
    PixLoops m_loops;
    int m_window;
    int m_width = -1;
    int m_count = -1;
    int32_t m_start = 0;
    int32_t m_step = 0;
    std::vector<int32_t> m_offsets;
    // Output i has its m_window weights from index i * m_window on.
    std::vector<int16_t> m_weights;
    std::vector<uint8_t> m_shuffles;
};

class WholeRowTableRow final : public PixRowFilter {
public:
    WholeRowTableRow(const PixFilterKernel& kernel, PixLoops loops)
        : m_table(TableOf(kernel, false)), m_wholeRow(m_table, loops), m_plain(kernel, PixElement::Byte)
    {}
    // The pointer leads into this object and is valid only as long as the filter lives.
    PixWholeRow* WholeRow() override { return &m_wholeRow; }
    /// Not used by the stages, which run whole rows.
    void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) override
    {
        m_plain.Filter(dst, source, count, u, step);
    }
    int Taps() const override { return m_table.taps; }

private:
    // Must stay declared before m_wholeRow, which binds a reference to it and reads its taps while
    // being constructed.
    PixWeightTable m_table;
    WholeRowTables m_wholeRow;
    PlainTableRow m_plain;
};

class Linear2Column final : public PixColumnFilter {
public:
    Linear2Column(PixElement element, bool truncating) : m_bytes(BytesOf(element)), m_truncating(truncating) {}
    int Taps() const override { return 2; }
    void Filter(uint8_t* dst, const uint8_t* const* rows, int width, int32_t v) override
    {
        const int f = PixPhaseOf(v);
        if (m_truncating)
            return pix::ColumnLinearTruncatingSse2(dst, rows[0], rows[1], width * m_bytes, f);
        // One fraction serves the whole row and each channel blends alone, so plain bytes suffice.
        // For pixels every fourth byte becomes 0, as in LerpPixel.
        for (int x = 0; x < width * m_bytes; ++x)
            dst[x] = m_bytes == 4 && x % 4 == 3 ? 0 : LerpByte(rows[0][x], rows[1][x], f);
    }

private:
    int m_bytes;
    bool m_truncating;
};

// Takes its taps from the same x in successive rows, so `rows` must hold Taps() pointers in tap
// order. Only the phase of v is used: the caller has already chosen the rows that belong to its
// position.
class PlainTableColumn final : public PixColumnFilter {
public:
    PlainTableColumn(const PixFilterKernel& kernel, PixElement element)
        : m_table(TableOf(kernel, false)), m_bytes(BytesOf(element)), m_lanes(element == PixElement::Byte ? 1 : 3)
    {}
    int Taps() const override { return m_table.taps; }
    void Filter(uint8_t* dst, const uint8_t* const* rows, int width, int32_t v) override
    {
        const int taps = m_table.taps;
        const int32_t* weights = m_table.Phase(PixPhaseOf(v));
        std::vector<const uint8_t*> elements(static_cast<size_t>(taps));
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < taps; ++k)
                elements[size_t(k)] = rows[k] + x * m_bytes;
            WeighBytes(dst + x * m_bytes, elements.data(), taps, weights, m_lanes);
            if (m_bytes == 4)
                dst[x * 4 + 3] = 0;
        }
    }

private:
    PixWeightTable m_table;
    int m_bytes;
    int m_lanes;
};

// Shares WeighFloats with FloatTableRow, so a row pass followed by a column pass rounds to float
// twice.
class FloatTableColumn final : public PixColumnFilter {
public:
    FloatTableColumn(const PixFilterKernel& kernel, PixElement element) : m_table(kernel), m_bytes(BytesOf(element)) {}
    int Taps() const override { return m_table.taps; }
    void Filter(uint8_t* dst, const uint8_t* const* rows, int width, int32_t v) override
    {
        const float* weights = m_table.Phase(PixPhaseOf(v));
        std::vector<const uint8_t*> elements(size_t(m_table.taps));
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < m_table.taps; ++k)
                elements[size_t(k)] = rows[k] + x * m_bytes;
            WeighFloats(dst + x * m_bytes, elements.data(), m_table.taps, weights, m_bytes / 4);
        }
    }

private:
    FloatTable m_table;
    int m_bytes;
};

/// Every byte of the rows, whether they hold samples or 32-bit pixels.
class VectorTableColumn final : public PixColumnFilter {
public:
    // AVX2 needs both the caller's choice of the SSE4.1 loops and the stored flag; with Sse2 it
    // stays off whatever the flags say.
    VectorTableColumn(const PixFilterKernel& kernel, PixElement element, PixLoops loops)
        : m_table(TableOf(kernel, true)),
          m_bytes(BytesOf(element)),
          m_wide(loops == PixLoops::Sse41 && PixGetCpuFlags() & kPixAvx2)
    {}
    int Taps() const override { return m_table.taps; }
    void Filter(uint8_t* dst, const uint8_t* const* rows, int width, int32_t v) override
    {
        // Packed pairs of a phase begin where its single weights did, so Phase() works for both
        // forms.
        const int32_t* pairs = m_table.Phase(PixPhaseOf(v));
        if (m_wide)
            pix::ColumnTableAvx2(dst, rows, width * m_bytes, pairs, m_table.taps);
        else
            pix::ColumnTableSse2(dst, rows, width * m_bytes, pairs, m_table.taps);
    }

private:
    PixWeightTable m_table;
    int m_bytes;
    bool m_wide;
};

bool IsFloat(PixElement element)
{
    return element == PixElement::Float || element == PixElement::FloatPixel;
}

} // namespace

std::unique_ptr<PixRowFilter> PixNewNearestRow(PixElement element)
{
    return std::make_unique<NearestRow>(BytesOf(element));
}

std::unique_ptr<PixRowFilter> PixNewLinear2Row(PixElement element, bool truncating)
{
    return std::make_unique<Linear2Row>(element, truncating);
}

std::unique_ptr<PixRowFilter> PixNewDoublingRow(PixLoops loops)
{
    return std::make_unique<DoublingRow>(loops);
}

// Takes no PixLoops: the filter runs an SSE2 loop, so the caller must know the processor has it.
// The temporary kernel may go at once, since the table is filled during construction.
std::unique_ptr<PixRowFilter> PixNewCubic4Row(float a)
{
    return std::make_unique<VectorTableRow>(PixCubicKernel(1, a));
}

std::unique_ptr<PixRowFilter> PixNewTableRow(const PixFilterKernel& kernel, PixElement element, PixLoops loops)
{
    // Tested first because float elements have only scalar classes, whatever loops are asked for.
    // Of the vector cases, bytes then go to the whole-row filter and pixels to VectorTableRow.
    if (IsFloat(element))
        return std::make_unique<FloatTableRow>(kernel, element);
    if (loops == PixLoops::Plain)
        return std::make_unique<PlainTableRow>(kernel, element);
    if (element == PixElement::Byte)
        return std::make_unique<WholeRowTableRow>(kernel, loops);
    return std::make_unique<VectorTableRow>(kernel);
}

std::unique_ptr<PixColumnFilter> PixNewLinear2Column(PixElement element, bool truncating)
{
    return std::make_unique<Linear2Column>(element, truncating);
}

std::unique_ptr<PixColumnFilter> PixNewCubic4Column(float a)
{
    // Passing Sse2 keeps this filter off the AVX2 loop.
    return std::make_unique<VectorTableColumn>(PixCubicKernel(1, a), PixElement::Pixel, PixLoops::Sse2);
}

std::unique_ptr<PixColumnFilter> PixNewTableColumn(const PixFilterKernel& kernel, PixElement element, PixLoops loops)
{
    if (IsFloat(element))
        return std::make_unique<FloatTableColumn>(kernel, element);
    if (loops == PixLoops::Plain)
        return std::make_unique<PlainTableColumn>(kernel, element);
    // Bytes and pixels can share this class because a column's taps lie in separate rows; along a
    // row they lie 1 or 4 bytes apart and need different loops.
    return std::make_unique<VectorTableColumn>(kernel, element, loops);
}
