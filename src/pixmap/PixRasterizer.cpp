/*
 * Draws textured triangles: vertices pass through the matrix into clip space, triangles are
 * dropped, clipped or kept by their outcodes, and each piece is divided by w and walked row by
 * row. A row first fills a span with texel coordinates and levels of detail; a span routine chosen
 * by filter mode and CPU flags then turns the span into texels for the destination. SetupTriangle,
 * RasterizeTriangle and the span routines share coordinate units that depend on the mode and on
 * the vector forms, so they must change together. The plain and vector bicubic samplers read one
 * weight table, filled on first use.
 */
#include "pixmap/PixRasterizer.h"

#include "pixmap/PixCpu.h"
#include "pixmap/PixError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <mutex>
#include <vector>

namespace {

// PixDrawTriangles ignores levels past this count, which lets its level array live on the stack.
constexpr int kMaxLevels = 16;

std::array<int32_t, 256 * 4> g_bicubic;
std::once_flag g_bicubicOnce;

/// Cubic convolution with A = -0.75.
double Cubic(double x)
{
    // The inner piece is 1 at 0 and both pieces are 0 at 1, as is the outer one at 2, so a
    // fraction of 0 gives back the texel itself.
    constexpr double A = -0.75;
    x = std::fabs(x);
    if (x < 1)
        return ((A + 2) * x - (A + 3)) * x * x + 1;
    if (x < 2)
        return ((A * x - 5 * A) * x + 8 * A) * x - 4 * A;
    return 0;
}

void FillBicubic()
{
    for (int i = 0; i < 256; ++i) {
        const double f = i / 256.0;
        int32_t* w = g_bicubic.data() + i * 4;
        w[0] = int32_t(std::lround(Cubic(1 + f) * 16384));
        w[2] = int32_t(std::lround(Cubic(1 - f) * 16384));
        w[3] = int32_t(std::lround(Cubic(2 - f) * 16384));
        // Taken as the remainder, so that each phase adds up to exactly 16384 whatever the
        // rounding of the other three, and flat texels keep their value. Phase 128 holds -1536,
        // 9728, 9728, -1536.
        w[1] = 16384 - w[0] - w[2] - w[3];
    }
}

int Channel(uint32_t pixel, int lane)
{
    return int(pixel >> (8 * lane) & 255);
}

/// A level as the span routines read it.
struct Level {
    const uint8_t* data;
    ptrdiff_t pitch;
    int w;
    int h;

    // Does no range check: callers clamp x and y first. The copy through memcpy puts no alignment
    // demand on the level's data.
    uint32_t Texel(int x, int y) const
    {
        uint32_t texel;
        std::memcpy(&texel, data + ptrdiff_t(y) * pitch + ptrdiff_t(x) * 4, 4);
        return texel;
    }
    /// The 2 x 2 texels from (x, y), kept inside the level.
    uint32_t Bilinear(int x, int y, int fx, int fy) const
    {
        // The cell stops two texels before the end so that x + 1 and y + 1 exist, while the
        // fractions stay as they came. The level must be at least 2 x 2, because std::clamp needs
        // its bounds in order.
        x = std::clamp(x, 0, w - 2);
        y = std::clamp(y, 0, h - 2);
        return PixSampleBilinear(Texel(x, y), Texel(x + 1, y), Texel(x, y + 1), Texel(x + 1, y + 1), fx, fy);
    }
    // (x, y) is the top left of the 4 x 4 block, so the sampled point lies between columns x + 1
    // and x + 2. The clamp needs a level of at least 4 x 4.
    uint32_t Bicubic(int x, int y, int fx, int fy) const
    {
        x = std::clamp(x, 0, w - 4);
        y = std::clamp(y, 0, h - 4);
        const uint32_t* rows[4];
        for (int k = 0; k < 4; ++k)
            rows[k] = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y + k) * pitch) + x;
        return PixSampleBicubic(rows, fx, fy);
    }
};

/// One pixel of a span: texel coordinates in the units of the mode, and the level of detail in 8.8.
struct SpanPixel {
    // Whole texels in mode 0, 256ths of a texel in modes 1 to 3, and 65536ths when a vector form
    // is chosen.
    int32_t u;
    int32_t v;
    int32_t lod;
};

// Copies the whole texel, byte 3 included, whereas the filtering routines leave byte 3 at 0. The
// unnamed level count keeps the signature of SpanRoutine.
void SpanPoint(uint32_t* out, const SpanPixel* span, int count, const Level* levels, int)
{
    const Level& level = levels[0];
    for (int i = 0; i < count; ++i)
        out[i] = level.Texel(std::clamp(span[i].u, 0, level.w - 1), std::clamp(span[i].v, 0, level.h - 1));
}

// The arithmetic shift floors, so a coordinate of -1 becomes cell -1 with fraction 255; the cell
// is clamped afterwards.
void SpanBilinear(uint32_t* out, const SpanPixel* span, int count, const Level* levels, int)
{
    for (int i = 0; i < count; ++i)
        out[i] = levels[0].Bilinear(span[i].u >> 8, span[i].v >> 8, span[i].u & 255, span[i].v & 255);
}

// Samples the level in the whole part of the level of detail and the one after it, then blends by
// the low 8 bits. Coordinates arrive in level-0 units and are halved once per level.
template <bool Bicubic>
void SpanTrilinear(uint32_t* out, const SpanPixel* span, int count, const Level* levels, int levelCount)
{
    const auto sample = [](const Level& level, int x, int y, int fx, int fy) {
        return Bicubic ? level.Bicubic(x, y, fx, fy) : level.Bilinear(x, y, fx, fy);
    };
    for (int i = 0; i < count; ++i) {
        const int l = span[i].lod >> 8;
        const int32_t c = std::max(span[i].u, 0) >> l;
        const int32_t d = std::max(span[i].v, 0) >> l;
        // The 128 is half a texel of the sampled level, so it can be added only after the shift by
        // l; SetupTriangle leaves it out for these modes. With u = 1280 and l = 1, c is 640 and c
        // + 128 = 768 gives cell 3, fraction 0.
        const uint32_t near = sample(levels[l], (c + 128) >> 8, (d + 128) >> 8, (c + 128) & 255, (d + 128) & 255);
        // Happens with a single level; with more, the limit put on lod keeps l + 1 inside the
        // chain.
        if (l + 1 >= levelCount) {
            out[i] = near;
            continue;
        }
        // Half of c plus half a texel, written as (c + 256) / 2 to drop no bit early. For c = 640
        // that is 448: cell 1, fraction 192.
        const uint32_t far =
            sample(levels[l + 1], (c + 256) >> 9, (d + 256) >> 9, ((c + 256) >> 1) & 255, ((d + 256) >> 1) & 255);
        out[i] = PixLerpRgb32(near, far, span[i].lod & 255);
    }
}

// The vector forms take coordinates with 16 fractional bits and weigh with 16-bit fractions and truncating
// multiplies: their results may differ from the plain forms' by rounding.

/// A texel's channels as 16-bit words.
inline __m128i Widened(uint32_t texel)
{
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(texel)), _mm_setzero_si128());
}

/// Channels with 7 fractional bits, from the 2 x 2 texels at (x, y) with 16-bit fractions: each step adds the
/// truncated product of the difference and the fraction, so that flat texels come out exactly.
inline __m128i BilinearWords(const Level& level, int x, int y, int fx, int fy)
{
    x = std::clamp(x, 0, level.w - 2);
    y = std::clamp(y, 0, level.h - 2);
    const auto lerp = [](__m128i a, __m128i b, int f) {
        // The fraction is halved to fit a signed word, and the shift after the multiply makes up
        // for it. From 0 to 255 at fraction 32768: 32640 * 16384 >> 16 is 8160, doubled 16320,
        // which is 127 once the 7 fractional bits are dropped.
        const __m128i product = _mm_mulhi_epi16(_mm_sub_epi16(b, a), _mm_set1_epi16(int16_t(f >> 1)));
        return _mm_add_epi16(a, _mm_slli_epi16(product, 1));
    };
    // Seven bits are the most a signed word allows: 255 << 7 is 32640, and differences of two such
    // values fit as well.
    const auto texel = [&](int column, int row) { return _mm_slli_epi16(Widened(level.Texel(column, row)), 7); };
    return lerp(lerp(texel(x, y), texel(x + 1, y), fx), lerp(texel(x, y + 1), texel(x + 1, y + 1), fx), fy);
}

inline uint32_t Packed(__m128i bytesAsWords)
{
    // The saturating pack clamps bicubic overshoot to 0 and 255; the mask clears byte 3.
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(bytesAsWords, bytesAsWords))) & 0xFFFFFF;
}

/// Channels as 16-bit words, from the 4 x 4 texels whose top left is at (x, y).
inline __m128i BicubicWords(const Level& level, int x, int y, int fx, int fy)
{
    x = std::clamp(x, 0, level.w - 4);
    y = std::clamp(y, 0, level.h - 4);
    // The table has 256 phases, so the upper 8 of the 16 fraction bits choose the weights.
    const int32_t* wx = PixBicubicPhase(fx >> 8);
    const int32_t* wy = PixBicubicPhase(fy >> 8);
    const auto pair = [](int32_t a, int32_t b) {
        // Two weights share a 32-bit lane for the multiply-add. The first is masked because the
        // sign bits of a negative weight would otherwise spill into the second.
        return _mm_set1_epi32(int32_t((uint32_t(a) & 0xFFFF) | uint32_t(b) << 16));
    };
    const __m128i wx01 = pair(wx[0], wx[1]);
    const __m128i wx23 = pair(wx[2], wx[3]);
    __m128i rows[4];
    for (int k = 0; k < 4; ++k) {
        const __m128i texels =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(level.data + ptrdiff_t(y + k) * level.pitch + x * 4));
        const __m128i low = _mm_unpacklo_epi8(texels, _mm_setzero_si128());
        const __m128i high = _mm_unpackhi_epi8(texels, _mm_setzero_si128());
        // Interleaving the channels of texels 0 and 1, and of 2 and 3, lets each multiply-add
        // weigh two texels and leaves one 32-bit sum per channel.
        const __m128i sums = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(low, _mm_srli_si128(low, 8)), wx01),
                                           _mm_madd_epi16(_mm_unpacklo_epi16(high, _mm_srli_si128(high, 8)), wx23));
        // Drops 8 of the weights' 14 bits: a flat 255 becomes 16320, which leaves room for
        // overshoot in the signed words packed below.
        rows[k] = _mm_srai_epi32(sums, 8);
    }
    const __m128i h01 = _mm_packs_epi32(rows[0], rows[1]);
    const __m128i h23 = _mm_packs_epi32(rows[2], rows[3]);
    const __m128i sums =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(h01, _mm_srli_si128(h01, 8)), pair(wy[0], wy[1])),
                      _mm_madd_epi16(_mm_unpacklo_epi16(h23, _mm_srli_si128(h23, 8)), pair(wy[2], wy[3])));
    // The 6 bits kept from the rows and the 14 of the column weights make up these 20. The result
    // can lie outside 0 to 255, so callers saturate it.
    const __m128i words = _mm_srai_epi32(sums, 20);
    return _mm_packs_epi32(words, words);
}

void SpanBilinearVector(uint32_t* out, const SpanPixel* span, int count, const Level* levels, int)
{
    for (int i = 0; i < count; ++i) {
        const __m128i words =
            BilinearWords(levels[0], span[i].u >> 16, span[i].v >> 16, span[i].u & 0xFFFF, span[i].v & 0xFFFF);
        out[i] = Packed(_mm_srai_epi16(words, 7));
    }
}

template <bool Bicubic>
void SpanTrilinearVector(uint32_t* out, const SpanPixel* span, int count, const Level* levels, int levelCount)
{
    const auto sample = [](const Level& level, int x, int y, int fx, int fy) {
        return Bicubic ? BicubicWords(level, x, y, fx, fy) : _mm_srai_epi16(BilinearWords(level, x, y, fx, fy), 7);
    };
    for (int i = 0; i < count; ++i) {
        const int l = span[i].lod >> 8;
        const int32_t c = std::max(span[i].u, 0) >> l;
        const int32_t d = std::max(span[i].v, 0) >> l;
        // Same steps as the plain form with 16 fractional bits: half a texel is 32768 here, and
        // the next level's cell starts at bit 17.
        const __m128i near =
            sample(levels[l], (c + 32768) >> 16, (d + 32768) >> 16, (c + 32768) & 0xFFFF, (d + 32768) & 0xFFFF);
        if (l + 1 >= levelCount) {
            out[i] = Packed(near);
            continue;
        }
        const __m128i far = sample(levels[l + 1], (c + 65536) >> 17, (d + 65536) >> 17, ((c + 65536) >> 1) & 0xFFFF,
                                   ((d + 65536) >> 1) & 0xFFFF);
        // Clamped to bytes first, then blended by the level's fraction, truncating.
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_unpacklo_epi8(_mm_packus_epi16(near, near), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_packus_epi16(far, far), zero);
        const int t = span[i].lod & 255;
        // The weights add up to 256, so the sum is at most 255 * 256 = 65280. That fits an
        // unsigned word but not a signed one, hence the logical shift.
        const __m128i blended = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(int16_t(256 - t))),
                                                             _mm_mullo_epi16(b, _mm_set1_epi16(int16_t(t)))),
                                               8);
        out[i] = Packed(blended);
    }
}

using SpanRoutine = void (*)(uint32_t*, const SpanPixel*, int, const Level*, int);

/// After set-up: screen position, u/w, v/w and 1/w.
struct Screen {
    float x, y, u, v, q;
};

/// Texture coordinates in the units of the mode, then the perspective division to screen space.
void SetupTriangle(const PixVertex (&in)[3], const PixImage& destination, int mode, Screen (&out)[3])
{
    for (int i = 0; i < 3; ++i) {
        float u = in[i].u;
        float v = in[i].v;
        // The centre of content pixel 0, u = 0.5, has to land on texel 1. Mode 0 adds the whole
        // texel, mode 1 adds 0.5 and gets 256, and modes 2 and 3 leave the half texel to the span
        // routine. In mode 3 texel 1 starts the 4 x 4 block, so the full weight falls on texel 2.
        if (mode == 0) {
            u += 1;
            v += 1;
        } else if (mode == 1) {
            u = (u + 0.5f) * 256;
            v = (v + 0.5f) * 256;
        } else {
            u *= 256;
            v *= 256;
        }
        // u/w, v/w and 1/w change linearly across the screen where u and v do not; each pixel gets
        // u back by dividing by its own 1/w.
        const float q = 1.0f / in[i].w;
        out[i] = {float(destination.w) / 2 * (in[i].x * q + 1), float(destination.h) / 2 * (in[i].y * q + 1), u * q,
                  v * q, q};
    }
    // The topmost first, keeping the order round the triangle.
    int top = 0;
    for (int i = 1; i < 3; ++i)
        if (out[i].y < out[top].y)
            top = i;
    std::rotate(out, out + top, out + 3);
}

// Change of an attribute for one pixel to the right and one row down, the same all over a
// triangle.
struct Gradient {
    float dx, dy;
};

void RasterizeTriangle(const PixImage& destination, const Level* levels, int levelCount, const Screen (&t)[3], int mode,
                       float lodBias, std::vector<SpanPixel>& span, std::vector<uint32_t>& texels)
{
    const Screen& a = t[0];
    const Screen& b = t[1];
    const Screen& c = t[2];
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Twice the signed area, positive for corners that run clockwise on the screen with y pointing
    // down. Other windings and zero areas are dropped, and NaN too because the test is negated.
    // What remains has B to the right and C to the left below the top corner A, which the edge
    // walk relies on.
    if (!(area > 0))
        return;
    // Slivers get zero gradients, so their attributes stay at A's values and do not blow up in the
    // division.
    const float g = area >= 1e-5f ? 1.0f / area : 0.0f;
    const auto gradient = [&](float Screen::*field) {
        const float db = b.*field - a.*field;
        const float dc = c.*field - a.*field;
        return Gradient{(db * (c.y - a.y) - dc * (b.y - a.y)) * g, (dc * (b.x - a.x) - db * (c.x - a.x)) * g};
    };
    const Gradient du = gradient(&Screen::u);
    const Gradient dv = gradient(&Screen::v);
    const Gradient dq = gradient(&Screen::q);

    const PixCpuFlags flags = PixGetCpuFlags();
    SpanRoutine routine = SpanPoint;
    if (mode == 1)
        routine = flags & kPixMmx ? SpanBilinearVector : SpanBilinear;
    else if (mode == 2)
        routine = flags & kPixMmx ? SpanTrilinearVector<false> : SpanTrilinear<false>;
    else if (mode == 3)
        routine = flags & (kPixSse2 | kPixMmx) ? SpanTrilinearVector<true> : SpanTrilinear<true>;
    // The vector forms take coordinates in a further 256th of their units.
    const bool finer =
        mode > 0 && routine != SpanBilinear && routine != SpanTrilinear<false> && routine != SpanTrilinear<true>;
    const float coordinateScale = finer ? 256.0f : 1.0f;
    // The gradients are in 256ths of a texel, so their squares are divided by 256 * 256 = 65536.
    // The direction with the smaller change decides the level. The bias is added to a logarithm
    // taken per pixel, so here it becomes a factor.
    const float lodScale =
        std::sqrt(std::min(du.dx * du.dx + dv.dx * dv.dx, du.dy * du.dy + dv.dy * dv.dy) / 65536.0f) *
        std::exp2(lodBias);
    // Three levels give 511, which is level 1 with fraction 255, so level l + 1 exists; one level
    // gives 0.
    const int32_t lodLimit = std::max(levelCount * 256 - 257, 0);

    const float minX = std::min({a.x, b.x, c.x});
    const float maxX = std::max({a.x, b.x, c.x});
    // Bounds the span buffers. Edges stepped from row to row can drift by rounding, so each row's
    // count is capped by the same number.
    const int widest = std::clamp(int(std::floor(maxX + 0.5f)) - int(std::floor(minX + 0.5f)), 0, destination.w);
    span.resize(size_t(widest) + 1);
    texels.resize(size_t(widest) + 1);

    // The attribute edge runs A to C and on to B; the other A to B and on to C. Each edge's x at a row's centre is
    // stepped by its slope from row to row, and the attributes along the attribute edge by their gradients.
    const bool bFirst = b.y < c.y;
    const Screen& middle = bFirst ? b : c;
    const Screen& end = bFirst ? c : b;
    // A row belongs to the triangle when its centre lies below the top and not below the end. A
    // triangle starting at 2.5 begins with row 3, and one ending at 2.5 finishes with row 2, so
    // neighbours share no row at a common level edge.
    const int firstRow = int(std::floor(a.y + 0.5f));
    const int switchRow = int(std::floor(middle.y + 0.5f));
    const int endRow = int(std::floor(end.y + 0.5f));
    struct Edge {
        float x, slope;
    };
    const auto edgeAt = [](const Screen& from, const Screen& to, float y) {
        const float dy = to.y - from.y;
        // A level edge has no slope; 0 avoids the division by zero.
        const float slope = dy > 0 ? (to.x - from.x) / dy : 0.0f;
        return Edge{from.x + (y - from.y) * slope, slope};
    };
    Edge left{}, right{};
    float uEdge = 0, vEdge = 0, pEdge = 0;
    const auto startLeft = [&](const Screen& from, const Screen& to, float y) {
        left = edgeAt(from, to, y);
        // Attributes are planes over the whole triangle, so they are worked out from A even when
        // the edge runs from C to B.
        uEdge = a.u + (left.x - a.x) * du.dx + (y - a.y) * du.dy;
        vEdge = a.v + (left.x - a.x) * dv.dx + (y - a.y) * dv.dy;
        pEdge = a.q + (left.x - a.x) * dq.dx + (y - a.y) * dq.dy;
    };
    // Rows above the image are not stepped through: the edges are evaluated at the first visible
    // row's centre.
    const int startRow = std::max(firstRow, 0);
    const int stopRow = std::min(endRow, destination.h);
    for (int row = startRow; row < stopRow; ++row) {
        const float y = float(row) + 0.5f;
        const bool below = row >= switchRow;
        // Edges are set up at the first drawn row and at the switch row, where just the side that
        // holds the middle corner changes. With a level top, or a middle corner above the image,
        // the first row is already at or past the switch and takes the second edge at once.
        if (row == startRow || row == switchRow) {
            if (row == startRow || !bFirst) {
                if (below && !bFirst)
                    startLeft(c, b, y);
                else
                    startLeft(a, c, y);
            }
            if (row == startRow || bFirst)
                right = below && bFirst ? edgeAt(b, c, y) : edgeAt(a, b, y);
        }
        // This row's values are saved and the edges stepped before the width test, since skipping
        // an empty row would otherwise leave them one row behind.
        const float leftX = left.x;
        const float rightX = right.x;
        const float uAtEdge = uEdge, vAtEdge = vEdge, pAtEdge = pEdge;
        left.x += left.slope;
        right.x += right.slope;
        uEdge += du.dy + left.slope * du.dx;
        vEdge += dv.dy + left.slope * dv.dx;
        pEdge += dq.dy + left.slope * dq.dx;

        // Pixels follow the rule of the rows: edges at 2.5 and 5.5 cover pixels 3, 4 and 5.
        const int x0 = std::max(int(std::floor(leftX + 0.5f)), 0);
        const int x1 = std::min(int(std::floor(rightX + 0.5f)), destination.w);
        const int count = std::min(x1 - x0, widest);
        if (count <= 0)
            continue;
        // Distance from the edge to the centre of the first pixel drawn, including whatever the
        // image's left side cuts off.
        const float offset = float(x0) + 0.5f - leftX;
        float uw = (uAtEdge + offset * du.dx) * coordinateScale;
        float vw = (vAtEdge + offset * dv.dx) * coordinateScale;
        const float uStep = du.dx * coordinateScale;
        const float vStep = dv.dx * coordinateScale;
        float p = pAtEdge + offset * dq.dx;
        float q = 1.0f / p;
        for (int i = 0; i < count; ++i) {
            SpanPixel& pixel = span[size_t(i)];
            if (mode < 2) {
                pixel.u = int32_t(std::floor(uw * q));
                pixel.v = int32_t(std::floor(vw * q));
                pixel.lod = 0;
            } else {
                pixel.u = int32_t(std::lrint(uw * q));
                pixel.v = int32_t(std::lrint(vw * q));
                // The difference of the float bit patterns is a logarithm to base 2 with 23
                // fractional bits, linear between powers of two; the shift leaves 8. A ratio of 2
                // gives 256, and 3 gives 384. Ratios below 1 turn negative and are clamped to
                // level 0.
                const int32_t lod =
                    (int32_t(std::bit_cast<uint32_t>(q * lodScale)) - int32_t(std::bit_cast<uint32_t>(1.0f))) >> 15;
                pixel.lod = std::clamp(lod, 0, lodLimit);
            }
            uw += uStep;
            vw += vStep;
            p += dq.dx;
            // One Newton step refines the previous pixel's reciprocal for the new p and saves a
            // division. Going from p = 1 to 1.1 it gives 0.9 for 0.909; the smaller the change of
            // p, the closer it comes.
            q = q * (2 - p * q);
        }
        routine(texels.data(), span.data(), count, levels, levelCount);
        std::memcpy(destination.data + ptrdiff_t(row) * destination.pitch + ptrdiff_t(x0) * 4, texels.data(),
                    size_t(count) * 4);
    }
}

} // namespace

uint32_t PixLerpRgb32(uint32_t a, uint32_t b, int t)
{
    // a + ((b - a) t + 128) >> 8 is (a (256 - t) + b t + 128) >> 8, whose sums stay inside each channel's 16 bits: red
    // and blue together, green alone.
    const uint32_t s = uint32_t(256 - t), w = uint32_t(t);
    const uint32_t redBlue = (((a & 0xFF00FF) * s + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
    const uint32_t green = (((a & 0xFF00) * s + (b & 0xFF00) * w + 0x8000) >> 8) & 0xFF00;
    return redBlue | green;
}

uint32_t PixSampleBilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, int tx, int ty)
{
    const uint32_t top = PixLerpRgb32(p00, p01, tx);
    const uint32_t bottom = PixLerpRgb32(p10, p11, tx);
    uint32_t result = 0;
    for (int lane = 0; lane < 3; ++lane) {
        const int x = Channel(top, lane);
        // The blend down floors, unlike the rounded blend across: 10 to 13 at 128 gives 10 + 1 =
        // 11, and 13 to 10 gives 13 - 2 = 11.
        result |= uint32_t(x + (((Channel(bottom, lane) - x) * ty) >> 8)) << (8 * lane);
    }
    return result;
}

const int32_t* PixBicubicPhase(int phase)
{
    // Threads that arrive together wait until the table is full. The returned pointer stays valid,
    // and the mask wraps phase 256 to 0.
    std::call_once(g_bicubicOnce, FillBicubic);
    return g_bicubic.data() + (phase & 255) * 4;
}

uint32_t PixSampleBicubic(const uint32_t* const rows[4], int phaseX, int phaseY)
{
    const int32_t* wx = PixBicubicPhase(phaseX);
    const int32_t* wy = PixBicubicPhase(phaseY);
    uint32_t result = 0;
    for (int lane = 0; lane < 3; ++lane) {
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k) {
            int32_t across = 0;
            for (int i = 0; i < 4; ++i)
                across += wx[i] * Channel(rows[k][i], lane);
            // The row sum keeps 6 of its 14 fractional bits, so the column sum has 20. Flat 100:
            // 1638400 becomes 6400, times 16384 and shifted by 20 is 100 again.
            sum += wy[k] * ((across + 128) >> 8);
        }
        result |= uint32_t(std::clamp((sum + 0x80000) >> 20, 0, 255)) << (8 * lane);
    }
    return result;
}

// 0 means inside the volume; a coordinate equal to w or -w still counts as inside.
int32_t PixOutcodeOf(const PixVertex& v)
{
    return (v.y < -v.w ? kPixBelowY : 0) | (v.y > v.w ? kPixAboveY : 0) | (v.x < -v.w ? kPixBelowX : 0) |
           (v.x > v.w ? kPixAboveX : 0) | (v.z < -v.w ? kPixBelowZ : 0) | (v.z > v.w ? kPixAboveZ : 0);
}

// Works before the division by w, where all attributes including w are linear along the edge, so
// texture coordinates need no correction.
PixVertex PixLerpVertex(const PixVertex& a, const PixVertex& b, float t)
{
    const auto lerp = [t](float x, float y) { return x + (y - x) * t; };
    PixVertex v;
    v.x = lerp(a.x, b.x);
    v.y = lerp(a.y, b.y);
    v.z = lerp(a.z, b.z);
    v.w = lerp(a.w, b.w);
    for (int i = 0; i < 4; ++i)
        v.colour[i] = lerp(a.colour[i], b.colour[i]);
    v.u = lerp(a.u, b.u);
    v.v = lerp(a.v, b.v);
    v.outcode = PixOutcodeOf(v);
    return v;
}

// Cuts the polygon by one plane after another, each pass reading the previous pass's result. A
// plane that no corner lies beyond can be left out, as cuts between points inside it stay inside.
int PixClipTriangle(const PixVertex (&triangle)[3], int32_t planes, PixVertex (&polygon)[18])
{
    struct Plane {
        int32_t bit;
        float PixVertex::*coordinate;
        bool above;
    };
    static constexpr Plane kPlanes[] = {
        {kPixAboveZ, &PixVertex::z, true},  {kPixBelowZ, &PixVertex::z, false}, {kPixAboveY, &PixVertex::y, true},
        {kPixBelowY, &PixVertex::y, false}, {kPixAboveX, &PixVertex::x, true},  {kPixBelowX, &PixVertex::x, false},
    };
    PixVertex buffer[18];
    std::copy(std::begin(triangle), std::end(triangle), polygon);
    int count = 3;
    for (const Plane& plane : kPlanes) {
        if (!(planes & plane.bit))
            continue;
        // Distance inside the plane: w - c for c > w, w + c for c < -w.
        const auto inside = [&](const PixVertex& v) {
            return plane.above ? v.w - v.*plane.coordinate : v.w + v.*plane.coordinate;
        };
        int kept = 0;
        // A corner can add two vertices, so entering the last time with 16 kept fills the 18 slots
        // exactly.
        for (int i = 0; i < count && kept < 17; ++i) {
            const PixVertex& a = polygon[i];
            const PixVertex& b = polygon[(i + 1) % count];
            const float da = inside(a);
            const float db = inside(b);
            if (da >= 0)
                buffer[kept++] = a;
            if ((da >= 0) != (db >= 0)) {
                // The signs differ, so the divisor is not zero. Distances 3 and -1 give t = 0.75;
                // the range test below also refuses NaN.
                const float t = da / (da - db);
                if (t >= 0 && t <= 1) {
                    PixVertex cut = PixLerpVertex(a, b, t);
                    // Puts the cut exactly on the plane, which the interpolation may miss by
                    // rounding. The outcode has to be taken again because PixLerpVertex computed
                    // it before this.
                    cut.*plane.coordinate = plane.above ? cut.w : -cut.w;
                    cut.outcode = PixOutcodeOf(cut);
                    buffer[kept++] = cut;
                }
            }
        }
        if (kept < 3)
            return 0;
        std::copy(buffer, buffer + kept, polygon);
        count = kept;
    }
    return count;
}

bool PixDrawTriangles(const PixImage& destination, const PixImage* const* levels, int levelCount,
                      const PixTexturedPoint* vertices, int vertexCount, const int32_t* indices, int indexCount,
                      int filterMode, float lodBias, const float* matrix)
{
    if (destination.format != PixFormat::XRGB8888 || filterMode < 0 || filterMode > 3 || levelCount < 1 ||
        vertexCount < 0)
        return false;
    levelCount = std::min(levelCount, kMaxLevels);
    Level sampled[kMaxLevels];
    for (int j = 0; j < levelCount; ++j)
        sampled[j] = {levels[j]->data, levels[j]->pitch, levels[j]->w, levels[j]->h};

    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* m = matrix ? matrix : kIdentity;
    std::vector<PixVertex> clip;
    // Shared by all triangles of the call, so the buffers keep their capacity from one to the
    // next.
    std::vector<SpanPixel> span;
    std::vector<uint32_t> texels;
    try {
        clip.resize(size_t(vertexCount));
    } catch (const std::bad_alloc&) {
        throw MyMemoryError();
    }
    for (int i = 0; i < vertexCount; ++i) {
        const PixTexturedPoint& in = vertices[i];
        PixVertex& out = clip[size_t(i)];
        out.x = m[0] * in.x + m[1] * in.y + m[2] * in.z + m[3];
        out.y = m[4] * in.x + m[5] * in.y + m[6] * in.z + m[7];
        out.z = m[8] * in.x + m[9] * in.y + m[10] * in.z + m[11];
        out.w = m[12] * in.x + m[13] * in.y + m[14] * in.z + m[15];
        std::fill(std::begin(out.colour), std::end(out.colour), 1.0f);
        out.u = in.u;
        out.v = in.v;
        out.outcode = PixOutcodeOf(out);
    }
    const auto draw = [&](const PixVertex& a, const PixVertex& b, const PixVertex& c) {
        const PixVertex corners[3] = {a, b, c};
        Screen screen[3];
        SetupTriangle(corners, destination, filterMode, screen);
        RasterizeTriangle(destination, sampled, levelCount, screen, filterMode, lodBias, span, texels);
    };
    try {
        // One or two indices left over at the end are ignored.
        for (int t = 0; t + 3 <= indexCount; t += 3) {
            const int32_t i0 = indices[t];
            const int32_t i1 = indices[t + 1];
            const int32_t i2 = indices[t + 2];
            // A triangle with an index outside the vertices is skipped, and the others are still
            // drawn.
            if (std::min({i0, i1, i2}) < 0 || std::max({i0, i1, i2}) >= vertexCount)
                continue;
            const PixVertex triangle[3] = {clip[size_t(i0)], clip[size_t(i1)], clip[size_t(i2)]};
            const int32_t all = triangle[0].outcode | triangle[1].outcode | triangle[2].outcode;
            // A shared bit means all three corners lie beyond the same plane, so nothing can be
            // visible. Corners beyond different planes may still span the volume and go on to
            // clipping.
            if (triangle[0].outcode & triangle[1].outcode & triangle[2].outcode)
                continue;
            if (all == 0) {
                draw(triangle[0], triangle[1], triangle[2]);
                continue;
            }
            PixVertex polygon[18];
            const int count = PixClipTriangle(triangle, all, polygon);
            // The clipped polygon is convex, so a fan from its first vertex covers it; a count of
            // 0 draws nothing.
            for (int k = 1; k + 1 < count; ++k)
                draw(polygon[0], polygon[k], polygon[k + 1]);
        }
    } catch (const std::bad_alloc&) {
        throw MyMemoryError();
    }
    return true;
}
