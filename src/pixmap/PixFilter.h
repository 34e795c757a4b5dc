#pragma once

// The horizontal and vertical filters that the resampling stages call. Positions are 16.16 fixed point: output i of a
// row filter reads its first tap at element (u + i * step) >> 16 with the phase ((u + i * step) >> 8) & 255.

#include "pixmap/PixKernel.h"

#include <cstdint>
#include <memory>

/// Where a stage's outputs fall along the source: copies of the first element, outputs whose taps reach past either
/// end, those that lie wholly inside, and copies of the last element.
struct PixRegion {
    int count = 0;
    int32_t start = 0; ///< The first tap of the first output after the left fill.
    int32_t step = 0;
    int leftFill = 0;
    int leftBorder = 0;
    int middle = 0;
    int rightBorder = 0;
    int rightFill = 0;
    int narrow = 0; ///< Takes the place of both borders and the middle where the source is narrower than the kernel.
};

/// The split of `count` outputs whose first tap starts at `start` over `sourceSize` elements.
PixRegion PixSplitRegion(int count, int32_t start, int32_t step, int sourceSize, int taps);

/// Whether every position that filtering `sourceSize` elements from `offset` by `scale` with `taps` taps walks stays
/// within 32-bit 16.16 fixed point.
bool PixPositionsFit(int sourceSize, double offset, double scale, int taps);

/// Filters a whole 8-bit row, edges included, from tables made for one region.
class PixWholeRow {
public:
    virtual ~PixWholeRow() = default;
    /// Rebuilds nothing when the region and width are those of the last call.
    virtual void Prepare(const PixRegion& region, int sourceWidth) = 0;
    /// The outputs of the prepared region after its left fill.
    virtual void Run(uint8_t* dst, const uint8_t* source, int count) = 0;
};

class PixRowFilter {
public:
    virtual ~PixRowFilter() = default;
    virtual PixWholeRow* WholeRow() { return nullptr; }
    virtual void Filter(uint8_t* dst, const uint8_t* source, int count, int32_t u, int32_t step) = 0;
    virtual int Taps() const = 0;
};

class PixColumnFilter {
public:
    virtual ~PixColumnFilter() = default;
    virtual int Taps() const = 0;
    /// Combines `Taps` rows with the weights of phase (v >> 8) & 255.
    virtual void Filter(uint8_t* dst, const uint8_t* const* rows, int width, int32_t v) = 0;
};

/// What one element of a row is.
enum class PixElement { Byte, Pixel, Float, FloatPixel };

/// Which loops a filter runs: the plain ones, SSE2, or SSE4.1 (with AVX2 where the processor has it).
enum class PixLoops { Plain, Sse2, Sse41 };

std::unique_ptr<PixRowFilter> PixNewNearestRow(PixElement element);
/// (a (256 - f) + b f + 128) >> 8 on each lane; `truncating` drops the 128 and filters the fourth byte as well.
std::unique_ptr<PixRowFilter> PixNewLinear2Row(PixElement element, bool truncating);
/// Output 2i is source i and output 2i + 1 the rounded mean of sources i and i + 1, whatever the position.
std::unique_ptr<PixRowFilter> PixNewDoublingRow(PixLoops loops);
/// Four taps of the cubic kernel at scale 1 over all four bytes of 32-bit pixels.
std::unique_ptr<PixRowFilter> PixNewCubic4Row(float a);
/// The kernel's 14-bit table. Plain loops leave the fourth byte of 32-bit pixels 0; vector loops filter it too, and
/// vector loops on bytes filter through a whole-row object.
std::unique_ptr<PixRowFilter> PixNewTableRow(const PixFilterKernel& kernel, PixElement element, PixLoops loops);

std::unique_ptr<PixColumnFilter> PixNewLinear2Column(PixElement element, bool truncating);
std::unique_ptr<PixColumnFilter> PixNewCubic4Column(float a);
std::unique_ptr<PixColumnFilter> PixNewTableColumn(const PixFilterKernel& kernel, PixElement element, PixLoops loops);

/// A table of 256 phases that filters read, 16-byte aligned, with the taps per phase.
struct PixWeightTable {
    explicit PixWeightTable(int tapCount);
    int32_t* Phase(int phase) const { return weights.get() + phase * taps; }

    int taps;
    std::unique_ptr<int32_t, void (*)(void*)> weights;
};

/// Where a position's first tap lies, and its phase.
inline int32_t PixFirstTap(int64_t position)
{
    return int32_t(position >> 16);
}
inline int PixPhaseOf(int64_t position)
{
    return int(position >> 8) & 255;
}
inline uint8_t PixClampWeighted(int32_t sum)
{
    const int32_t value = (sum + 8192) >> 14;
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}
