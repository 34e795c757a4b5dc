/*
 * Supplies the block kernels in SSE2 where the compiler targets it, and chooses at build time
 * between them and the plain set. The transform runs over the lines of a block, transposes the
 * result with three shuffles and runs over the lines again, which gives rows of pixels ready to
 * store. Prediction keeps the last reference line it read, so that vertical half-pels need each
 * line just once. Loads and stores are unaligned, so callers owe no alignment.
 */
#include "filters/decoders/mpeg2/Kernels.h"

#ifdef __SSE2__
#include <emmintrin.h>

namespace mpeg2 {
namespace {

// 16384 x sqrt(2) x cos(k pi / 16)
constexpr int16_t kC1 = 22725;
constexpr int16_t kC2 = 21407;
constexpr int16_t kC3 = 19266;
constexpr int16_t kC4 = 16384;
constexpr int16_t kC5 = 12873;
constexpr int16_t kC6 = 8867;
constexpr int16_t kC7 = 4520;
// The weights must fit in 16 signed bits; the largest is 22725. Each pass has a gain of 16384 and
// the shifts total 31, so a lone DC coefficient ends at an eighth: 2^28 / 2^31.
constexpr int kRowShift = 11;
constexpr int kColumnShift = 20;

/// Eight lines of eight 16-bit values, or of four 32-bit ones.
struct Lines {
    __m128i at[kBlockSize];
};

template <int kWidth>
__m128i Load(const void* from)
{
    const auto* vector = static_cast<const __m128i*>(from);
    return kWidth == 16 ? _mm_loadu_si128(vector) : _mm_loadl_epi64(vector);
}

template <int kWidth>
void Store(void* to, __m128i value)
{
    if constexpr (kWidth == 16)
        _mm_storeu_si128(static_cast<__m128i*>(to), value);
    else
        _mm_storel_epi64(static_cast<__m128i*>(to), value);
}

/// a x first + b x second, for four interleaved pairs.
__m128i Weigh(__m128i pairs, int16_t a, int16_t b)
{
    return _mm_madd_epi16(pairs, _mm_setr_epi16(a, b, a, b, a, b, a, b));
}

/// Four 1-D transforms side by side; each argument interleaves the two inputs that it is named after.
template <int kShift>
Lines TransformFour(__m128i x04, __m128i x26, __m128i x13, __m128i x57)
{
    const __m128i rounding = _mm_set1_epi32(1 << (kShift - 1));
    const __m128i sum = _mm_add_epi32(Weigh(x04, kC4, kC4), rounding);
    const __m128i difference = _mm_add_epi32(Weigh(x04, kC4, -kC4), rounding);
    const __m128i outer = Weigh(x26, kC2, kC6);
    const __m128i inner = Weigh(x26, kC6, -kC2);

    Lines out;
    // Outputs `i` and 7 - `i` share their even half and differ in the sign of the odd one.
    const auto butterfly = [&](int i, __m128i even, __m128i odd13, __m128i odd57) {
        const __m128i odd = _mm_add_epi32(odd13, odd57);
        out.at[i] = _mm_srai_epi32(_mm_add_epi32(even, odd), kShift);
        out.at[kBlockSize - 1 - i] = _mm_srai_epi32(_mm_sub_epi32(even, odd), kShift);
    };
    butterfly(0, _mm_add_epi32(sum, outer), Weigh(x13, kC1, kC3), Weigh(x57, kC5, kC7));
    butterfly(1, _mm_add_epi32(difference, inner), Weigh(x13, kC3, -kC7), Weigh(x57, -kC1, -kC5));
    butterfly(2, _mm_sub_epi32(difference, inner), Weigh(x13, kC5, -kC1), Weigh(x57, kC7, kC3));
    butterfly(3, _mm_sub_epi32(sum, outer), Weigh(x13, kC7, -kC5), Weigh(x57, kC3, -kC1));
    return out;
}

/// Transforms each lane across the eight lines.
template <int kShift>
Lines TransformLanes(const Lines& in)
{
    const auto low = [&](int a, int b) { return _mm_unpacklo_epi16(in.at[a], in.at[b]); };
    const auto high = [&](int a, int b) { return _mm_unpackhi_epi16(in.at[a], in.at[b]); };
    const Lines left = TransformFour<kShift>(low(0, 4), low(2, 6), low(1, 3), low(5, 7));
    const Lines right = TransformFour<kShift>(high(0, 4), high(2, 6), high(1, 3), high(5, 7));
    Lines out;
#pragma GCC unroll 8
    // Narrows to 16 bits with saturation, so an excessive value sticks at the limit and does not
    // wrap.
    for (int i = 0; i < kBlockSize; ++i)
        out.at[i] = _mm_packs_epi32(left.at[i], right.at[i]);
    return out;
}

/// A perfect shuffle of all 64 values. Three in a row transpose them.
Lines Shuffle(const Lines& in)
{
    Lines out;
#pragma GCC unroll 4
    for (int i = 0; i < kBlockSize / 2; ++i) {
        out.at[2 * i] = _mm_unpacklo_epi16(in.at[i], in.at[i + kBlockSize / 2]);
        out.at[2 * i + 1] = _mm_unpackhi_epi16(in.at[i], in.at[i + kBlockSize / 2]);
    }
    return out;
}

template <bool kAdd>
[[gnu::flatten]] void Idct(Block& block, uint8_t* to, ptrdiff_t stride)
{
    const __m128i zero = _mm_setzero_si128();
    Lines columns;
#pragma GCC unroll 8
    for (int i = 0; i < kBlockSize; ++i) {
        columns.at[i] = Load<16>(&block[i * kBlockSize]);
        // The decoder needs the block zeroed for its next use; doing it here saves a second pass.
        Store<16>(&block[i * kBlockSize], zero);
    }
    // The block holds a column in each line, so the first pass runs along the picture's rows and
    // the second, after the transposition, down its columns.
    const Lines rows = TransformLanes<kColumnShift>(Shuffle(Shuffle(Shuffle(TransformLanes<kRowShift>(columns)))));
#pragma GCC unroll 8
    for (int y = 0; y < kBlockSize; ++y) {
        __m128i row = rows.at[y];
        if constexpr (kAdd)
            row = _mm_add_epi16(row, _mm_unpacklo_epi8(Load<8>(to + y * stride), zero));
        Store<8>(to + y * stride, _mm_packus_epi16(row, row));
    }
}

void AddConstant(int value, uint8_t* to, ptrdiff_t stride)
{
    // At least one of the two is zero: -5 gives `up` 0 and `down` 5. Clamping at 255 loses
    // nothing, since that much already drives every pixel to its limit.
    const __m128i up = _mm_set1_epi8(char(std::clamp(value, 0, 255)));
    const __m128i down = _mm_set1_epi8(char(std::clamp(-value, 0, 255)));
#pragma GCC unroll 8
    for (int y = 0; y < kBlockSize; ++y)
        Store<8>(to + y * stride, _mm_subs_epu8(_mm_adds_epu8(Load<8>(to + y * stride), up), down));
}

/// A line of the reference, interpolated horizontally.
struct SourceLine {
    __m128i pixels;
    __m128i roundedUp; ///< In each byte's lowest bit.
};

template <int kWidth, bool kRight>
SourceLine ReadLine(const uint8_t* from)
{
    const __m128i left = Load<kWidth>(from);
    if constexpr (!kRight)
        return {left, _mm_setzero_si128()};
    // Reads one byte beyond the width. The average rounds up when the sum of the two pixels is
    // odd, which is when their lowest bits differ.
    const __m128i right = Load<kWidth>(from + 1);
    return {_mm_avg_epu8(left, right), _mm_xor_si128(left, right)};
}

/// The mean of two means is one too high where it rounds up and either of them did.
__m128i Between(const SourceLine& above, const SourceLine& below)
{
    // Take 0 and 1 above, 0 and 0 below. The means are 1, rounded up, and 0, and their mean is 1,
    // but (0 + 1 + 0 + 0 + 2) >> 2 is 0, so 1 comes off.
    const __m128i roundedTwice =
        _mm_and_si128(_mm_or_si128(above.roundedUp, below.roundedUp), _mm_xor_si128(above.pixels, below.pixels));
    return _mm_sub_epi8(_mm_avg_epu8(above.pixels, below.pixels), _mm_and_si128(roundedTwice, _mm_set1_epi8(1)));
}

template <int kWidth, bool kAverage, bool kRight, bool kDown>
[[gnu::flatten]] void Predict(uint8_t* to, const uint8_t* from, ptrdiff_t stride, int lines)
{
    SourceLine above = ReadLine<kWidth, kRight>(from);
    const auto predictLine = [&](ptrdiff_t offset) {
        const SourceLine line = ReadLine<kWidth, kRight>(from + offset + (kDown ? stride : 0));
        const __m128i pixels = kDown ? Between(above, line) : line.pixels;
        Store<kWidth>(to + offset, kAverage ? _mm_avg_epu8(pixels, Load<kWidth>(to + offset)) : pixels);
        above = line;
    };
    // Two lines a turn, so `lines` must be even; an odd count would write a line too many.
    for (int y = 0; y < lines; y += 2) {
        predictLine(y * stride);
        predictLine((y + 1) * stride);
    }
}

template <int kWidth, bool kAverage>
constexpr Kernels::PredictAtPhase kAtPhase = {
    Predict<kWidth, kAverage, false, false>, Predict<kWidth, kAverage, true, false>,
    Predict<kWidth, kAverage, false, true>, Predict<kWidth, kAverage, true, true>};

// Filled by position, so the entries must keep the order of the members of `Kernels`.
constexpr Kernels kSse2Kernels{Idct<false>,
                               Idct<true>,
                               AddConstant,
                               {kAtPhase<16, false>, kAtPhase<16, true>},
                               {kAtPhase<8, false>, kAtPhase<8, true>}};

} // namespace
} // namespace mpeg2
#endif

const mpeg2::Kernels& mpeg2::FastestKernels()
{
#ifdef __SSE2__
    return kSse2Kernels;
#else
    return PlainKernels();
#endif
}
