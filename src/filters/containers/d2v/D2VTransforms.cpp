/*
 * Turns 8x8 blocks of coefficients into residuals, and decoded planes into packed YUY2 pictures.
 * InverseTransform works in place through one of four transforms: a fixed-point one in plain and
 * vector form, which share Butterflies and its constants and so agree bit for bit, or a matrix
 * product in float or double. PictureWriter adjusts luma if asked, brings 4:2:0 chroma to full
 * height, then crops and interleaves the rows. Its scratch planes are members that Write
 * overwrites, so one writer must not run two calls at once.
 */
#include "filters/containers/d2v/D2VTransforms.h"

#include "util/frames/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <numbers>

// The 32-byte lanes are passed only between functions of this file, which are inlined into their callers.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace d2v {
namespace {

// 2048 x sqrt(2) x cos(k pi / 16)
constexpr uint32_t kW1 = 2841;
constexpr uint32_t kW2 = 2676;
constexpr uint32_t kW3 = 2408;
constexpr uint32_t kW5 = 1609;
constexpr uint32_t kW6 = 1108;
constexpr uint32_t kW7 = 565;
constexpr uint32_t kHalfRoot2In256ths = 181;

/// How one pass of the fixed-point transform scales and rounds.
struct Pass {
    int dcShift; ///< Of the first coefficient, which carries the rounding.
    int dcRounding;
    int evenShift;       ///< Of the fifth coefficient.
    int productRounding; ///< Added to the rotations, which are then shifted by `productShift`.
    int productShift;
    int outputShift;
};

// The row pass leaves its results 8 times too large, as three fraction bits, and the column pass
// takes them out again. A lone first coefficient of 8 becomes (8 << 11) + 128 >> 8 = 64 after the
// rows and (64 << 8) + 8192 >> 14 = 1 after the columns. Each rounding term is half of what its
// shift divides by.
constexpr Pass kRowPass{11, 128, 11, 0, 0, 8};
constexpr Pass kColumnPass{8, 8192, 8, 4, 3, 14};

/// An arithmetic shift of values that are held in unsigned lanes, whose sums wrap as 32-bit lanes do.
inline uint32_t Shr(uint32_t value, int shift)
{
    return uint32_t(int32_t(value) >> shift);
}

using Lanes = uint32_t __attribute__((vector_size(32)));
using SignedLanes = int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes Shr(Lanes value, int shift)
{
    return Lanes(SignedLanes(value) >> shift);
}

/// One pass over eight lines at once, each in a lane of `V` (an unsigned 32-bit integer, or a vector of them). Both
/// wrap alike, so the plain transform and its vector twin agree on any coefficients.
template <class V>
[[gnu::always_inline]] inline void Butterflies(V (&x)[8], const Pass& pass)
{
    V x0 = (x[0] << pass.dcShift) + uint32_t(pass.dcRounding);
    V x1 = x[4] << pass.evenShift;
    V x2 = x[6];
    V x3 = x[2];
    V x4 = x[1];
    V x5 = x[7];
    V x6 = x[5];
    V x7 = x[3];

    // Each rotation takes three multiplications instead of four by sharing one product. Here x4
    // becomes W1 * x4 + W7 * x5 and x5 becomes W7 * x4 - W1 * x5, both from the old values, which
    // is why x8 is computed before either is overwritten.
    V x8 = kW7 * (x4 + x5) + uint32_t(pass.productRounding);
    x4 = Shr(x8 + (kW1 - kW7) * x4, pass.productShift);
    x5 = Shr(x8 - (kW1 + kW7) * x5, pass.productShift);
    x8 = kW3 * (x6 + x7) + uint32_t(pass.productRounding);
    x6 = Shr(x8 - (kW3 - kW5) * x6, pass.productShift);
    x7 = Shr(x8 - (kW3 + kW5) * x7, pass.productShift);

    // From here x8 holds an even sum instead of a shared product, and x1 is free to take over that
    // role once both x8 and x0 have used it.
    x8 = x0 + x1;
    x0 = x0 - x1;
    x1 = kW6 * (x3 + x2) + uint32_t(pass.productRounding);
    x2 = Shr(x1 - (kW2 + kW6) * x2, pass.productShift);
    x3 = Shr(x1 + (kW2 - kW6) * x3, pass.productShift);
    x1 = x4 + x6;
    x4 = x4 - x6;
    x6 = x5 + x7;
    x5 = x5 - x7;

    x7 = x8 + x3;
    x8 = x8 - x3;
    x3 = x0 + x2;
    x0 = x0 - x2;
    // Multiplying by 181 / 256 approximates a division by the root of two: a sum of 1000 gives
    // (181000 + 128) >> 8 = 707.
    x2 = Shr(kHalfRoot2In256ths * (x4 + x5) + 128, 8);
    x4 = Shr(kHalfRoot2In256ths * (x4 - x5) + 128, 8);

    const int shift = pass.outputShift;
    x[0] = Shr(x7 + x1, shift);
    x[1] = Shr(x3 + x2, shift);
    x[2] = Shr(x0 + x4, shift);
    x[3] = Shr(x8 + x6, shift);
    x[4] = Shr(x8 - x6, shift);
    x[5] = Shr(x0 - x4, shift);
    x[6] = Shr(x3 - x2, shift);
    x[7] = Shr(x7 - x1, shift);
}

int16_t Saturate16(uint32_t value)
{
    return int16_t(std::clamp<int32_t>(int32_t(value), -32768, 32767));
}

int16_t ClampResidual(int32_t value)
{
    return int16_t(std::clamp(value, -256, 255));
}

int16_t ClampLane(uint32_t value)
{
    return ClampResidual(int32_t(value));
}

/// A block whose only coefficient is the first: the transform's result for it, without the passes.
bool FillDcOnly(Block& block)
{
    // A block of zeros passes this test too and stays zero. Otherwise the division by 8 rounds to
    // nearest, halves upwards: 100 gives 104 >> 3 = 13, and -100 gives -96 >> 3 = -12.
    for (size_t i = 1; i < block.size(); ++i) {
        if (block[i])
            return false;
    }
    block.fill(ClampResidual((block[0] + 4) >> 3));
    return true;
}

struct Matrix {
    double c[8][8]; ///< c[u][x]
};

const Matrix& ReferenceMatrix()
{
    static const Matrix matrix = [] {
        Matrix m{};
        for (int u = 0; u < 8; ++u) {
            // These scales make the matrix orthonormal, so two passes need no further scaling: a
            // lone first coefficient of 8 gives 8 * 0.125 = 1, as in the fixed-point transform.
            const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
            for (int x = 0; x < 8; ++x)
                m.c[u][x] = scale * std::cos((x + 0.5) * u * std::numbers::pi / 8);
        }
        return m;
    }();
    return matrix;
}

/// Blocks that the exact transforms leave alone: all zero, or only the last coefficient at 1, which mismatch control
/// of the encoder may have left.
bool IsEmpty(Block& block)
{
    const bool rest = std::all_of(block.begin(), block.end() - 1, [](int16_t v) { return v == 0; });
    if (rest && (block[63] == 0 || block[63] == 1)) {
        // The caller returns with the block as its finished residual, so a 1 left here would be
        // added to the last pixel.
        block[63] = 0;
        return true;
    }
    return false;
}

template <class T, class Round>
void SeparableTransform(Block& block, Round round)
{
    if (IsEmpty(block))
        return;
    const Matrix& m = ReferenceMatrix();
    // The intermediate rows stay unrounded in T; rounding happens once, after the column sums.
    T rows[8][8];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            T sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += T(m.c[u][x]) * T(block[size_t(y * 8 + u)]);
            rows[y][x] = sum;
        }
    }
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            T sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += T(m.c[v][y]) * rows[v][x];
            // The first clamp comes before the conversion because a floating-point value outside
            // the range of int has no defined result; ClampResidual then narrows to -256..255.
            block[size_t(y * 8 + x)] = ClampResidual(int32_t(std::clamp<T>(round(sum), -1024, 1023)));
        }
    }
}

} // namespace

bool IsIdct(int value)
{
    // This holds only while FixedPoint is the lowest enumerator and Reference the highest, with no
    // gaps between them.
    return value >= int(Idct::FixedPoint) && value <= int(Idct::Reference);
}

void RowPasses(Block& block);

void FixedPointIdct(Block& block)
{
    if (FillDcOnly(block))
        return;
    // Rows must come first, since the scales of the two passes differ and the 16-bit saturation
    // between them is part of the result that the vector form reproduces.
    RowPasses(block);
    for (int column = 0; column < 8; ++column) {
        uint32_t x[8];
        for (int k = 0; k < 8; ++k)
            x[k] = uint32_t(int32_t(block[size_t(k * 8 + column)]));
        Butterflies(x, kColumnPass);
        for (int k = 0; k < 8; ++k)
            block[size_t(k * 8 + column)] = ClampLane(x[k]);
    }
}

/// The row pass in place; a row of zeros stays zeros.
void RowPasses(Block& block)
{
    for (int y = 0; y < 8; ++y) {
        uint32_t x[8];
        // Skipping a row of zeros changes nothing, as the pass would give (0 + 128) >> 8 = 0
        // throughout. The vector form, which does not skip, therefore still agrees.
        bool zero = true;
        for (int k = 0; k < 8; ++k) {
            x[k] = uint32_t(int32_t(block[size_t(y * 8 + k)]));
            zero &= x[k] == 0;
        }
        // A row of zeros stays zeros.
        if (zero)
            continue;
        Butterflies(x, kRowPass);
        for (int k = 0; k < 8; ++k)
            block[size_t(y * 8 + k)] = Saturate16(x[k]);
    }
}

namespace {

using Shorts = int16_t __attribute__((vector_size(16)));

/// The transpose of eight rows of eight 16-bit values.
[[gnu::always_inline]] inline void Transpose(__m128i (&r)[8])
{
    // Three rounds interleave units of 16, 32 and 64 bits. After the first two, b0 holds the first
    // two values of rows 0 to 3 as two columns of four; the last round joins them with those of
    // rows 4 to 7.
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
    const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
    const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
    const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
    const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

[[gnu::always_inline]] inline Lanes Widen(__m128i values)
{
    return Lanes(__builtin_convertvector(Shorts(values), SignedLanes));
}

[[gnu::always_inline]] inline __m128i Narrow(Lanes values, int low, int high)
{
    // The limits have to be applied before the conversion, which merely drops the upper bits:
    // 40000 would turn into -25536.
    SignedLanes value = SignedLanes(values);
    value = value < low ? SignedLanes{} + low : value;
    value = value > high ? SignedLanes{} + high : value;
    return __m128i(__builtin_convertvector(value, Shorts));
}

/// Both passes side by side: the rows with the block transposed, so that each lane holds a row, then the columns.
[[gnu::always_inline]] inline void VectorPasses(Block& block)
{
    // The aligned loads and stores require the block to start on a 16-byte boundary.
    __m128i lines[8];
    for (int r = 0; r < 8; ++r)
        lines[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(block.data() + r * 8));
    Transpose(lines);
    Lanes x[8];
    for (int k = 0; k < 8; ++k)
        x[k] = Widen(lines[k]);
    Butterflies(x, kRowPass);
    for (int k = 0; k < 8; ++k)
        lines[k] = Narrow(x[k], -32768, 32767);
    // This second transpose restores the row order, so that x[r] holds row r with one column in
    // each lane. The column pass then needs no transpose after it.
    Transpose(lines);
    for (int r = 0; r < 8; ++r)
        x[r] = Widen(lines[r]);
    Butterflies(x, kColumnPass);
    for (int r = 0; r < 8; ++r)
        _mm_store_si128(reinterpret_cast<__m128i*>(block.data() + r * 8), Narrow(x[r], -256, 255));
}

// Inlining VectorPasses here compiles its 32-byte lanes to AVX2 instructions, while the direct
// call keeps to the baseline set. It may run only on a processor that has AVX2, so
// FixedPointIdctVector tests for it first.
__attribute__((target("avx2"))) void VectorPassesAvx2(Block& block)
{
    VectorPasses(block);
}

} // namespace

void FixedPointIdctVector(Block& block)
{
    if (FillDcOnly(block))
        return;
    if (g_cpuFeatures.Has(CPU_AVX2))
        VectorPassesAvx2(block);
    else
        VectorPasses(block);
}

void InverseTransform(Idct kind, Block& block)
{
    switch (kind) {
    case Idct::FixedPoint:
        FixedPointIdct(block);
        break;
    case Idct::FixedPointVector:
        FixedPointIdctVector(block);
        break;
    case Idct::Float:
        // In the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 gives
        // 2, while the reference transform below gives 3.
        SeparableTransform<float>(block, [](float v) { return std::nearbyint(v); });
        break;
    case Idct::Reference:
        SeparableTransform<double>(block, [](double v) { return std::floor(v + 0.5); });
        break;
    }
}

PictureWriter::PictureWriter(const OutputGeometry& output, int codedWidth, int codedHeight)
    : m_output(output), m_codedWidth(codedWidth), m_codedHeight(codedHeight)
{
    if (m_output.luminance)
        m_filteredLuma.resize(size_t(codedWidth) * size_t(codedHeight));
    // Chroma at half width but full height, the layout that YUY2 packing reads.
    m_cb.resize(size_t(codedWidth / 2) * size_t(codedHeight));
    m_cr.resize(m_cb.size());
}

namespace {

/// One row of (wa * a + wb * b + round) >> shift, sixteen samples at a time where it can: the sums of 8-bit samples
/// with weights up to 8 fit 16-bit lanes.
void BlendRows(uint8_t* to, const uint8_t* a, const uint8_t* b, int wa, int wb, int shift, int width)
{
    // Callers pass weights that add up to 1 << shift, so the result is an average and stays within
    // 8 bits. The largest sum is 255 * 8 + 4 = 2044. For 100 and 200 with weights 1 and 3 and
    // shift 2 it is (100 + 600 + 2) >> 2 = 175.
    const int round = 1 << (shift - 1);
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(int16_t(wa));
    const __m128i weightB = _mm_set1_epi16(int16_t(wb));
    const __m128i rounding = _mm_set1_epi16(int16_t(round));
    const __m128i count = _mm_cvtsi32_si128(shift);
    for (; x + 16 <= width; x += 16) {
        const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const auto blend = [&](__m128i a16, __m128i b16) {
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a16, weightA), _mm_mullo_epi16(b16, weightB)), rounding);
            return _mm_srl_epi16(sum, count);
        };
        const __m128i low = blend(_mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(bv, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(bv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_packus_epi16(low, high));
    }
    for (; x < width; ++x)
        to[x] = uint8_t((wa * a[x] + wb * b[x] + round) >> shift);
}

/// Packs pairs of pixels eight at a time while whole groups remain; gives the pairs done.
int PackVector(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, int pairs)
{
    int x = 0;
    for (; x + 8 <= pairs; x += 8) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * x));
        // Interleaving gives u0 v0 u1 v1, and interleaving luma with that gives y0 u0 y1 v0. The
        // half-width loads read just the 8 chroma samples needed, so nothing past the group is
        // touched.
        const __m128i chroma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_unpacklo_epi8(luma, chroma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16), _mm_unpackhi_epi8(luma, chroma));
    }
    return x;
}

} // namespace

void PictureWriter::UpsampleChroma(const uint8_t* from, uint8_t* to, bool progressiveFrame) const
{
    const int width = m_codedWidth / 2;
    const int rows = m_codedHeight / 2;
    const auto s = [&](int row) { return from + std::clamp(row, 0, rows - 1) * width; };
    const auto d = [&](int row) { return to + row * width; };
    if (progressiveFrame) {
        // Each source row yields two output rows, each taking a quarter from the nearer neighbour.
        // Between rows of 100 and 200 the output steps through 125 and 175; the first and last
        // rows have no neighbour outside and are copied.
        for (int k = 0; k < rows; ++k) {
            if (k == 0)
                std::memcpy(d(0), s(0), size_t(width));
            else
                BlendRows(d(2 * k), s(k - 1), s(k), 1, 3, 2, width);
            if (k == rows - 1)
                std::memcpy(d(2 * k + 1), s(k), size_t(width));
            else
                BlendRows(d(2 * k + 1), s(k), s(k + 1), 3, 1, 2, width);
        }
        return;
    }
    // Interlaced rows alternate between two fields, so apart from the edges each output row blends
    // source rows of its own parity, two rows apart. Between even rows of 100 and 200, weights 5
    // and 3 give 1104 >> 3 = 138, and 1 and 7 give 1504 >> 3 = 188. Each group makes four rows
    // from two, so the coded height has to be a multiple of 4.
    const int groups = m_codedHeight / 4;
    for (int j = 0; j < groups; ++j) {
        if (j == 0) {
            std::memcpy(d(0), s(0), size_t(width));
            BlendRows(d(1), s(0), s(1), 3, 5, 3, width);
        } else {
            BlendRows(d(4 * j), s(2 * j - 2), s(2 * j), 1, 7, 3, width);
            BlendRows(d(4 * j + 1), s(2 * j - 1), s(2 * j + 1), 3, 5, 3, width);
        }
        if (j == groups - 1) {
            std::memcpy(d(4 * j + 2), s(2 * j), size_t(width));
            BlendRows(d(4 * j + 3), s(2 * j), s(2 * j + 1), 1, 7, 3, width);
        } else {
            BlendRows(d(4 * j + 2), s(2 * j), s(2 * j + 2), 5, 3, 3, width);
            BlendRows(d(4 * j + 3), s(2 * j + 1), s(2 * j + 3), 7, 1, 3, width);
        }
    }
}

void PictureWriter::Write(const PlanesView& planes, bool progressiveFrame, uint8_t* to, ptrdiff_t pitch)
{
    const Crops& crops = m_output.crops;
    const size_t lumaStart = size_t(m_codedWidth) * size_t(crops.top);
    const uint8_t* luma = planes.y;
    // The gain counts in 128ths, so 128 with offset 0 changes nothing; gain 160 and offset -10
    // turn 100 into (16064 >> 7) - 10 = 115. Only the rows kept by the crop are computed, at their
    // original positions, so the same row arithmetic serves either plane.
    if (m_output.luminance) {
        const int gain = m_output.luminance->gain;
        const int offset = m_output.luminance->offset;
        const size_t count = size_t(m_codedWidth) * size_t(m_output.height);
        for (size_t i = lumaStart; i < lumaStart + count; ++i)
            m_filteredLuma[i] = uint8_t(std::clamp(offset + ((planes.y[i] * gain + 64) >> 7), 0, 255));
        luma = m_filteredLuma.data();
    }
    const uint8_t* cb = planes.cb;
    const uint8_t* cr = planes.cr;
    // The whole plane is upsampled before cropping, because rows at the edge of the crop blend
    // with neighbours outside it. Other input is read directly and must already have full-height
    // chroma.
    if (planes.chroma420) {
        UpsampleChroma(planes.cb, m_cb.data(), progressiveFrame);
        UpsampleChroma(planes.cr, m_cr.data(), progressiveFrame);
        cb = m_cb.data();
        cr = m_cr.data();
    }
    const int chromaWidth = m_codedWidth / 2;
    for (int row = 0; row < m_output.height; ++row) {
        const uint8_t* y = luma + size_t(row + crops.top) * size_t(m_codedWidth) + size_t(crops.left);
        // The left crop counts luma pixels, hence the halving; it has to be even for each chroma
        // sample to stay with its own pair.
        const size_t chromaAt = size_t(row + crops.top) * size_t(chromaWidth) + size_t(crops.left / 2);
        const uint8_t* u = cb + chromaAt;
        const uint8_t* v = cr + chromaAt;
        uint8_t* out = to + row * pitch;
        // The vector loop stops at a multiple of 8 pairs, and the plain loop finishes the row from
        // there.
        const int packed = PackVector(y, u, v, out, m_output.width / 2);
        for (int x = packed; x < m_output.width / 2; ++x) {
            out[4 * x] = y[2 * x];
            out[4 * x + 1] = u[x];
            out[4 * x + 2] = y[2 * x + 1];
            out[4 * x + 3] = v[x];
        }
    }
}

} // namespace d2v
