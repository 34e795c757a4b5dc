/*
 * Builds and runs the row pipeline. PixPipelineBuilder keeps a stack of generator planes and
 * records which stage reads which generator; CreateBlitter uses that graph to decide in what order
 * the output planes may be written, then moves everything into a PixPipelineBlitter. Each Blit
 * binds the source image, requests windows, starts the generators and pulls output rows, which
 * pull their own inputs recursively through the ring cache of PixRowStage. Windows have to be
 * requested before Start, since Start sizes the rings from them. PixCopyBlitter bypasses the graph
 * and copies planes directly.
 */
#include "pixmap/PixPipeline.h"

#include "pixmap/PixCpu.h"
#include "pixmap/PixError.h"
#include "pixmap/PixMemory.h"
#include "pixmap/PixStages.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kCacheAlignment = 32;
// Lies so far below real row numbers that the first GetRow after a start counts as a jump and
// computes its row afresh.
constexpr int kNoRow = -1073741823;

int64_t CeilShift(int64_t value, int shift)
{
    // Divides by a power of two rounding up, relying on the right shift of a negative number
    // rounding down: for 5 and shift 1, -5 >> 1 is -3, giving 3.
    return -(-value >> shift);
}

} // namespace

size_t PixRowBytesOf(PixRowFormat format, int width)
{
    // A negative width counts as empty. Kinds that pack several pixels in a unit round up to whole
    // units, and the planar kinds give the size of a single plane.
    const size_t w = size_t(std::max(width, 0));
    switch (PixRowKind(format)) {
    case kPixRowPal1:
        return (w + 7) >> 3;
    case kPixRowPal2:
        return (w + 3) >> 2;
    case kPixRowPal4:
        return (w + 1) >> 1;
    case kPixRowBytes:
    case kPixRowBytePlanes:
    case kPixRowNv12:
        return w;
    case kPixRowWords:
    case kPixRowRgb565:
    case kPixRowXrgb1555:
    case kPixRowHalves:
    case kPixRowHalfPlanes:
    case kPixRowUvPairs:
        return 2 * w;
    case kPixRowRgb888:
        return 3 * w;
    case kPixRowPixels:
    case kPixRowFloats:
    case kPixRowFloatPlanes:
        return 4 * w;
    case kPixRowFloat4:
        return 16 * w;
    case kPixRowUyvy:
    case kPixRowYuyv:
        // Two pixels share four bytes, so width 3 takes 8 bytes.
        return (w + 1) / 2 * 4;
    case kPixRowV210:
        // Rows come in blocks of 24 pixels in 64 bytes: width 1 takes 64 bytes and width 25 takes
        // 128.
        return (w + 23) / 24 * 64;
    default:
        return 0;
    }
}

PixSourceRows::PixSourceRows(int width, int height, PixRowFormat format, size_t rowBytes)
    : m_width(width), m_height(height), m_format(format), m_rowBytes(rowBytes)
{}

void PixSourceRows::Bind(const uint8_t* base, ptrdiff_t pitch)
{
    // Stores the pointer without copying or owning the pixels, so the image must stay alive while
    // rows are pulled.
    m_base = base;
    m_pitch = pitch;
}

const uint8_t* PixSourceRows::GetRow(int y, int)
{
    // Clamping repeats the edge rows for filters that reach past the image; a height of 0 yields
    // row 0. The result points straight into the bound image, so rows can be read in any order.
    return m_base + ptrdiff_t(std::clamp(y, 0, std::max(m_height - 1, 0))) * m_pitch;
}

void PixSourceRows::ProduceRow(uint8_t* destination, int y)
{
    std::memcpy(destination, GetRow(y, 0), m_rowBytes);
}

// The row is filled once here and GetRow returns it for any y. It holds at least one byte, so its
// data pointer is usable even when rowBytes is 0.
PixConstantRows::PixConstantRows(uint8_t fill, size_t rowBytes, int width, int height, PixRowFormat format)
    : m_row(std::max<size_t>(rowBytes, 1), fill), m_fill(fill), m_width(width), m_height(height), m_format(format)
{}

void PixConstantRows::ProduceRow(uint8_t* destination, int)
{
    std::memset(destination, m_fill, m_row.size());
}

PixRowStage::~PixRowStage()
{
    PixAlignedFree(m_cache);
}

void PixRowStage::RequestWindow(int lo, int hi)
{
    // The window starts out inverted, so the first request sets both ends and later ones can only
    // widen it. A generator shared by several consumers thus ends up with a ring deep enough for
    // all of them.
    m_windowMin = std::min(m_windowMin, lo);
    m_windowMax = std::max(m_windowMax, hi);
    // A stage with more than one source forwards nothing here.
    if (m_sourceCount == 1)
        m_sources[0].generator->RequestWindow(lo, hi);
}

void PixRowStage::Start()
{
    // Sources start first, recursively down the graph. A shared generator may be started several
    // times in a run, which just empties its ring again, so all starts must precede the first row.
    StartSources();
    SizeCache(RowBytes(), m_planes);
}

size_t PixRowStage::RowBytes() const
{
    return PixRowBytesOf(m_format, m_width);
}

void PixRowStage::AddSource(PixRowGen* source, int plane)
{
    // m_sources has three places and the count is not checked, so a stage may add at most three.
    m_sources[m_sourceCount++] = {source, plane};
}

void PixRowStage::StartSources()
{
    for (int i = 0; i < m_sourceCount; ++i)
        m_sources[i].generator->Start();
}

void PixRowStage::SizeCache(size_t rowBytes, int planes)
{
    // Rounds up to the alignment so that every plane of every cached row begins on a 32-byte
    // boundary: 33 bytes become 64, and an empty row still takes 32.
    m_stride = (std::max<size_t>(rowBytes, 1) + kCacheAlignment - 1) & ~(kCacheAlignment - 1);
    // A window of -1..2 keeps four rows. A window nobody requested is still inverted and would
    // come out negative, hence the minimum of one.
    m_cachedRows = std::max(m_windowMax - m_windowMin + 1, 1);
    const size_t bytes = m_stride * size_t(planes) * size_t(m_cachedRows);
    if (bytes > m_cacheBytes) {
        // The new block is obtained before the old one is released, so a throw leaves the stage
        // with its previous cache and matching size.
        void* cache = PixAlignedAlloc(bytes, kCacheAlignment);
        if (!cache)
            throw MyMemoryError();
        PixAlignedFree(m_cache);
        m_cache = static_cast<uint8_t*>(cache);
        m_cacheBytes = bytes;
    }
    // The row pointers are listed twice in succession, which lets GetRow index back from the write
    // position without wrapping.
    m_ring.resize(2 * size_t(m_cachedRows));
    for (int i = 0; i < m_cachedRows; ++i)
        m_ring[size_t(i)] = m_ring[size_t(m_cachedRows + i)] = m_cache + size_t(i) * m_stride * size_t(planes);
    // Forgets the rows of the previous run, which may have come from another image.
    m_ringPosition = 0;
    m_lastRow = kNoRow;
}

const uint8_t* PixRowStage::GetRow(int y, int plane)
{
    // Counts how many rows y lies beyond the newest computed one; 64 bits are used because
    // subtracting the sentinel could overflow an int. With three cached rows and row 5 newest,
    // asking for 7 computes 6 and 7, while asking for 9 computes 9 alone.
    int64_t n = int64_t(y) - m_lastRow;
    if (n >= m_cachedRows) {
        // After a jump the ring slots behind y still hold older rows, so consumers must read their
        // window from its lowest row upward.
        m_lastRow = y - 1;
        n = 1;
    }
    for (; n > 0; --n) {
        ++m_lastRow;
        ComputeRow(m_ring[size_t(m_ringPosition)], m_lastRow);
        if (++m_ringPosition == m_cachedRows)
            m_ringPosition = 0;
    }
    // m_ringPosition is the next slot to overwrite, so the newest row sits just before it and the
    // second copy of the list keeps the index from going negative. The row must be among the last
    // m_cachedRows computed; rows that have left the ring are not recomputed.
    return m_ring[size_t(m_cachedRows + m_ringPosition + y - m_lastRow - 1)] + size_t(plane) * m_stride;
}

PixPipelineBuilder::PixPipelineBuilder() = default;
PixPipelineBuilder::~PixPipelineBuilder() = default;

PixRowGen* PixPipelineBuilder::Own(std::unique_ptr<PixRowGen> generator)
{
    // The returned pointer stays valid while m_owned grows and when it is moved into the blitter,
    // because only the owning pointers move, not the generators.
    m_owned.push_back(std::move(generator));
    return m_owned.back().get();
}

size_t PixPipelineBuilder::IndexOf(const PixRowGen* generator) const
{
    for (size_t i = 0; i < m_owned.size(); ++i)
        if (m_owned[i].get() == generator)
            return i;
    // The size means "not found". Callers use the result as an index, so the generators they pass
    // must be owned by this builder.
    return m_owned.size();
}

void PixPipelineBuilder::PushSource(int tag, int plane, ptrdiff_t byteOffset, int rowOffset, int width, int height,
                                    PixRowFormat format, size_t rowBytes)
{
    auto* rows = static_cast<PixSourceRows*>(Own(std::make_unique<PixSourceRows>(width, height, format, rowBytes)));
    // The generator has no pixels until Blit processes this binding. The plane chosen here is that
    // of the source image; the stack entry refers to plane 0 of the generator, which has just one.
    m_bindings.push_back({rows, nullptr, tag, plane, byteOffset, rowOffset});
    m_stack.push_back({rows, 0});
}

void PixPipelineBuilder::PushConstant(uint8_t fill, size_t rowBytes, int width, int height, PixRowFormat format)
{
    m_stack.push_back({Own(std::make_unique<PixConstantRows>(fill, rowBytes, width, height, format)), 0});
}

void PixPipelineBuilder::Dup()
{
    // Both entries refer to the same generator, so its rows and ring are shared rather than
    // computed separately.
    m_stack.push_back(m_stack.back());
}

void PixPipelineBuilder::Swap(int depth)
{
    std::swap(m_stack.back(), m_stack[m_stack.size() - 1 - size_t(depth)]);
}

void PixPipelineBuilder::Pop()
{
    // Drops the entry alone; the generator remains owned, since other entries or stages may still
    // read it.
    m_stack.pop_back();
}

void PixPipelineBuilder::PushStage(std::unique_ptr<PixRowStage> stage, int inputs)
{
    PixRowStage* raw = stage.get();
    // Taken before Own appends the stage, so it is the index the stage is about to get. Its
    // sources are already owned and have lower indices, an order CreateBlitter depends on.
    const size_t consumer = m_owned.size();
    Own(std::move(stage));
    for (int i = 0; i < raw->SourceCount(); ++i)
        m_edges.push_back({consumer, IndexOf(raw->Source(i).generator)});
    // A stage announces that it needs the palette by also deriving from PixPaletteUser; the
    // binding then leaves rows null, which Blit tells apart by testing palette.
    if (auto* user = dynamic_cast<PixPaletteUser*>(raw))
        m_bindings.push_back({nullptr, user, 0, 0, 0, 0});
    m_stack.resize(m_stack.size() - size_t(inputs));
    for (int plane = 0; plane < raw->PlaneCount(); ++plane)
        m_stack.push_back({raw, plane});
}

void PixPipelineBuilder::PushResample(PixAxis axis, float offset, float scale, int size, int kind, float parameter,
                                      bool noPrefilter)
{
    PushStage(PixCreateResampleStage(axis, m_stack.back(), size, offset, scale, kind, parameter, noPrefilter), 1);
}

void PixPipelineBuilder::PushResamplePoint(PixAxis axis, float offset, float scale, int size)
{
    // Only offset and scale decide whether this is an identity; size is not compared, unlike in
    // the linear version.
    if (offset != 0.5f || scale != 1.0f)
        PushResample(axis, offset, scale, size, 0, 0, false);
}

void PixPipelineBuilder::PushResampleCubic(PixAxis axis, float offset, float scale, int size, float a, bool noPrefilter)
{
    if (offset != 0.5f || scale != 1.0f)
        PushResample(axis, offset, scale, size, 2, a, noPrefilter);
}

void PixPipelineBuilder::PushResampleLanczos3(PixAxis axis, float offset, float scale, int size)
{
    if (offset != 0.5f || scale != 1.0f)
        PushResample(axis, offset, scale, size, 3, 0, false);
}

void PixPipelineBuilder::PushResampleLinear(PixAxis axis, float offset, float scale, int size, bool noPrefilter)
{
    const PixRowInput& top = m_stack.back();
    const bool horizontal = axis == PixAxis::Horizontal;
    const int n = horizontal ? top.Width() : top.Height();
    // Here the size must match as well, so a request that keeps the scale but crops or extends
    // still gets a stage.
    if (offset == 0.5f && scale == 1.0f && size == n)
        return;
    // Single-byte rows have dedicated stages for exact factors of 2 and 4. Position, scale and
    // size must all match exactly; anything else falls through to the general linear stage.
    // noPrefilter has no influence on a match.
    if (PixRowKind(top.Format()) == kPixRowBytes) {
        struct Fixed {
            float offset;
            float scale;
            int size;
            PixFixedRatio ratio;
        };
        // Horizontal ratios place the first output on the centre of the first source pixel. Five
        // pixels halve to 3 and quarter to 2.
        const Fixed horizontalRatios[] = {{0.5f, 2.0f, (n + 1) >> 1, PixFixedRatio::Down2},
                                          {0.5f, 4.0f, (n + 3) >> 2, PixFixedRatio::Down4},
                                          {0.5f, 0.5f, 2 * n, PixFixedRatio::Up2},
                                          {0.5f, 0.25f, 4 * n, PixFixedRatio::Up4}};
        // Vertical offsets are half the scale, so outputs are centred among the rows they cover:
        // halving starts at 1.0, midway between rows 0 and 1. Quartering rounds to nearest, so
        // five rows give 1.
        const Fixed verticalRatios[] = {{1.0f, 2.0f, (n + 1) >> 1, PixFixedRatio::Down2},
                                        {2.0f, 4.0f, (n + 2) >> 2, PixFixedRatio::Down4},
                                        {0.25f, 0.5f, 2 * n, PixFixedRatio::Up2},
                                        {0.125f, 0.25f, 4 * n, PixFixedRatio::Up4}};
        for (const Fixed& fixed : horizontal ? horizontalRatios : verticalRatios)
            if (offset == fixed.offset && scale == fixed.scale && size == fixed.size) {
                PushStage(PixCreateFixedResampleStage(axis, fixed.ratio, top), 1);
                return;
            }
    }
    PushResample(axis, offset, scale, size, 1, 0, noPrefilter);
}

void PixPipelineBuilder::PushResampleLinear(float xOffset, float xScale, int width, float yOffset, float yScale,
                                            int height, bool noPrefilter)
{
    PushResampleLinear(PixAxis::Horizontal, xOffset, xScale, width, noPrefilter);
    PushResampleLinear(PixAxis::Vertical, yOffset, yScale, height, noPrefilter);
}

std::unique_ptr<PixPipelineBlitter> PixPipelineBuilder::CreateBlitter()
{
    auto blitter = std::make_unique<PixPipelineBlitter>();
    // The bottom entries become the output slots: luma and chroma for two, Cr, luma and Cb for
    // three. Entries above the third are discarded.
    const size_t slots = std::min<size_t>(m_stack.size(), 3);
    for (size_t s = 0; s < slots; ++s)
        blitter->m_slots[s] = m_stack[s];
    m_stack.clear();

    // Finds out whether output slots share a cached stage. A ring only moves forward, so if two
    // slots draw on the same one, finishing the first plane would push out rows the second still
    // needs. Bits 0 to 2 of a mark tell which slots depend on a generator, and bit 7 that it keeps
    // a ring.
    if (slots >= 2) {
        std::vector<uint8_t> marks(m_owned.size(), 0);
        for (size_t s = 0; s < slots; ++s)
            marks[IndexOf(blitter->m_slots[s].generator)] |= uint8_t(1 << s);
        for (size_t i = 0; i < m_owned.size(); ++i)
            if (m_owned[i]->IsWindowed())
                marks[i] |= 0x80;
        // Edges were recorded in order of creation, so walking them backwards completes a
        // consumer's mark before passing it to its sources. The mask holds back the ring bit,
        // which describes the consumer alone.
        for (auto edge = m_edges.rbegin(); edge != m_edges.rend(); ++edge)
            marks[edge->source] |= marks[edge->consumer] & 0x7F;
        for (uint8_t mark : marks) {
            if (!(mark & 0x80))
                continue;
            const int slotBits = mark & 7;
            if (slots == 3) {
                // Bits 5 mean Cr and Cb share a stage that luma does not use, so luma may still be
                // written first, with the two chroma planes then advancing together. Where luma is
                // involved, all planes must advance together.
                if (slotBits == 5)
                    blitter->m_planesIndependent = false;
                else if (slotBits == 3 || slotBits == 6 || slotBits == 7)
                    blitter->m_planesIndependent = blitter->m_lumaFirst = false;
            } else if (slotBits == 3) {
                blitter->m_planesIndependent = blitter->m_lumaFirst = false;
            }
        }
    }
    blitter->m_generators = std::move(m_owned);
    blitter->m_bindings = std::move(m_bindings);
    // A moved-from vector has unspecified contents, so clearing leaves the builder definitely
    // empty.
    m_owned.clear();
    m_edges.clear();
    m_bindings.clear();
    return blitter;
}

namespace {

struct PlaneOut {
    uint8_t* data;
    ptrdiff_t pitch;
    size_t rowBytes;
    int rows;
};

/// Rows of a slot into a plane, straight when the generator's first plane is all it writes.
class SlotWriter {
public:
    SlotWriter(const PixRowInput& slot, const PlaneOut& out) : m_slot(slot), m_out(out)
    {
        // ProduceRow writes a complete row of the slot's width, so it may target the image only
        // when that is exactly the plane's row size. Otherwise the row goes through the
        // generator's own buffer.
        m_produce = slot.plane == 0 && slot.generator->PlaneCount() == 1 &&
                    PixRowBytesOf(slot.Format(), slot.Width()) == out.rowBytes;
        // The smaller size keeps the copy from reading past the slot's row or writing past the
        // plane's.
        m_copyBytes = std::min(out.rowBytes, PixRowBytesOf(slot.Format(), slot.Width()));
    }

    void Write(int row)
    {
        uint8_t* to = m_out.data + ptrdiff_t(row) * m_out.pitch;
        if (m_produce)
            m_slot.generator->ProduceRow(to, row);
        else
            std::memcpy(to, m_slot.Row(row), m_copyBytes);
    }

    // Goes through GetRow even where direct output is possible, so that a row shared between slots
    // is computed once and stays in the ring for the others.
    void Copy(int row) { std::memcpy(m_out.data + ptrdiff_t(row) * m_out.pitch, m_slot.Row(row), m_copyBytes); }

    int Rows() const { return m_out.rows; }

private:
    PixRowInput m_slot;
    PlaneOut m_out;
    bool m_produce = false;
    size_t m_copyBytes = 0;
};

} // namespace

void PixPipelineBlitter::Blit(const PixImage& destination, const PixRect* rect, const PixImage& source)
{
    // Bindings are refreshed before anything starts, because the generators still hold the
    // pointers of the previous run.
    for (const PixBinding& binding : m_bindings) {
        if (binding.palette) {
            binding.palette->BindPalette(source.palette);
            continue;
        }
        uint8_t* base = binding.plane == 0 ? source.data : binding.plane == 1 ? source.data2 : source.data3;
        const int pitch = binding.plane == 0 ? source.pitch : binding.plane == 1 ? source.pitch2 : source.pitch3;
        binding.rows->Bind(base + ptrdiff_t(binding.rowOffset) * pitch + binding.byteOffset, pitch);
    }

    const PixFormatInfo& info = PixInfoOf(destination.format);
    const int w = destination.w, h = destination.h;
    const PlaneOut main{destination.data, destination.pitch, size_t(info.BlocksFor(w)) * size_t(info.bytesPerBlock),
                        int(CeilShift(h, info.blockHeightShift))};
    // Chroma sizes round up, so an image 5 rows high with a vertical shift of 1 has 3 chroma rows.
    const size_t chromaBytes = size_t(CeilShift(w, info.chromaShiftX)) * size_t(info.chromaBytes);
    const int chromaRows = int(CeilShift(h, info.chromaShiftY));
    const PlaneOut plane1{destination.data2, destination.pitch2, chromaBytes, chromaRows};
    const PlaneOut plane2{destination.data3, destination.pitch3, chromaBytes, chromaRows};

    const int slots = m_slots[2].generator ? 3 : m_slots[1].generator ? 2 : m_slots[0].generator ? 1 : 0;
    const auto start = [&](int slot) {
        // The blitter reads just the current row of each slot, hence the window 0..0; filters
        // further up have asked for their own wider ones.
        m_slots[slot].generator->RequestWindow(0, 0);
        m_slots[slot].generator->Start();
    };
    if (slots == 3) {
        start(1), start(2), start(0);
    } else {
        for (int s = 0; s < slots; ++s)
            start(s);
    }
    const auto allRows = [](SlotWriter& writer) {
        for (int row = 0; row < writer.Rows(); ++row)
            writer.Write(row);
    };

    if (slots == 1) {
        PlaneOut out = main;
        if (rect) {
            // Left and top round down to whole blocks and the bottom rounds up. Row 0 of the
            // pipeline lands at the rectangle's top left, so the pipeline's output is positioned
            // there, not cropped out of a full image. The rectangle is used as given and must lie
            // inside the destination.
            const int x0 = rect->x0 / info.blockWidth, x1 = info.BlocksFor(rect->x1);
            const int y0 = rect->y0 >> info.blockHeightShift, y1 = int(CeilShift(rect->y1, info.blockHeightShift));
            out.data += ptrdiff_t(y0) * out.pitch + ptrdiff_t(x0) * info.bytesPerBlock;
            out.rowBytes = size_t(std::max(x1 - x0, 0)) * size_t(info.bytesPerBlock);
            out.rows = std::max(y1 - y0, 0);
        }
        SlotWriter writer(m_slots[0], out);
        allRows(writer);
    } else if (slots == 3) {
        SlotWriter luma(m_slots[1], main), cb(m_slots[2], plane1), cr(m_slots[0], plane2);
        const int step = 1 << info.chromaShiftY;
        if (m_planesIndependent) {
            allRows(luma), allRows(cb), allRows(cr);
        } else if (m_lumaFirst) {
            allRows(luma);
            // One chroma row is due for every step luma rows: with 5 rows and a step of 2, j is 0,
            // 2 and 4 and chroma rows 0, 1 and 2 are written.
            for (int j = 0; j < main.rows; j += step)
                cb.Copy(j >> info.chromaShiftY), cr.Copy(j >> info.chromaShiftY);
        } else {
            // Chroma is pulled as soon as luma reaches its first matching row, so the chains ask
            // their shared stages for nearby rows that are still cached.
            for (int j = 0; j < main.rows; ++j) {
                luma.Copy(j);
                if (j % step == 0)
                    cb.Copy(j >> info.chromaShiftY), cr.Copy(j >> info.chromaShiftY);
            }
        }
    } else if (slots == 2) {
        SlotWriter luma(m_slots[0], main), chroma(m_slots[1], plane1);
        const int step = 1 << info.chromaShiftY;
        if (m_planesIndependent) {
            allRows(luma), allRows(chroma);
        } else {
            for (int j = 0; j < main.rows; ++j) {
                luma.Copy(j);
                if (j % step == 0)
                    chroma.Copy(j >> info.chromaShiftY);
            }
        }
    }
    PixFinishSimd();
}

void PixCopyBlitter::Blit(const PixImage& destination, const PixRect* rect, const PixImage& source)
{
    const PixFormatInfo& info = PixInfoOf(destination.format);
    // The extent comes from the destination, and the source is always read from its top-left
    // corner; the rectangle only moves where the copy lands.
    const PixRect whole{0, 0, destination.w, destination.h};
    const PixRect& r = rect ? *rect : whole;
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (w <= 0 || h <= 0)
        return;
    // Positions round down while sizes round up. With x0 3, width 3 and a chroma shift of 1,
    // chroma samples 1 and 2 are copied, which cover columns 2 to 5, so edges off the chroma grid
    // also touch neighbouring pixels' chroma.
    const int bx = r.x0 / info.blockWidth, by = r.y0 >> info.blockHeightShift;
    const int cx = r.x0 >> info.chromaShiftX, cy = r.y0 >> info.chromaShiftY;
    PixCopyRect(destination.data + ptrdiff_t(by) * destination.pitch + ptrdiff_t(bx) * info.bytesPerBlock,
                destination.pitch, source.data, source.pitch, size_t(info.BlocksFor(w)) * size_t(info.bytesPerBlock),
                size_t(CeilShift(h, info.blockHeightShift)));
    const size_t chromaBytes = size_t(CeilShift(w, info.chromaShiftX)) * size_t(info.chromaBytes);
    const size_t chromaRows = size_t(CeilShift(h, info.chromaShiftY));
    const ptrdiff_t chromaOffset = ptrdiff_t(cx) * info.chromaBytes;
    if (info.auxPlanes >= 1)
        PixCopyRect(destination.data2 + ptrdiff_t(cy) * destination.pitch2 + chromaOffset, destination.pitch2,
                    source.data2, source.pitch2, chromaBytes, chromaRows);
    if (info.auxPlanes == 2)
        PixCopyRect(destination.data3 + ptrdiff_t(cy) * destination.pitch3 + chromaOffset, destination.pitch3,
                    source.data3, source.pitch3, chromaBytes, chromaRows);
}
