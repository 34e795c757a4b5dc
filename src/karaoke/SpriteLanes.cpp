#include "karaoke/SpriteLanes.h"

#include "util/frames/CpuFeatures.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

namespace {

/// The coverage of four texels that are all covered.
constexpr int64_t kWholeCoverage = 65280;
/// A paint's alpha of 255, the only one at or above 1 << 24.
constexpr int64_t kOpaqueAlpha = int64_t(257) << 16;
/// Texel positions that stay within this reach fit 32-bit lanes.
constexpr int64_t kLaneReach = int64_t(1) << 30;

/// The chosen family, or none yet, when the first sprite takes the detected one.
constexpr int kUnchosen = -1;
std::atomic<int> g_family{kUnchosen};

/// Where a position samples the sprite: the offset of the top left of its four texels from the plane's border corner,
/// and the weights of those to its right and below, 0 to 256. False off the sprite.
[[gnu::always_inline]] inline bool LocateIn(int width, int height, int stride, int64_t u, int64_t v, ptrdiff_t& at,
                                            int& ax, int& ay)
{
    const int64_t ix = u >> 16, iy = v >> 16;
    if (ix < -1 || iy < -1 || ix >= width || iy >= height)
        return false;
    ax = int((u >> 8) & 0xFF);
    ay = int((v >> 8) & 0xFF);
    at = ptrdiff_t(iy + 1) * stride + ptrdiff_t(ix + 1);
    return true;
}

[[gnu::always_inline]] inline bool Locate(const LaneRun& run, int64_t u, int64_t v, ptrdiff_t& at, int& ax, int& ay)
{
    return LocateIn(run.width, run.height, run.stride, u, v, at, ax, ay);
}

/// The coverage of four texels at the weights, 0 to 65280.
[[gnu::always_inline]] inline int Coverage(const uint8_t* p, int stride, int ax, int ay)
{
    const int c00 = p[0], c10 = p[1], c01 = p[stride], c11 = p[stride + 1];
    const int upper = (c00 << 8) + (c10 - c00) * ax, lower = (c01 << 8) + (c11 - c01) * ax;
    return ((upper << 8) + (lower - upper) * ay) >> 8;
}

[[gnu::always_inline]] inline void ShadePixel(const LaneRun& run, std::span<const LaneLayer> layers, uint8_t* pixel,
                                              int64_t u, int64_t v)
{
    ptrdiff_t at = 0, shiftedAt = 0;
    int ax = 0, ay = 0, shiftedAx = 0, shiftedAy = 0;
    const bool inside = Locate(run, u, v, at, ax, ay);
    const bool shiftedInside =
        run.shifts && Locate(run, u + run.shiftU, v + run.shiftV, shiftedAt, shiftedAx, shiftedAy);
    if (!inside && !shiftedInside)
        return;
    const int stride = run.stride;
    int blue = pixel[0] << 8, green = pixel[1] << 8, red = pixel[2] << 8, alpha = pixel[3] << 8;
    bool touched = false;
    for (const LaneLayer& layer : layers) {
        if (!(layer.shifted ? shiftedInside : inside))
            continue;
        const uint8_t* p = layer.plane - stride - 1 + (layer.shifted ? shiftedAt : at);
        if ((p[0] | p[1] | p[stride] | p[stride + 1]) == 0)
            continue;
        touched = true;
        // Coverage 0 to 65280, then with the paint's alpha 0 to 65535.
        const int coverage = Coverage(p, stride, layer.shifted ? shiftedAx : ax, layer.shifted ? shiftedAy : ay);
        const int m = int((int64_t(coverage) * layer.alpha) >> 24);
        if (m == 0)
            continue;
        blue += int((int64_t((layer.blue << 8) - blue) * m) >> 16);
        green += int((int64_t((layer.green << 8) - green) * m) >> 16);
        red += int((int64_t((layer.red << 8) - red) * m) >> 16);
        // A picture's alpha stays 255 whatever is laid on it.
        if (run.layer)
            alpha += int((int64_t((255 << 8) - alpha) * m) >> 16);
    }
    if (!touched)
        return;
    pixel[0] = uint8_t(std::clamp((blue + 128) >> 8, 0, 255));
    pixel[1] = uint8_t(std::clamp((green + 128) >> 8, 0, 255));
    pixel[2] = uint8_t(std::clamp((red + 128) >> 8, 0, 255));
    pixel[3] = run.layer ? uint8_t(std::clamp((alpha + 128) >> 8, 0, 255)) : 255;
}

[[gnu::always_inline]] inline void ShadePlain(const LaneRun& run, std::span<const LaneLayer> layers, int from)
{
    for (int i = from; i < run.count; ++i)
        ShadePixel(run, layers, run.pixels + size_t(i) * 4, run.u + i * run.stepU, run.v + i * run.stepV);
}

/// Whether the paints' alphas fit the vector families' arithmetic.
bool AlphasFitLanes(std::span<const LaneLayer> layers)
{
    return std::ranges::all_of(
        layers, [](const LaneLayer& layer) { return layer.alpha < (int64_t(1) << 24) || layer.alpha == kOpaqueAlpha; });
}

/// Whether the run's texel positions, and its shifted ones, fit the lanes, and the paints' alphas their arithmetic.
bool FitsLanes(const LaneRun& run, std::span<const LaneLayer> layers)
{
    const int64_t last = run.count - 1;
    const auto within = [](int64_t a) { return a > -kLaneReach && a < kLaneReach; };
    for (int64_t shift : {int64_t(0), int64_t(1)}) {
        if (shift && !run.shifts)
            continue;
        const int64_t u = run.u + shift * run.shiftU, v = run.v + shift * run.shiftV;
        if (!within(u) || !within(v) || !within(u + last * run.stepU) || !within(v + last * run.stepV))
            return false;
    }
    if (!within(run.stride) || !within(int64_t(run.stride) * (run.height + 2)))
        return false;
    return run.layersKnown ? run.layersFit : AlphasFitLanes(layers);
}

/// The planes that a group of pixels may find coverage of, and those that cover all four texels of every pixel wholly,
/// a bit for each as the run's squares have them.
struct GroupPlanes {
    uint32_t any = 0, whole = 0;
};

/// The planes that draw in the squares `fromX` to `toX` across and `fromY` to `toY` down of `covered`, `across` to a
/// row, and, when `wholly`, those that cover them all wholly in `whole`.
[[gnu::always_inline]] inline GroupPlanes PlanesOfSquares(const uint32_t* covered, const uint32_t* whole, int across,
                                                          int fromX, int toX, int fromY, int toY, bool wholly)
{
    // Mostly the group lies in one square or row, or in two side by side, or reads two rows.
    const size_t at = size_t(fromY) * size_t(across) + size_t(fromX);
    if (toY - fromY <= 1 && toX - fromX <= 1) {
        const size_t right = at + size_t(toX - fromX), below = size_t(toY - fromY) * size_t(across);
        return {covered[at] | covered[right] | covered[at + below] | covered[right + below],
                wholly ? whole[at] & whole[right] & whole[at + below] & whole[right + below] : 0};
    }
    GroupPlanes planes{0, wholly ? ~uint32_t(0) : 0};
    for (int by = fromY; by <= toY; ++by) {
        for (int bx = fromX; bx <= toX; ++bx) {
            const size_t square = size_t(by) * size_t(across) + size_t(bx);
            planes.any |= covered[square];
            if (wholly)
                planes.whole &= whole[square];
        }
    }
    return planes;
}

/// The planes about the pixels `first` to `last` of the run, at their own place or, when `shift`, at their shifted one.
[[gnu::always_inline]] inline GroupPlanes FindGroupPlanes(const LaneRun& run, int first, int last, bool shift)
{
    if (!run.covered)
        return {~uint32_t(0), 0};
    const int64_t u0 = run.u + first * run.stepU + (shift ? run.shiftU : 0), u1 = u0 + (last - first) * run.stepU;
    const int64_t v0 = run.v + first * run.stepV + (shift ? run.shiftV : 0), v1 = v0 + (last - first) * run.stepV;
    // A pixel takes the texel at its position and those right of and below it; beyond the sprite, the border's.
    const int64_t left = std::min(u0, u1) >> 16, right = (std::max(u0, u1) >> 16) + 1;
    const int64_t top = std::min(v0, v1) >> 16, bottom = (std::max(v0, v1) >> 16) + 1;
    if (right < 0 || left >= run.width || bottom < 0 || top >= run.height)
        return {};
    const bool within = left >= 0 && right < run.width && top >= 0 && bottom < run.height;
    const int blockBits = std::countr_zero(unsigned(run.block));
    const auto block = [&](int64_t texel, int size) {
        return int(std::clamp<int64_t>(texel, 0, size - 1)) >> blockBits;
    };
    return PlanesOfSquares(run.covered, run.whole, run.blocksAcross, block(left, run.width), block(right, run.width),
                           block(top, run.height), block(bottom, run.height), within && run.whole);
}

/// Runs of this many pixels or fewer find each group's squares as FindGroupPlanes does: for two groups or fewer,
/// knowing that the run lies on the sprite costs more than it saves.
constexpr int kWithinLeast = 16;

/// FindGroupPlanes for the groups of one run, at their own places or at their shifted ones. A run that keeps to one
/// row of texels, as a sprite that is not turned has, finds its squares' row once, and takes the planes of the two
/// rows of texels that it reads where the sprite has them.
class GroupFinder {
public:
    /// A finder of the shifted places is asked only where the run shifts some of its layers.
    [[gnu::always_inline]] GroupFinder(const LaneRun& run, bool shift)
        : m_run(run), m_shift(shift), m_u(run.u + (shift ? run.shiftU : 0)), m_oneRow(run.stepV == 0 && run.covered)
    {
        if (shift && !run.shifts)
            m_oneRow = false;
        if (!m_oneRow) {
            KnowWithin();
            return;
        }
        const int64_t top = (run.v + (shift ? run.shiftV : 0)) >> 16, bottom = top + 1;
        m_off = bottom < 0 || top >= run.height;
        m_rowWithin = top >= 0 && bottom < run.height;
        m_blockBits = std::countr_zero(unsigned(run.block));
        const bool rows = run.rowCovered != nullptr;
        m_covered = rows ? run.rowCovered : run.covered;
        m_whole = rows ? run.rowWhole : run.whole;
        const auto row = [&](int64_t texel) {
            return int(std::clamp<int64_t>(texel, 0, run.height - 1)) >> (rows ? 0 : m_blockBits);
        };
        m_fromY = row(top);
        m_toY = row(bottom);
    }

    [[gnu::always_inline]] GroupPlanes At(int first, int last) const
    {
        if (m_within)
            return WithinAt(first, last);
        if (!m_oneRow)
            return FindGroupPlanes(m_run, first, last, m_shift);
        if (m_off)
            return {};
        const LaneRun& run = m_run;
        const int64_t u0 = m_u + first * run.stepU, u1 = u0 + (last - first) * run.stepU;
        const int64_t left = std::min(u0, u1) >> 16, right = (std::max(u0, u1) >> 16) + 1;
        if (right < 0 || left >= run.width)
            return {};
        const bool whole = m_rowWithin && left >= 0 && right < run.width && m_whole;
        const int fromX = int(std::clamp<int64_t>(left, 0, run.width - 1)) >> m_blockBits;
        const int toX = int(std::clamp<int64_t>(right, 0, run.width - 1)) >> m_blockBits;
        return PlanesOfSquares(m_covered, m_whole, run.blocksAcross, fromX, toX, m_fromY, m_toY, whole);
    }

private:
    /// Whether every pixel of a turned or bent run, and the texels right of and below it, lies on the sprite: its
    /// places move evenly, so its two ends bound them all, and no group's squares need clamping.
    [[gnu::always_inline]] void KnowWithin()
    {
        const LaneRun& run = m_run;
        if (!run.covered || !run.whole || run.count <= kWithinLeast)
            return;
        m_v = run.v + (m_shift ? run.shiftV : 0);
        const int64_t last = run.count - 1;
        const int64_t u1 = m_u + last * run.stepU, v1 = m_v + last * run.stepV;
        const int64_t left = std::min(m_u, u1) >> 16, right = (std::max(m_u, u1) >> 16) + 1;
        const int64_t top = std::min(m_v, v1) >> 16, bottom = (std::max(m_v, v1) >> 16) + 1;
        m_within = left >= 0 && right < run.width && top >= 0 && bottom < run.height;
        m_blockBits = std::countr_zero(unsigned(run.block));
    }

    /// FindGroupPlanes for a run that lies wholly on the sprite.
    [[gnu::always_inline]] GroupPlanes WithinAt(int first, int last) const
    {
        const LaneRun& run = m_run;
        const int64_t u0 = m_u + first * run.stepU, u1 = u0 + (last - first) * run.stepU;
        const int64_t v0 = m_v + first * run.stepV, v1 = v0 + (last - first) * run.stepV;
        const int fromX = int(std::min(u0, u1) >> 16) >> m_blockBits;
        const int toX = int((std::max(u0, u1) >> 16) + 1) >> m_blockBits;
        const int fromY = int(std::min(v0, v1) >> 16) >> m_blockBits;
        const int toY = int((std::max(v0, v1) >> 16) + 1) >> m_blockBits;
        return PlanesOfSquares(run.covered, run.whole, run.blocksAcross, fromX, toX, fromY, toY, true);
    }

    const LaneRun& m_run;
    bool m_shift;
    int64_t m_u;
    int64_t m_v = 0;
    bool m_within = false;
    bool m_oneRow;
    bool m_off = false, m_rowWithin = false;
    /// The squares, or the rows of texels, that the run reads.
    const uint32_t* m_covered = nullptr;
    const uint32_t* m_whole = nullptr;
    int m_fromY = 0, m_toY = 0, m_blockBits = 0;
};

/// The planes of the layers that sample at the pixels' own places, or at the shifted ones.
uint32_t PlaneBitsOf(std::span<const LaneLayer> layers, bool shifted)
{
    uint32_t bits = 0;
    for (const LaneLayer& layer : layers)
        if (layer.shifted == shifted)
            bits |= layer.bit;
    return bits;
}

uint32_t PlainBits(const LaneRun& run, std::span<const LaneLayer> layers)
{
    return run.layersKnown ? run.plainBits : PlaneBitsOf(layers, false);
}

uint32_t ShiftedBits(const LaneRun& run, std::span<const LaneLayer> layers)
{
    return run.layersKnown ? run.shiftedBits : PlaneBitsOf(layers, true);
}

/// Whether every plane of these that draws about a group covers it wholly, so that the group reads no texel.
[[gnu::always_inline]] inline bool Wholly(GroupPlanes planes, uint32_t bits)
{
    return planes.whole && (planes.any & ~planes.whole & bits) == 0;
}

// SSE2: eight pixels in 16-bit lanes. The blends' products of two 16-bit numbers are kept as their two halves.

constexpr int kSse2Lanes = 8;

/// Where the eight pixels of a group sample the sprite, as Locate finds it for each.
struct Sse2Sample {
    alignas(16) int16_t ax[kSse2Lanes], ay[kSse2Lanes], valid[kSse2Lanes];
    int32_t at[kSse2Lanes];
    bool any = false;
    /// The planes about it.
    GroupPlanes planes;
};

/// The low 32 bits of each product of 32-bit lanes.
__m128i MultiplyLowSse2(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

/// Where the pixels `first` to `first + count - 1` of the run sample the sprite, as Locate finds it for each; the
/// lanes past them sample nothing. Positions fit 32 bits (FitsLanes), so their sums and products wrap to the right
/// values.
void LocateGroup(const LaneRun& run, int first, int count, int64_t shiftU, int64_t shiftV, Sse2Sample& sample)
{
    const int64_t u0 = run.u + first * run.stepU + shiftU, v0 = run.v + first * run.stepV + shiftV;
    const auto stepsOf = [](int64_t step, int from) {
        return _mm_setr_epi32(int32_t(from * step), int32_t((from + 1) * step), int32_t((from + 2) * step),
                              int32_t((from + 3) * step));
    };
    const __m128i before = _mm_set1_epi32(-2), width = _mm_set1_epi32(run.width), height = _mm_set1_epi32(run.height);
    const __m128i one = _mm_set1_epi32(1), bytes = _mm_set1_epi32(0xFF), stride = _mm_set1_epi32(run.stride);
    __m128i ax[2], ay[2], valid[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i u = _mm_add_epi32(_mm_set1_epi32(int32_t(u0)), stepsOf(run.stepU, 4 * half));
        const __m128i v = _mm_add_epi32(_mm_set1_epi32(int32_t(v0)), stepsOf(run.stepV, 4 * half));
        const __m128i ix = _mm_srai_epi32(u, 16), iy = _mm_srai_epi32(v, 16);
        const __m128i lanes = _mm_setr_epi32(4 * half, 4 * half + 1, 4 * half + 2, 4 * half + 3);
        valid[half] =
            _mm_and_si128(_mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, before), _mm_cmpgt_epi32(iy, before)),
                                        _mm_and_si128(_mm_cmpgt_epi32(width, ix), _mm_cmpgt_epi32(height, iy))),
                          _mm_cmpgt_epi32(_mm_set1_epi32(count), lanes));
        const __m128i at = _mm_add_epi32(MultiplyLowSse2(_mm_add_epi32(iy, one), stride), _mm_add_epi32(ix, one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sample.at + 4 * half), _mm_and_si128(at, valid[half]));
        ax[half] = _mm_and_si128(_mm_srli_epi32(u, 8), bytes);
        ay[half] = _mm_and_si128(_mm_srli_epi32(v, 8), bytes);
    }
    const __m128i inside = _mm_packs_epi32(valid[0], valid[1]);
    _mm_store_si128(reinterpret_cast<__m128i*>(sample.valid), inside);
    _mm_store_si128(reinterpret_cast<__m128i*>(sample.ax), _mm_and_si128(_mm_packs_epi32(ax[0], ax[1]), inside));
    _mm_store_si128(reinterpret_cast<__m128i*>(sample.ay), _mm_and_si128(_mm_packs_epi32(ay[0], ay[1]), inside));
    sample.any = _mm_movemask_epi8(inside) != 0;
}

/// Marks the first `count` pixels of a group as on the sprite, where every plane that draws about it covers it wholly
/// and no texel is read.
void LocateWhollyCovered(Sse2Sample& sample, int count)
{
    for (int i = 0; i < kSse2Lanes; ++i)
        sample.valid[i] = i < count ? int16_t(-1) : int16_t(0);
    sample.any = true;
}

/// Unsigned a < b for 16-bit lanes, as all ones.
__m128i LessSse2(__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
    return _mm_cmplt_epi16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
}

/// The paint's weight at each lane's coverage: (coverage x alpha) >> 24.
__m128i WeightSse2(__m128i coverage, int64_t alpha)
{
    if (alpha == kOpaqueAlpha)
        return _mm_add_epi16(coverage, _mm_srli_epi16(coverage, 8));
    // alpha = 256 k + r, so that the weight is the high half of coverage x k + (coverage x r) >> 8.
    const __m128i k = _mm_set1_epi16(int16_t(alpha >> 8)), r = _mm_set1_epi16(int16_t((alpha & 0xFF) << 8));
    const __m128i low = _mm_mullo_epi16(coverage, k);
    const __m128i sum = _mm_add_epi16(low, _mm_mulhi_epu16(coverage, r));
    return _mm_sub_epi16(_mm_mulhi_epu16(coverage, k), LessSse2(sum, low));
}

/// The weight of a layer at each of the group's pixels: 0 where its texels have nothing, or the pixel is off the
/// sprite. Marks the pixels where they have something.
[[gnu::always_inline]] inline __m128i WeighSse2(const LaneLayer& layer, const Sse2Sample& sample, __m128i valid,
                                                __m128i& touched, ptrdiff_t stride)
{
    const __m128i zero = _mm_setzero_si128(), bytes = _mm_set1_epi16(0xFF), whole = _mm_set1_epi16(256);
    const uint8_t* base = layer.plane - stride - 1;
    // Each pixel's two texels of a row as a word, built in registers.
    const auto row = [&]<int... lane>(const uint8_t* from, std::integer_sequence<int, lane...>)
    {
        const auto pair = [&](int at) {
            uint16_t texels;
            std::memcpy(&texels, from + at, 2);
            return int16_t(texels);
        };
        return _mm_setr_epi16(pair(sample.at[lane])...);
    };
    const __m128i upperTexels = row(base, std::make_integer_sequence<int, kSse2Lanes>());
    const __m128i lowerTexels = row(base + stride, std::make_integer_sequence<int, kSse2Lanes>());
    const __m128i empty = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(upperTexels, lowerTexels), valid), zero);
    if (_mm_movemask_epi8(empty) == 0xFFFF)
        return zero;
    touched = _mm_or_si128(touched, _mm_andnot_si128(empty, valid));
    const __m128i ax = _mm_load_si128(reinterpret_cast<const __m128i*>(sample.ax));
    const __m128i ay = _mm_load_si128(reinterpret_cast<const __m128i*>(sample.ay));
    const __m128i left = _mm_sub_epi16(whole, ax), top = _mm_sub_epi16(whole, ay);
    const __m128i upper = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(upperTexels, bytes), left),
                                        _mm_mullo_epi16(_mm_srli_epi16(upperTexels, 8), ax));
    const __m128i lower = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(lowerTexels, bytes), left),
                                        _mm_mullo_epi16(_mm_srli_epi16(lowerTexels, 8), ax));
    // (upper (256 - ay) + lower ay) >> 8, with each row split into its high and low bytes.
    const __m128i high =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(upper, 8), top), _mm_mullo_epi16(_mm_srli_epi16(lower, 8), ay));
    const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(upper, bytes), top),
                                      _mm_mullo_epi16(_mm_and_si128(lower, bytes), ay));
    const __m128i coverage = _mm_add_epi16(high, _mm_srli_epi16(low, 8));
    return _mm_and_si128(WeightSse2(coverage, layer.alpha), valid);
}

/// c + ((paint - c) m >> 16) in each lane, the shift a floor as the plain routine's: where the paint is below c, the
/// high half of (c - paint) m taken up where its low half is not 0. A weight of 0 leaves c.
[[gnu::always_inline]] inline __m128i BlendSse2(__m128i c, __m128i paint, __m128i m)
{
    const __m128i rise = _mm_subs_epu16(paint, c), fall = _mm_subs_epu16(c, paint);
    // -1 where the fall's product is whole in 1/65536.
    const __m128i exact = _mm_cmpeq_epi16(_mm_mullo_epi16(fall, m), _mm_setzero_si128());
    const __m128i down = _mm_add_epi16(_mm_add_epi16(_mm_mulhi_epu16(fall, m), exact), _mm_set1_epi16(1));
    return _mm_sub_epi16(_mm_add_epi16(c, _mm_mulhi_epu16(rise, m)), down);
}

/// A group's eight pixels, each channel in a 16-bit lane in 1/256.
[[gnu::always_inline]] inline void UnpackChannelsSse2(__m128i first, __m128i second, __m128i (&channels)[4])
{
    const __m128i zero = _mm_setzero_si128();
    // Pixels 0 to 3 and 4 to 7, interleaved byte by byte until each channel's eight bytes lie together.
    const __m128i a = _mm_unpacklo_epi8(first, second), b = _mm_unpackhi_epi8(first, second);
    const __m128i c = _mm_unpacklo_epi8(a, b), d = _mm_unpackhi_epi8(a, b);
    const __m128i blueGreen = _mm_unpacklo_epi8(c, d), redAlpha = _mm_unpackhi_epi8(c, d);
    channels[0] = _mm_unpacklo_epi8(zero, blueGreen);
    channels[1] = _mm_unpackhi_epi8(zero, blueGreen);
    channels[2] = _mm_unpacklo_epi8(zero, redAlpha);
    channels[3] = _mm_unpackhi_epi8(zero, redAlpha);
}

/// The channels rounded back to pixels, 0 to 3 in `first` and 4 to 7 in `second`; a picture's alpha 255.
template <bool Layer>
[[gnu::always_inline]] inline void PackChannelsSse2(const __m128i (&channels)[4], __m128i& first, __m128i& second)
{
    const __m128i half = _mm_set1_epi16(128);
    const auto rounded = [&](int c) { return _mm_srli_epi16(_mm_add_epi16(channels[c], half), 8); };
    const __m128i blueGreen = _mm_or_si128(rounded(0), _mm_slli_epi16(rounded(1), 8));
    const __m128i alpha = Layer ? _mm_slli_epi16(rounded(3), 8) : _mm_set1_epi16(int16_t(0xFF00));
    const __m128i redAlpha = _mm_or_si128(rounded(2), alpha);
    first = _mm_unpacklo_epi16(blueGreen, redAlpha);
    second = _mm_unpackhi_epi16(blueGreen, redAlpha);
}

/// The group's first `count` pixels, read and written through a spare group where they are fewer than eight.
class Sse2Pixels {
public:
    Sse2Pixels(uint8_t* pixels, int count) : m_pixels(pixels), m_count(count)
    {
        m_at = pixels;
        if (count < kSse2Lanes) {
            std::memset(m_spare, 0, sizeof m_spare);
            std::memcpy(m_spare, pixels, size_t(count) * 4);
            m_at = m_spare;
        }
        first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at));
        second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at + 16));
    }

    /// Writes `laid` where `drawn`, a 16-bit lane for each pixel, is all ones.
    void Store(__m128i laidFirst, __m128i laidSecond, __m128i drawn)
    {
        const __m128i low = _mm_unpacklo_epi16(drawn, drawn), high = _mm_unpackhi_epi16(drawn, drawn);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_at),
                         _mm_or_si128(_mm_and_si128(low, laidFirst), _mm_andnot_si128(low, first)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m_at + 16),
                         _mm_or_si128(_mm_and_si128(high, laidSecond), _mm_andnot_si128(high, second)));
        if (m_at == m_spare)
            std::memcpy(m_pixels, m_spare, size_t(m_count) * 4);
    }

    __m128i first, second;

private:
    uint8_t* m_pixels;
    int m_count;
    uint8_t* m_at;
    alignas(16) uint8_t m_spare[kSse2Lanes * 4];
};

/// `Layer` is the run's `layer`, as for ShadeGroupAvx2.
template <bool Layer>
void ShadeGroupSse2(std::span<const LaneLayer> layers, uint8_t* pixels, int count, ptrdiff_t stride,
                    const Sse2Sample& plain, const Sse2Sample& shifted)
{
    Sse2Pixels group(pixels, count);
    __m128i channels[4];
    UnpackChannelsSse2(group.first, group.second, channels);
    constexpr int channelCount = Layer ? 4 : 3;
    const __m128i zero = _mm_setzero_si128();
    __m128i touched = zero;
    for (const LaneLayer& layer : layers) {
        const Sse2Sample& sample = layer.shifted ? shifted : plain;
        if (!sample.any || !(sample.planes.any & layer.bit))
            continue;
        const __m128i valid = _mm_load_si128(reinterpret_cast<const __m128i*>(sample.valid));
        __m128i m;
        if (sample.planes.whole & layer.bit) {
            touched = _mm_or_si128(touched, valid);
            m = _mm_and_si128(_mm_set1_epi16(int16_t((kWholeCoverage * layer.alpha) >> 24)), valid);
        } else {
            m = WeighSse2(layer, sample, valid, touched, stride);
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(m, zero)) == 0xFFFF)
            continue;
        const int paint[4]{layer.blue, layer.green, layer.red, 255};
#pragma GCC unroll 4
        for (int c = 0; c < channelCount; ++c)
            channels[c] = BlendSse2(channels[c], _mm_set1_epi16(int16_t(paint[c] << 8)), m);
    }
    if (_mm_movemask_epi8(touched) == 0)
        return;
    __m128i first, second;
    PackChannelsSse2<Layer>(channels, first, second);
    group.Store(first, second, touched);
}

/// ShadeGroupSse2 for a group where every plane of the layers that draws about it, at the pixels' own places and at
/// the shifted ones, covers it wholly: one weight for each plane, and every pixel of the group laid.
template <bool Layer>
void ShadeWholeGroupSse2(std::span<const LaneLayer> layers, uint8_t* pixels, int count, uint32_t plainPlanes,
                         uint32_t shiftedPlanes)
{
    Sse2Pixels group(pixels, count);
    __m128i channels[4];
    UnpackChannelsSse2(group.first, group.second, channels);
    constexpr int channelCount = Layer ? 4 : 3;
    bool touched = false;
    for (const LaneLayer& layer : layers) {
        if (!((layer.shifted ? shiftedPlanes : plainPlanes) & layer.bit))
            continue;
        touched = true;
        const __m128i m = _mm_set1_epi16(int16_t((kWholeCoverage * layer.alpha) >> 24));
        const int paint[4]{layer.blue, layer.green, layer.red, 255};
#pragma GCC unroll 4
        for (int c = 0; c < channelCount; ++c)
            channels[c] = BlendSse2(channels[c], _mm_set1_epi16(int16_t(paint[c] << 8)), m);
    }
    if (!touched)
        return;
    __m128i first, second;
    PackChannelsSse2<Layer>(channels, first, second);
    group.Store(first, second, _mm_set1_epi16(-1));
}

/// The pixels of the run's first group: `lanes`, or the run's last few where it ends on an outline's edge and starts
/// inside or outside it, as the runs that end at a sprite's right edge do: the edge then falls in one group rather than
/// across two, and fewer groups weigh the planes texel by texel. Pixels are laid the same whatever the grouping.
[[gnu::always_inline]] inline int LeadGroup(const LaneRun& run, const GroupFinder& finder, uint32_t plainBits,
                                            int lanes)
{
    const int rest = run.count % lanes;
    if (rest == 0 || run.count <= lanes || !run.covered)
        return lanes;
    const auto edge = [&](GroupPlanes planes) { return planes.any != 0 && !Wholly(planes, plainBits); };
    return edge(finder.At(run.count - 1, run.count - 1)) && !edge(finder.At(0, 0)) ? rest : lanes;
}

template <bool Layer>
void ShadeRunSse2(const LaneRun& given, std::span<const LaneLayer> layers)
{
    // A copy of its own, which the pixels written cannot alias, so that the run's fields stay in registers.
    const LaneRun run = given;
    const uint32_t plainBits = PlainBits(run, layers), shiftedBits = ShiftedBits(run, layers);
    const GroupFinder plainFinder(run, false), shiftedFinder(run, true);
    const int lead = LeadGroup(run, plainFinder, plainBits, kSse2Lanes);
    Sse2Sample plain, shifted;
    shifted.any = false;
    for (int first = 0, count = 0; first < run.count; first += count) {
        count = std::min(first == 0 ? lead : kSse2Lanes, run.count - first);
        const int last = first + count - 1;
        plain.planes = plainFinder.At(first, last);
        shifted.planes = run.shifts ? shiftedFinder.At(first, last) : GroupPlanes{};
        if ((plain.planes.any | shifted.planes.any) == 0)
            continue;
        uint8_t* pixels = run.pixels + size_t(first) * 4;
        const bool plainWholly = Wholly(plain.planes, plainBits);
        const bool shiftedWholly = run.shifts && Wholly(shifted.planes, shiftedBits);
        // Planes that draw nothing about the group leave it as they would at any place.
        if ((plain.planes.any == 0 || plainWholly) && (shifted.planes.any == 0 || shiftedWholly)) {
            ShadeWholeGroupSse2<Layer>(layers, pixels, count, plain.planes.any, shifted.planes.any);
            continue;
        }
        if (plainWholly)
            LocateWhollyCovered(plain, count);
        else
            LocateGroup(run, first, count, 0, 0, plain);
        if (shiftedWholly)
            LocateWhollyCovered(shifted, count);
        else if (run.shifts)
            LocateGroup(run, first, count, run.shiftU, run.shiftV, shifted);
        if (plain.any || shifted.any)
            ShadeGroupSse2<Layer>(layers, pixels, count, run.stride, plain, shifted);
    }
}

// AVX2: eight pixels in 32-bit lanes, where every product fits.

constexpr int kAvx2Lanes = 8;

struct Avx2Sample {
    __m256i at, across, down, valid;
    alignas(32) int32_t offsets[8];
    bool any;
    GroupPlanes planes;
    /// When every pixel lies on the sprite, in one row of texels, within a few texels of each other: where the texels
    /// that they read begin, and the bytes of them that each takes, as WeighAvx2 spreads them.
    bool inRow = false;
    int32_t rowStart = 0;
    __m256i rowPairs;
};

/// The texels a group may read in one row, as one load of 16 bytes: each pixel takes one and the one after it.
constexpr int kRowReach = 14;

/// All ones in the lanes below `count`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LanesBelow(int count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

/// Where the pixels `first` to `first + count - 1` of the run sample the sprite; the lanes past them sample nothing.
[[gnu::target("avx2"), gnu::always_inline]] inline Avx2Sample LocateAvx2(const LaneRun& run, int first, int count,
                                                                         int64_t shiftU, int64_t shiftV)
{
    // Positions fit 32 bits (FitsLanes), so their sums and products wrap to the right values.
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const int64_t u0 = run.u + first * run.stepU + shiftU, v0 = run.v + first * run.stepV + shiftV;
    const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u0)),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(run.stepU))));
    const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v0)),
                                       _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(run.stepV))));
    const __m256i ix = _mm256_srai_epi32(u, 16), iy = _mm256_srai_epi32(v, 16);
    const __m256i before = _mm256_set1_epi32(-2);
    __m256i valid = _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(ix, before), _mm256_cmpgt_epi32(iy, before)),
                                     _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(run.width), ix),
                                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(run.height), iy)));
    if (count < kAvx2Lanes)
        valid = _mm256_and_si256(valid, LanesBelow(count));
    const __m256i one = _mm256_set1_epi32(1), bytes = _mm256_set1_epi32(0xFF);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(iy, one), _mm256_set1_epi32(run.stride)),
                                        _mm256_add_epi32(ix, one));
    const __m256i ax = _mm256_and_si256(_mm256_srli_epi32(u, 8), bytes);
    const __m256i ay = _mm256_and_si256(_mm256_srli_epi32(v, 8), bytes);
    Avx2Sample sample;
    sample.at = _mm256_and_si256(at, valid);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sample.offsets), sample.at);
    // The weights of the left and right texels as a pair of 16-bit words, for one multiply-add.
    sample.across = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), ax), _mm256_slli_epi32(ax, 16));
    sample.down = ay;
    sample.valid = valid;
    sample.any = !_mm256_testz_si256(valid, valid);
    // Positions step evenly, so the first pixel and the last bound them all.
    const int64_t lastU = u0 + (count - 1) * run.stepU, lastV = v0 + (count - 1) * run.stepV;
    const int64_t firstColumn = u0 >> 16, lastColumn = lastU >> 16, row = v0 >> 16;
    const int64_t leftColumn = std::min(firstColumn, lastColumn);
    sample.inRow = row == lastV >> 16 && row > -2 && row < run.height && leftColumn > -2 &&
                   std::max(firstColumn, lastColumn) < run.width && std::abs(lastColumn - firstColumn) <= kRowReach;
    if (sample.inRow) {
        sample.rowStart = int32_t((row + 1) * run.stride + leftColumn + 1);
        const __m256i within = _mm256_sub_epi32(at, _mm256_set1_epi32(sample.rowStart));
        // Bytes (within, none, within + 1, none) of each lane; an index with its top bit set takes zero.
        sample.rowPairs = _mm256_or_si256(_mm256_or_si256(within, _mm256_slli_epi32(_mm256_add_epi32(within, one), 16)),
                                          _mm256_set1_epi32(int32_t(0x80008000u)));
    }
    return sample;
}

/// The four bytes at each of eight offsets.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GatherAvx2(const int* from, const int32_t* offsets)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(from);
    int32_t words[8];
    for (int lane = 0; lane < 8; ++lane)
        std::memcpy(&words[lane], bytes + offsets[lane], 4);
    const __m128i low = _mm_setr_epi32(words[0], words[1], words[2], words[3]);
    const __m128i high = _mm_setr_epi32(words[4], words[5], words[6], words[7]);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

/// Each pixel's texel and the one after it, from a row of them read at once, as WeighAvx2 spreads them. The plane's
/// padding holds the bytes that the load reads past its last row.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i RowPairsAvx2(const int* from, const Avx2Sample& sample)
{
    const __m128i texels =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const uint8_t*>(from) + sample.rowStart));
    return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(texels), sample.rowPairs);
}

/// The weight of a layer at each of the group's pixels, as WeighSse2 finds it.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeighAvx2(const LaneLayer& layer, const Avx2Sample& sample,
                                                                     __m256i& touched, int stride)
{
    const __m256i pairs = _mm256_set1_epi32(0xFFFF);
    // Each texel pair's two bytes spread into 16-bit words.
    const __m256i spread = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4,
                                            -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const auto* base = reinterpret_cast<const int*>(layer.plane - stride - 1);
    const auto* below = reinterpret_cast<const int*>(layer.plane - 1);
    __m256i upperPair, lowerPair;
    if (sample.inRow) {
        upperPair = RowPairsAvx2(base, sample);
        lowerPair = RowPairsAvx2(below, sample);
    } else {
        upperPair = _mm256_shuffle_epi8(_mm256_and_si256(GatherAvx2(base, sample.offsets), pairs), spread);
        lowerPair = _mm256_shuffle_epi8(_mm256_and_si256(GatherAvx2(below, sample.offsets), pairs), spread);
    }
    const __m256i any = _mm256_and_si256(_mm256_or_si256(upperPair, lowerPair), sample.valid);
    if (_mm256_testz_si256(any, any))
        return _mm256_setzero_si256();
    touched = _mm256_or_si256(touched, any);
    const __m256i upper = _mm256_madd_epi16(upperPair, sample.across);
    const __m256i lower = _mm256_madd_epi16(lowerPair, sample.across);
    const __m256i coverage =
        _mm256_add_epi32(upper, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(lower, upper), sample.down), 8));
    // (coverage x alpha) >> 24, with alpha split at bit 16 so that each product fits 32 bits. The coverage fits the
    // low word of its lane, so the low part's product is the high half of a 16-bit one, the high word's being 0 x 0.
    const __m256i alphaHigh = _mm256_set1_epi32(int32_t(layer.alpha >> 16));
    const __m256i alphaLow = _mm256_set1_epi32(int32_t(layer.alpha & 0xFFFF));
    return _mm256_and_si256(
        _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(coverage, alphaHigh), _mm256_mulhi_epu16(coverage, alphaLow)), 8),
        sample.valid);
}

/// The shuffle that moves byte `from` of each 32-bit lane to its byte `to`, and clears the others.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LaneByteMove(int from, int to)
{
    int32_t lanes[4];
    for (int j = 0; j < 4; ++j)
        lanes[j] = int32_t(0x80808080u ^ (uint32_t(0x80 ^ (4 * j + from)) << (8 * to)));
    return _mm256_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3], lanes[0], lanes[1], lanes[2], lanes[3]);
}

/// A group's pixels, the first `count` of them, each channel in a 32-bit lane in 1/256: the last pixels of a run are
/// read in the lanes that they take alone.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadChannelsAvx2(const uint8_t* pixels, int count,
                                                                            __m256i (&channels)[4])
{
    const __m256i original = count == kAvx2Lanes
                                 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels))
                                 : _mm256_maskload_epi32(reinterpret_cast<const int*>(pixels), LanesBelow(count));
    // Each lane's byte of the channel moved to its second byte.
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c)
        channels[c] = _mm256_shuffle_epi8(original, LaneByteMove(c, 1));
    return original;
}

/// Lays a layer that covers every pixel wholly, with one weight for all of them.
template <bool Layer>
[[gnu::target("avx2"), gnu::always_inline]] inline void LayWholeAvx2(const LaneLayer& layer, __m256i (&channels)[4])
{
    constexpr int channelCount = Layer ? 4 : 3;
    const int paint[4]{layer.blue, layer.green, layer.red, 255};
    const uint32_t weight = uint32_t((kWholeCoverage * layer.alpha) >> 24);
    const __m256i rest = _mm256_set1_epi32(int32_t(65536 - weight));
    // The paint's part is below 1 << 32, and wraps as the lanes' products do.
#pragma GCC unroll 4
    for (int c = 0; c < channelCount; ++c)
        channels[c] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(channels[c], rest),
                                                         _mm256_set1_epi32(int32_t(uint32_t(paint[c] << 8) * weight))),
                                        16);
}

/// The channels rounded back to pixels; a picture's alpha 255.
template <bool Layer>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PackChannelsAvx2(const __m256i (&channels)[4])
{
    const __m256i half = _mm256_set1_epi32(128);
    // A channel rounded is its lane's second byte, the bytes above it 0: moved to the channel's byte.
    __m256i rounded[4];
#pragma GCC unroll 4
    for (int c = 0; c < (Layer ? 4 : 3); ++c)
        rounded[c] = _mm256_shuffle_epi8(_mm256_add_epi32(channels[c], half), LaneByteMove(1, c));
    const __m256i laid = _mm256_or_si256(_mm256_or_si256(rounded[0], rounded[1]), rounded[2]);
    return _mm256_or_si256(laid, Layer ? rounded[3] : _mm256_set1_epi32(int32_t(0xFF000000u)));
}

/// `Layer` is the run's `layer`: a constant, so that the channels stay in registers through the loop over the layers.
template <bool Layer>
[[gnu::target("avx2"), gnu::always_inline]] inline void
ShadeGroupAvx2(const LaneRun& run, std::span<const LaneLayer> layers, uint8_t* pixels, int count,
               const Avx2Sample& plain, const Avx2Sample& shifted)
{
    // The last pixels of a run are read and written in the lanes that they take alone.
    const bool whole = count == kAvx2Lanes;
    __m256i channels[4];
    const __m256i original = LoadChannelsAvx2(pixels, count, channels);
    constexpr int channelCount = Layer ? 4 : 3;
    __m256i touched = _mm256_setzero_si256();
    const int stride = run.stride;
    for (const LaneLayer& layer : layers) {
        const Avx2Sample& sample = layer.shifted ? shifted : plain;
        if (!sample.any || !(sample.planes.any & layer.bit))
            continue;
        if (sample.planes.whole & layer.bit) {
            // One weight for every pixel: the lanes off the sprite or past the run change, but are not laid.
            touched = _mm256_or_si256(touched, sample.valid);
            LayWholeAvx2<Layer>(layer, channels);
            continue;
        }
        const int paint[4]{layer.blue, layer.green, layer.red, 255};
        const __m256i m = WeighAvx2(layer, sample, touched, stride);
        // A layer that weighs nothing at every pixel leaves the channels as they are.
        if (_mm256_testz_si256(m, m))
            continue;
        // c + ((paint - c) m >> 16) = ((c << 16) + (paint - c) m) >> 16 = (c (65536 - m) + paint m) >> 16, which
        // stays below 1 << 32, so the low 32 bits of the products wrap to it. The paint's part does not wait for the
        // layer before, so each layer adds one product to the chain of a channel, where it added a difference too.
        const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(65536), m);
#pragma GCC unroll 4
        for (int c = 0; c < channelCount; ++c)
            channels[c] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(channels[c], rest),
                                                             _mm256_mullo_epi32(_mm256_set1_epi32(paint[c] << 8), m)),
                                            16);
    }
    if (_mm256_testz_si256(touched, touched))
        return;
    const __m256i laid = PackChannelsAvx2<Layer>(channels);
    const __m256i drawn =
        _mm256_cmpeq_epi32(_mm256_cmpeq_epi32(touched, _mm256_setzero_si256()), _mm256_setzero_si256());
    if (whole)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), _mm256_blendv_epi8(original, laid, drawn));
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), drawn, laid);
}

/// ShadeGroupAvx2 for a group where every plane of the layers that draws about it, at the pixels' own places and at
/// the shifted ones, covers it wholly: one weight for each plane, and every pixel of the group laid.
template <bool Layer>
[[gnu::target("avx2"), gnu::always_inline]] inline void
ShadeWholeGroupAvx2(std::span<const LaneLayer> layers, uint8_t* pixels, int count, uint32_t plainPlanes,
                    uint32_t shiftedPlanes)
{
    __m256i channels[4];
    LoadChannelsAvx2(pixels, count, channels);
    bool touched = false;
    for (const LaneLayer& layer : layers) {
        if (!((layer.shifted ? shiftedPlanes : plainPlanes) & layer.bit))
            continue;
        touched = true;
        LayWholeAvx2<Layer>(layer, channels);
    }
    if (!touched)
        return;
    const __m256i laid = PackChannelsAvx2<Layer>(channels);
    if (count == kAvx2Lanes)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), laid);
    else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), LanesBelow(count), laid);
}

/// Where a group samples the sprite when every plane of its layers that draws about it covers it wholly, so that no
/// texel is read: each of the first `count` pixels lies on the sprite.
[[gnu::target("avx2"), gnu::always_inline]] inline Avx2Sample WhollyCovered(int count, GroupPlanes planes)
{
    Avx2Sample sample;
    sample.valid = LanesBelow(count);
    sample.any = true;
    sample.planes = planes;
    return sample;
}

template <bool Layer>
[[gnu::target("avx2")]] void ShadeRunAvx2(const LaneRun& given, std::span<const LaneLayer> layers)
{
    // A copy of its own, which the pixels written cannot alias, so that the run's fields stay in registers.
    const LaneRun run = given;
    const uint32_t plainBits = PlainBits(run, layers), shiftedBits = ShiftedBits(run, layers);
    const GroupFinder plainFinder(run, false), shiftedFinder(run, true);
    const int lead = LeadGroup(run, plainFinder, plainBits, kAvx2Lanes);
    Avx2Sample plain, shifted;
    shifted.any = false;
    for (int first = 0, count = 0; first < run.count; first += count) {
        count = std::min(first == 0 ? lead : kAvx2Lanes, run.count - first);
        const GroupPlanes plainPlanes = plainFinder.At(first, first + count - 1);
        const GroupPlanes shiftedPlanes = run.shifts ? shiftedFinder.At(first, first + count - 1) : GroupPlanes{};
        if ((plainPlanes.any | shiftedPlanes.any) == 0)
            continue;
        // Planes that draw nothing about the group leave it as they would at any place.
        if ((plainPlanes.any == 0 || Wholly(plainPlanes, plainBits)) &&
            (shiftedPlanes.any == 0 || Wholly(shiftedPlanes, shiftedBits))) {
            ShadeWholeGroupAvx2<Layer>(layers, run.pixels + size_t(first) * 4, count, plainPlanes.any,
                                       shiftedPlanes.any);
            continue;
        }
        if (Wholly(plainPlanes, plainBits)) {
            plain = WhollyCovered(count, plainPlanes);
        } else {
            plain = LocateAvx2(run, first, count, 0, 0);
            plain.planes = plainPlanes;
        }
        if (run.shifts && Wholly(shiftedPlanes, shiftedBits)) {
            shifted = WhollyCovered(count, shiftedPlanes);
        } else if (run.shifts) {
            shifted = LocateAvx2(run, first, count, run.shiftU, run.shiftV);
            shifted.planes = shiftedPlanes;
        }
        if (plain.any || shifted.any)
            ShadeGroupAvx2<Layer>(run, layers, run.pixels + size_t(first) * 4, count, plain, shifted);
    }
}

// Flattened sprites: each pixel takes the four texels about it, four channels each, and lays them over itself.

/// Where a flat run's pixel samples the sprite, and whether it takes anything: off the sprite, or where its four
/// texels are all empty, it is left as it is.
[[gnu::always_inline]] inline const uint8_t* FlatTexels(const FlatRun& run, int i, int& ax, int& ay)
{
    ptrdiff_t at = 0;
    if (!LocateIn(run.width, run.height, run.stride, run.u + i * run.stepU, run.v + i * run.stepV, at, ax, ay))
        return nullptr;
    const uint8_t* p = run.flat + at * 4;
    uint64_t upper, lower;
    std::memcpy(&upper, p, 8);
    std::memcpy(&lower, p + ptrdiff_t(run.stride) * 4, 8);
    return (upper | lower) == 0 ? nullptr : p;
}

void ShadeFlatPlain(const FlatRun& run)
{
    const ptrdiff_t stride = ptrdiff_t(run.stride) * 4;
    for (int i = 0; i < run.count; ++i) {
        int ax = 0, ay = 0;
        const uint8_t* p = FlatTexels(run, i, ax, ay);
        if (!p)
            continue;
        int sampled[4];
        for (int c = 0; c < 4; ++c) {
            const int c00 = p[c], c10 = p[4 + c], c01 = p[stride + c], c11 = p[stride + 4 + c];
            const int upper = (c00 << 8) + (c10 - c00) * ax, lower = (c01 << 8) + (c11 - c01) * ax;
            sampled[c] = ((upper << 8) + (lower - upper) * ay + (1 << 15)) >> 16;
        }
        // The premultiplied colour over the pixel, of a picture or of a layer.
        uint8_t* pixel = run.pixels + size_t(i) * 4;
        const int keep = 255 - sampled[3];
        for (int c = 0; c < (run.layer ? 4 : 3); ++c) {
            const int kept = pixel[c] * keep + 128;
            pixel[c] = uint8_t(std::min(255, sampled[c] + ((kept + (kept >> 8)) >> 8)));
        }
        if (!run.layer)
            pixel[3] = 255;
    }
}

/// Where a flat run's pixel `i`, and the one after it when it comes before `to`, sample the sprite, as FlatTexels
/// finds it for each: none for a pixel that takes nothing.
struct FlatPair {
    std::array<int, 2> ax{}, ay{};
    std::array<const uint8_t*, 2> p{};
    bool second = false;
};

[[gnu::always_inline]] inline FlatPair FlatPairAt(const FlatRun& run, int i, int to)
{
    FlatPair pair;
    pair.second = i + 1 < to;
    pair.p[0] = FlatTexels(run, i, pair.ax[0], pair.ay[0]);
    if (pair.second)
        pair.p[1] = FlatTexels(run, i + 1, pair.ax[1], pair.ay[1]);
    return pair;
}

/// Two texels at `a` in the low half and two at `b` in the high one.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i TexelPairsAvx2(const uint8_t* a, const uint8_t* b)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), 1);
}

constexpr int kFlatGroup = 8;

/// The texel that the pixels `first` to `first + kFlatGroup - 1` of a flat run all take, where the four texels about
/// each are the same: each painted plane covers the squares about them wholly or not at all, the same in each.
/// None where they may differ, or lie by the sprite's edge.
[[gnu::always_inline]] inline const uint8_t* UniformFlatTexel(const FlatRun& run, int first)
{
    if (!run.covered || !run.whole || !run.planes)
        return nullptr;
    const int64_t u0 = run.u + first * run.stepU, u1 = u0 + (kFlatGroup - 1) * run.stepU;
    const int64_t v0 = run.v + first * run.stepV, v1 = v0 + (kFlatGroup - 1) * run.stepV;
    const int64_t left = std::min(u0, u1) >> 16, right = (std::max(u0, u1) >> 16) + 1;
    const int64_t top = std::min(v0, v1) >> 16, bottom = (std::max(v0, v1) >> 16) + 1;
    if (left < 0 || right >= run.width || top < 0 || bottom >= run.height)
        return nullptr;
    const int blockBits = std::countr_zero(unsigned(run.block));
    const int fromX = int(left) >> blockBits, toX = int(right) >> blockBits;
    const int fromY = int(top) >> blockBits, toY = int(bottom) >> blockBits;
    const uint32_t pattern = run.covered[size_t(fromY) * size_t(run.blocksAcross) + size_t(fromX)] & run.planes;
    for (int by = fromY; by <= toY; ++by) {
        for (int bx = fromX; bx <= toX; ++bx) {
            const size_t square = size_t(by) * size_t(run.blocksAcross) + size_t(bx);
            if ((run.covered[square] & run.planes) != pattern || (run.whole[square] & run.planes) != pattern)
                return nullptr;
        }
    }
    return run.flat + (ptrdiff_t(v0 >> 16) + 1) * run.stride * 4 + (ptrdiff_t(u0 >> 16) + 1) * 4;
}

/// Four pixels under a premultiplied paint, each channel in a 16-bit lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendUniformAvx2(__m128i four, __m256i paint, __m256i keep,
                                                                            bool layer)
{
    const __m256i half = _mm256_set1_epi16(128), full = _mm256_set1_epi16(255);
    const __m256i pixel = _mm256_cvtepu8_epi16(four);
    const __m256i kept = _mm256_add_epi16(_mm256_mullo_epi16(pixel, keep), half);
    const __m256i laid = _mm256_min_epu16(
        full, _mm256_add_epi16(paint, _mm256_srli_epi16(_mm256_add_epi16(kept, _mm256_srli_epi16(kept, 8)), 8)));
    // The alpha of each pixel of a picture becomes 255.
    return layer ? laid : _mm256_or_si256(laid, _mm256_set1_epi64x(int64_t(0x00FF000000000000ull)));
}

/// A group whose pixels all take `texel` whole: the plain routine's blend of its premultiplied colour over each, in
/// 16-bit lanes, where every step of it fits.
[[gnu::target("avx2")]] void ShadeUniformAvx2(uint8_t* pixels, const uint8_t* texel, bool layer)
{
    uint32_t colour;
    std::memcpy(&colour, texel, 4);
    if (colour == 0)
        return;
    const __m256i paint = _mm256_cvtepu8_epi16(_mm_set1_epi32(int32_t(colour)));
    const __m256i keep = _mm256_set1_epi16(int16_t(255 - texel[3]));
    const __m256i both = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i low = BlendUniformAvx2(_mm256_castsi256_si128(both), paint, keep, layer);
    const __m256i high = BlendUniformAvx2(_mm256_extracti128_si256(both, 1), paint, keep, layer);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
}

/// A flattened sprite's run, with the plain routine's arithmetic: groups whose texels are all the same eight at a time
/// by `Uniform`, the others by `Pairs`, two pixels at a time.
template <auto Uniform, auto Pairs>
void ShadeFlatGroups(const FlatRun& run)
{
    for (int first = 0; first < run.count; first += kFlatGroup) {
        const int count = std::min(kFlatGroup, run.count - first);
        const uint8_t* texel = count == kFlatGroup ? UniformFlatTexel(run, first) : nullptr;
        if (texel)
            Uniform(run.pixels + size_t(first) * 4, texel, run.layer);
        else
            Pairs(run, first, first + count);
    }
}

/// The pixels `from` to `to` - 1 of the run, two at a time.
[[gnu::target("avx2")]] void ShadeFlatPairsAvx2(const FlatRun& run, int from, int to)
{
    const ptrdiff_t stride = ptrdiff_t(run.stride) * 4;
    // Each channel of the left texel beside the same channel of the right one, in 16 bits.
    const __m256i spread = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1,
                                            5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i full = _mm256_set1_epi32(255);
    const __m256i rounding = _mm256_set1_epi32(1 << 15), half = _mm256_set1_epi32(128);
    for (int i = from; i < to; i += 2) {
        const auto [ax, ay, p, second] = FlatPairAt(run, i, to);
        if (!p[0] && !p[1])
            continue;
        // A pixel that takes nothing reads the first one's texels, and is not written.
        const uint8_t* p0 = p[0] ? p[0] : p[1];
        const uint8_t* p1 = p[1] ? p[1] : p0;
        const __m256i upperTexels = _mm256_shuffle_epi8(TexelPairsAvx2(p0, p1), spread);
        const __m256i lowerTexels = _mm256_shuffle_epi8(TexelPairsAvx2(p0 + stride, p1 + stride), spread);
        const int across0 = ax[0] << 16 | (256 - ax[0]), across1 = ax[1] << 16 | (256 - ax[1]);
        const __m256i across =
            _mm256_setr_epi32(across0, across0, across0, across0, across1, across1, across1, across1);
        const __m256i down = _mm256_setr_epi32(ay[0], ay[0], ay[0], ay[0], ay[1], ay[1], ay[1], ay[1]);
        // upper = c00 (256 - ax) + c10 ax, which is (c00 << 8) + (c10 - c00) ax.
        const __m256i upper = _mm256_madd_epi16(upperTexels, across);
        const __m256i lower = _mm256_madd_epi16(lowerTexels, across);
        const __m256i sampled = _mm256_srai_epi32(
            _mm256_add_epi32(
                _mm256_add_epi32(_mm256_slli_epi32(upper, 8), _mm256_mullo_epi32(_mm256_sub_epi32(lower, upper), down)),
                rounding),
            16);
        uint8_t* pixels = run.pixels + size_t(i) * 4;
        uint64_t both = 0;
        std::memcpy(&both, pixels, second ? 8 : 4);
        const __m256i pixel = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(both)));
        const __m256i keep = _mm256_sub_epi32(full, _mm256_shuffle_epi32(sampled, 0xFF));
        const __m256i kept = _mm256_add_epi32(_mm256_mullo_epi32(pixel, keep), half);
        __m256i laid = _mm256_min_epi32(
            full, _mm256_add_epi32(sampled, _mm256_srli_epi32(_mm256_add_epi32(kept, _mm256_srli_epi32(kept, 8)), 8)));
        if (!run.layer)
            laid = _mm256_blend_epi32(laid, full, 0x88);
        const __m256i words = _mm256_packus_epi32(laid, laid);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const uint32_t first = uint32_t(_mm256_cvtsi256_si32(bytes));
        const uint32_t next = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
        if (p[0])
            std::memcpy(pixels, &first, 4);
        if (p[1])
            std::memcpy(pixels + 4, &next, 4);
    }
}

/// Pixels under a premultiplied paint, each channel in a 16-bit lane: the plain routine's blend, every step of which
/// fits.
[[gnu::always_inline]] inline __m128i BlendPremultipliedSse2(__m128i pixel, __m128i paint, __m128i keep, bool layer)
{
    const __m128i kept = _mm_add_epi16(_mm_mullo_epi16(pixel, keep), _mm_set1_epi16(128));
    const __m128i laid = _mm_min_epi16(
        _mm_set1_epi16(255), _mm_add_epi16(paint, _mm_srli_epi16(_mm_add_epi16(kept, _mm_srli_epi16(kept, 8)), 8)));
    // The alpha of each pixel of a picture becomes 255.
    return layer ? laid : _mm_or_si128(laid, _mm_set1_epi64x(int64_t(0x00FF000000000000ull)));
}

/// ShadeUniformAvx2 in SSE2, two pixels to a register.
void ShadeUniformSse2(uint8_t* pixels, const uint8_t* texel, bool layer)
{
    uint32_t colour;
    std::memcpy(&colour, texel, 4);
    if (colour == 0)
        return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i paint = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), zero);
    const __m128i keep = _mm_set1_epi16(int16_t(255 - texel[3]));
    for (int half = 0; half < 2; ++half) {
        auto* at = reinterpret_cast<__m128i*>(pixels + 16 * half);
        const __m128i four = _mm_loadu_si128(at);
        const __m128i low = BlendPremultipliedSse2(_mm_unpacklo_epi8(four, zero), paint, keep, layer);
        const __m128i high = BlendPremultipliedSse2(_mm_unpackhi_epi8(four, zero), paint, keep, layer);
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
}

/// A pixel's four channels sampled from its texels at `p`, a channel in each 32-bit lane, as ShadeFlatPlain weighs
/// them. Each row's pair of texels is weighed with one multiply-add; the rows' sums, which may pass 32767, are split
/// into their high and low bytes for the next.
[[gnu::always_inline]] inline __m128i SampleFlatSse2(const uint8_t* p, ptrdiff_t stride, int ax, int ay)
{
    const __m128i zero = _mm_setzero_si128();
    // Each channel of the left texel beside the same channel of the right one, in 16 bits.
    const auto pairs = [&](const uint8_t* row) {
        const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
        return _mm_unpacklo_epi16(words, _mm_srli_si128(words, 8));
    };
    const __m128i across = _mm_set1_epi32(ax << 16 | (256 - ax)), down = _mm_set1_epi32(ay << 16 | (256 - ay));
    const __m128i upper = _mm_madd_epi16(pairs(p), across), lower = _mm_madd_epi16(pairs(p + stride), across);
    // upper (256 - ay) + lower ay, which is (upper << 8) + (lower - upper) ay.
    const __m128i rows = _mm_or_si128(upper, _mm_slli_epi32(lower, 16));
    const __m128i high = _mm_madd_epi16(_mm_srli_epi16(rows, 8), down);
    const __m128i low = _mm_madd_epi16(_mm_and_si128(rows, _mm_set1_epi16(0xFF)), down);
    return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high, 8), low), _mm_set1_epi32(1 << 15)), 16);
}

/// The pixels `from` to `to` - 1 of the run, two at a time, as ShadeFlatPairsAvx2 lays them.
void ShadeFlatPairsSse2(const FlatRun& run, int from, int to)
{
    const ptrdiff_t stride = ptrdiff_t(run.stride) * 4;
    const __m128i zero = _mm_setzero_si128();
    for (int i = from; i < to; i += 2) {
        const auto [ax, ay, p, second] = FlatPairAt(run, i, to);
        if (!p[0] && !p[1])
            continue;
        const __m128i sampled[2]{p[0] ? SampleFlatSse2(p[0], stride, ax[0], ay[0]) : zero,
                                 p[1] ? SampleFlatSse2(p[1], stride, ax[1], ay[1]) : zero};
        const __m128i paint = _mm_packs_epi32(sampled[0], sampled[1]);
        const __m128i keep =
            _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(paint, 0xFF), 0xFF));
        uint8_t* pixels = run.pixels + size_t(i) * 4;
        uint64_t both = 0;
        std::memcpy(&both, pixels, second ? 8 : 4);
        const __m128i pixel = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(both)), zero);
        const __m128i laid = _mm_packus_epi16(BlendPremultipliedSse2(pixel, paint, keep, run.layer), zero);
        const uint64_t out = uint64_t(_mm_cvtsi128_si64(laid));
        if (p[0])
            std::memcpy(pixels, &out, 4);
        if (p[1])
            std::memcpy(pixels + 4, reinterpret_cast<const uint8_t*>(&out) + 4, 4);
    }
}

} // namespace

void ShadeFlatRun(LaneFamily family, const FlatRun& run)
{
    if (run.count <= 0)
        return;
    switch (family) {
    case LaneFamily::Avx2:
        ShadeFlatGroups<ShadeUniformAvx2, ShadeFlatPairsAvx2>(run);
        return;
    case LaneFamily::Sse2:
        ShadeFlatGroups<ShadeUniformSse2, ShadeFlatPairsSse2>(run);
        return;
    case LaneFamily::Plain:
        break;
    }
    ShadeFlatPlain(run);
}

LaneFamily DetectedLaneFamily()
{
    static const LaneFamily detected = [] {
        const CpuFeatures features = DetectCpuFeatures();
        if (features.Has(CPU_AVX2))
            return LaneFamily::Avx2;
        if (features.Has(CPU_SSE2))
            return LaneFamily::Sse2;
        return LaneFamily::Plain;
    }();
    return detected;
}

LaneFamily SpriteLaneFamily()
{
    const int chosen = g_family.load(std::memory_order_relaxed);
    return chosen == kUnchosen ? DetectedLaneFamily() : LaneFamily(chosen);
}

void SetSpriteLaneFamily(LaneFamily family)
{
    g_family.store(int(std::min(family, DetectedLaneFamily())), std::memory_order_relaxed);
}

void KnowLayers(LaneRun& run, std::span<const LaneLayer> layers)
{
    run.layersFit = AlphasFitLanes(layers);
    run.plainBits = PlaneBitsOf(layers, false);
    run.shiftedBits = PlaneBitsOf(layers, true);
    run.layersKnown = true;
}

void ShadeRun(LaneFamily family, const LaneRun& run, std::span<const LaneLayer> layers)
{
    if (run.count <= 0)
        return;
    if (family != LaneFamily::Plain && !FitsLanes(run, layers))
        family = LaneFamily::Plain;
    switch (family) {
    case LaneFamily::Avx2:
        if (run.layer)
            ShadeRunAvx2<true>(run, layers);
        else
            ShadeRunAvx2<false>(run, layers);
        return;
    case LaneFamily::Sse2:
        if (run.layer)
            ShadeRunSse2<true>(run, layers);
        else
            ShadeRunSse2<false>(run, layers);
        return;
    case LaneFamily::Plain:
        break;
    }
    ShadePlain(run, layers, 0);
}
