// The filters' vector loops. Their results equal the plain fixed-point rule: 16-bit weights times 16-bit samples,
// pairs summed in 32 bits, 8192 added once, shifted by 14 and saturated to bytes.

#include "pixmap/PixFilter.h"
#include "pixmap/PixFilterLoops.h"

#include <cstring>
#include <immintrin.h>
#include <vector>

namespace pix {

namespace {

// Turns 14-bit fixed-point sums into whole numbers. Adding 8192, half of 1 << 14, before the
// arithmetic shift rounds to nearest: 24576, which is 1.5, becomes 32768 >> 14 = 2. Results can
// still be negative or above 255, so each caller must pack with saturation afterwards.
inline __m128i Rounded(__m128i sums)
{
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(8192)), 14);
}

// The weight of the even tap in a packed pair. The cast to 16 bits restores the sign: 0xFF9C4064
// gives 0x4064 = 16484 here and 0xFF9C = -100 from HighWeight, together 16384, or 1.0 in 14-bit
// weights.
inline int16_t LowWeight(int32_t pair)
{
    return int16_t(pair & 0xFFFF);
}

// The shift is done unsigned so that no sign bits are dragged in; the narrowing cast then makes
// the weight signed again.
inline int16_t HighWeight(int32_t pair)
{
    return int16_t(uint32_t(pair) >> 16);
}

// Scalar form of the column filter for the bytes from `from` on, with the same rounding and
// clamping as the vector loops, so a byte's value doesn't depend on which loop reached it. It does
// nothing when `from` equals `bytes`.
void ColumnTail(uint8_t* dst, const uint8_t* const* rows, int from, int bytes, const int32_t* pairs, int taps)
{
    for (int x = from; x < bytes; ++x) {
        int32_t sum = 0;
        // Word k carries the weights of taps k and k + 1, so `pairs` is indexed by tap and read at
        // even places only. `taps` has to be even, or rows[k + 1] would lie past the last row.
        for (int k = 0; k < taps; k += 2)
            sum += LowWeight(pairs[k]) * rows[k][x] + HighWeight(pairs[k]) * rows[k + 1][x];
        dst[x] = PixClampWeighted(sum);
    }
}

/// The four sums of each of four vectors, in one vector.
inline __m128i SumEach(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // Interleaving a and b and adding gives a0 + a2, b0 + b2, a1 + a3, b1 + b3.
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    // Joining the 64-bit halves lines up the two partial sums of each input, so the result holds
    // the totals of a, b, c and d in that order.
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Zero-extends the eight bytes at `from` to 16-bit lanes, where they are 0 to 255 and so stay
// positive in the signed multiply that follows. Forced inlining puts the body under the
// instruction set of the calling function, which is how one source serves several targets.
template <bool Sse41>
[[gnu::always_inline]] inline __m128i Widened(const uint8_t* from)
{
    // Built with SSE4.1 allowed, the compiler widens with its own instruction.
    static_cast<void>(Sse41);
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), _mm_setzero_si128());
}

// Four partial sums of one output's window; their total is the weighted sum, which SumEach forms
// for four outputs at once. Each step takes eight bytes and eight weights, so `window` must be a
// multiple of eight: with 12, the second step would run into the next output's weights.
template <bool Sse41>
[[gnu::always_inline]] inline __m128i WindowSums(const uint8_t* source, int32_t offset, const int16_t* weights,
                                                 int window)
{
    __m128i sums = _mm_setzero_si128();
    for (int c = 0; c < window; c += 8)
        sums = _mm_add_epi32(sums, _mm_madd_epi16(Widened<Sse41>(source + offset + c),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + c))));
    return sums;
}

/// Output i's rounded sum, for the outputs that the vector loops leave.
void WholeRowTail(uint8_t* dst, const uint8_t* source, int from, int count, const int32_t* offsets,
                  const int16_t* weights, int window)
{
    for (int i = from; i < count; ++i) {
        // The product is formed in ptrdiff_t because output index times window could exceed an int
        // on long rows.
        const int16_t* w = weights + ptrdiff_t(i) * window;
        int32_t sum = 0;
        for (int k = 0; k < window; ++k)
            sum += w[k] * source[offsets[i] + k];
        dst[i] = PixClampWeighted(sum);
    }
}

// Writes four outputs from unrounded sums; callers must not round first. Packing saturates twice,
// to signed 16 bits and then to unsigned bytes, so -3 ends as 0 and 300 as 255, just as
// PixClampWeighted does.
inline void StoreFour(uint8_t* to, __m128i sums)
{
    // The second operand only fills the upper half, which the 32-bit store below never writes.
    const __m128i words = _mm_packs_epi32(Rounded(sums), sums);
    _mm_storeu_si32(to, _mm_packus_epi16(words, words));
}

/// Windows of four: two outputs to a vector.
template <bool Sse41>
[[gnu::always_inline]] inline int WholeRowOfFours(uint8_t* dst, const uint8_t* source, int count,
                                                  const int32_t* offsets, const int16_t* weights)
{
    // Yields two partial sums for output i in the low lanes and two for i + 1 in the high ones.
    // The four-byte copies keep each read inside its window, whatever the alignment, so a window
    // at the very end of the row needs no padding after it.
    const auto two = [&](int i) {
        int32_t first, second;
        std::memcpy(&first, source + offsets[i], 4);
        std::memcpy(&second, source + offsets[i + 1], 4);
        const __m128i bytes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
        return _mm_madd_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + ptrdiff_t(i) * 4)));
    };
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 a = _mm_castsi128_ps(two(i));
        const __m128 b = _mm_castsi128_ps(two(i + 2));
        // Even lanes of both vectors hold the first partial sums and odd lanes the second, so
        // adding the two selections gives the totals of outputs i to i + 3 in order.
        StoreFour(dst + i, _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                         _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))));
    }
    static_cast<void>(Sse41);
    // The number of outputs done, a multiple of four: 8 for a count of 11, which leaves three to
    // WholeRowTail.
    return i;
}

// Shared body of the 128-bit entry points. A window of four has its own loop because WindowSums
// would read eight bytes and eight weights for it; other windows must be multiples of eight.
template <bool Sse41>
[[gnu::always_inline]] inline void WholeRow(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets,
                                            const int16_t* weights, int window)
{
    int i = 0;
    if (window == 4) {
        i = WholeRowOfFours<Sse41>(dst, source, count, offsets, weights);
    } else {
        for (; i + 4 <= count; i += 4) {
            const int16_t* w = weights + ptrdiff_t(i) * window;
            StoreFour(dst + i, SumEach(WindowSums<Sse41>(source, offsets[i], w, window),
                                       WindowSums<Sse41>(source, offsets[i + 1], w + window, window),
                                       WindowSums<Sse41>(source, offsets[i + 2], w + 2 * window, window),
                                       WindowSums<Sse41>(source, offsets[i + 3], w + 3 * window, window)));
        }
    }
    WholeRowTail(dst, source, i, count, offsets, weights, window);
}

} // namespace

void ColumnTableSse2(uint8_t* dst, const uint8_t* const* rows, int bytes, const int32_t* pairs, int taps)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= bytes; x += 16) {
        // Four 32-bit sums for each quarter of the 16 outputs. They stay unrounded until all taps
        // are in, since rounding per pair would drift from the scalar result.
        __m128i sums[4] = {zero, zero, zero, zero};
        for (int k = 0; k < taps; k += 2) {
            const __m128i weight = _mm_set1_epi32(pairs[k]);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
            // Interleaving the two rows puts both samples of a column side by side, so a single
            // multiply-add weights them with the pair and sums them. After the second unpacking,
            // sums[0] covers outputs x to x + 3 and sums[3] covers x + 12 to x + 15.
            const __m128i low = _mm_unpacklo_epi8(a, b);
            const __m128i high = _mm_unpackhi_epi8(a, b);
            sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), weight));
            sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), weight));
            sums[2] = _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), weight));
            sums[3] = _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), weight));
        }
        // The packs take the sums in the order the unpacks made them, which brings the bytes back
        // to column order.
        const __m128i first = _mm_packs_epi32(Rounded(sums[0]), Rounded(sums[1]));
        const __m128i second = _mm_packs_epi32(Rounded(sums[2]), Rounded(sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(first, second));
    }
    ColumnTail(dst, rows, x, bytes, pairs, taps);
}

[[gnu::target("avx2")]] void ColumnTableAvx2(uint8_t* dst, const uint8_t* const* rows, int bytes, const int32_t* pairs,
                                             int taps)
{
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    for (; x + 32 <= bytes; x += 32) {
        __m256i sums[4] = {zero, zero, zero, zero};
        for (int k = 0; k < taps; k += 2) {
            const __m256i weight = _mm256_set1_epi32(pairs[k]);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + x));
            const __m256i low = _mm256_unpacklo_epi8(a, b);
            const __m256i high = _mm256_unpackhi_epi8(a, b);
            sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), weight));
            sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), weight));
            sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), weight));
            sums[3] = _mm256_add_epi32(sums[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), weight));
        }
        // Each step works within the 16-byte halves, so the halves come out in their own order.
        for (__m256i& sum : sums)
            sum = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(8192)), 14);
        // sums[0] holds outputs 0 to 3 and 16 to 19, sums[1] holds 4 to 7 and 20 to 23, and so on.
        // Packing works within the same halves and undoes the unpacking, so no permutation is
        // needed before the store.
        const __m256i first = _mm256_packs_epi32(sums[0], sums[1]);
        const __m256i second = _mm256_packs_epi32(sums[2], sums[3]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_packus_epi16(first, second));
    }
    // Leaving here when nothing remains avoids allocating the pointer copy below.
    if (x == bytes)
        return;
    // The rest through the narrower loop, from row pointers moved to it.
    std::vector<const uint8_t*> rest(rows, rows + taps);
    // The copies are advanced rather than the caller's array, which is const and must keep
    // pointing at the row starts.
    for (const uint8_t*& row : rest)
        row += x;
    // At most 31 bytes are left. For 60 bytes, the wide loop does 32, the SSE2 loop 16 and
    // ColumnTail the last 12.
    ColumnTableSse2(dst + x, rest.data(), bytes - x, pairs, taps);
}

// Blends two rows without a rounding term, in 16-bit lanes. With f from 0 to 255 the weights add
// up to 256, so the largest sum is 255 x 256 = 65280, which just fits an unsigned lane. For 10 and
// 21 at f = 64: (1920 + 1344) >> 8 = 12.
void ColumnLinearTruncatingSse2(uint8_t* dst, const uint8_t* r0, const uint8_t* r1, int bytes, int f)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i near = _mm_set1_epi16(int16_t(256 - f));
    const __m128i far = _mm_set1_epi16(int16_t(f));
    const auto blend = [&](__m128i a, __m128i b) {
        // The shift has to be logical: sums above 32767 have the top bit set and an arithmetic
        // shift would make them negative.
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, near), _mm_mullo_epi16(b, far)), 8);
    };
    int x = 0;
    for (; x + 16 <= bytes; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
        const __m128i low = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(low, high));
    }
    for (; x < bytes; ++x)
        dst[x] = uint8_t((r0[x] * (256 - f) + r1[x] * f) >> 8);
}

namespace {

/// Two neighbouring 32-bit pixels as the words b0 b1 g0 g1 r0 r1 x0 x1.
inline __m128i PixelPair(const uint8_t* from)
{
    // Loads exactly eight bytes, the two pixels. Shifting a copy down by four bytes puts the
    // second pixel beside the first, so the unpack pairs them channel by channel.
    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), _mm_setzero_si128());
}

// One unrounded sum per channel over `taps` neighbouring pixels starting at `first`. Tap k lies k
// x 4 bytes on, and word k weights taps k and k + 1, which is why the table is also strided by
// `taps` rather than by half of it.
inline __m128i PixelSums(const uint8_t* first, const int32_t* pairs, int taps)
{
    __m128i sums = _mm_setzero_si128();
    for (int k = 0; k < taps; k += 2)
        sums = _mm_add_epi32(sums, _mm_madd_epi16(PixelPair(first + k * 4), _mm_set1_epi32(pairs[k])));
    return sums;
}

} // namespace

void RowTablePixelSse2(uint8_t* dst, const uint8_t* source, int count, int64_t u, int32_t step, const int32_t* table,
                       int taps)
{
    int i = 0;
    // The position is 64-bit, so stepping past the final output can't overflow even when the last
    // valid position is near the 32-bit limit.
    for (; i + 2 <= count; i += 2, u += 2 * int64_t(step)) {
        const int64_t next = u + step;
        // For u = 0x28000 the first tap is pixel 2 and the phase is 128; with four taps the
        // weights start at word 512.
        const __m128i a = PixelSums(source + ptrdiff_t(PixFirstTap(u)) * 4, table + PixPhaseOf(u) * taps, taps);
        const __m128i b = PixelSums(source + ptrdiff_t(PixFirstTap(next)) * 4, table + PixPhaseOf(next) * taps, taps);
        const __m128i words = _mm_packs_epi32(Rounded(a), Rounded(b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i * 4), _mm_packus_epi16(words, words));
    }
    // An odd count leaves one pixel. It is stored as four bytes, so nothing is written beyond the
    // row.
    if (i < count) {
        const __m128i a = PixelSums(source + ptrdiff_t(PixFirstTap(u)) * 4, table + PixPhaseOf(u) * taps, taps);
        const __m128i words = _mm_packs_epi32(Rounded(a), a);
        _mm_storeu_si32(dst + i * 4, _mm_packus_epi16(words, words));
    }
}

void RowLinearTruncatingSse2(uint8_t* dst, const uint8_t* source, int count, int64_t u, int32_t step)
{
    for (int i = 0; i < count; ++i, u += step) {
        const int f = PixPhaseOf(u);
        // Packs 256 - f for the near pixel and f for the far one into each word, matching the
        // channel pairs of PixelPair. The far pixel is loaded even when f is 0, so it must be
        // readable.
        const __m128i weights = _mm_set1_epi32(int32_t(uint32_t(256 - f) | uint32_t(f) << 16));
        const __m128i sums =
            _mm_srli_epi32(_mm_madd_epi16(PixelPair(source + ptrdiff_t(PixFirstTap(u)) * 4), weights), 8);
        const __m128i words = _mm_packs_epi32(sums, sums);
        _mm_storeu_si32(dst + i * 4, _mm_packus_epi16(words, words));
    }
}

// Returns how many outputs were written, always a multiple of 16; the caller has to produce the
// others. For a count of 40 it returns 32.
int RowDoublingSse2(uint8_t* dst, const uint8_t* source, int count)
{
    int done = 0;
    for (; done + 16 <= count; done += 16) {
        const uint8_t* from = source + done / 2;
        const __m128i here = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
        // Each step reads nine source bytes for 16 outputs, since the last mean needs the
        // following source. The byte average rounds up: sources 10 and 13 give the outputs 10 and
        // 12.
        const __m128i next = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_unpacklo_epi8(here, _mm_avg_epu8(here, next)));
    }
    return done;
}

void WholeRowSse2(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets, const int16_t* weights,
                  int window)
{
    WholeRow<false>(dst, source, count, offsets, weights, window);
}

namespace {

// The low half receives four partial sums of output i and the high half those of i + 1. Weights
// for both are read in one load, as the windows lie back to back in the table.
[[gnu::target("avx2")]] inline __m256i TwoWindowsOfEight(const uint8_t* source, const int32_t* offsets,
                                                         const int16_t* weights, int i)
{
    const __m128i bytes =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + offsets[i])),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + offsets[i + 1])));
    return _mm256_madd_epi16(_mm256_cvtepu8_epi16(bytes),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + ptrdiff_t(i) * 8)));
}

// Partial sums of outputs i and i + 1 in the low half, i + 2 and i + 3 in the high half, two lanes
// each. Windows are copied four bytes at a time, so their offsets may be any distance apart.
[[gnu::target("avx2")]] inline __m256i FourWindowsOfFour(const uint8_t* source, const int32_t* offsets,
                                                         const int16_t* weights, int i)
{
    int32_t words[4];
    for (int k = 0; k < 4; ++k)
        std::memcpy(&words[k], source + offsets[i + k], 4);
    const __m128i bytes = _mm_setr_epi32(words[0], words[1], words[2], words[3]);
    return _mm256_madd_epi16(_mm256_cvtepu8_epi16(bytes),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + ptrdiff_t(i) * 4)));
}

} // namespace

[[gnu::target("avx2")]] void WholeRowAvx2(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets,
                                          const int16_t* weights, int window, const uint8_t* shuffles)
{
    if (window == 4) {
        // Windows of four: four outputs to a vector, gathered by one shuffle where they lie close.
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            // Groups are 33 bytes apart, a flag followed by 32 shuffle indices, so output 16 uses
            // the entry at byte 66.
            const uint8_t* group = shuffles ? shuffles + ptrdiff_t(i / 8) * kShuffleBytes : nullptr;
            __m256i pairs;
            // The flag must be set only if all eight windows lie within 16 bytes of offsets[i];
            // that whole stretch is loaded here. Without it, or without a table, the windows are
            // gathered one by one.
            if (group && group[0]) {
                // Byte shuffles can't cross the 16-byte halves, so the same source bytes are
                // copied into both: the low half picks windows i to i + 3, the high half i + 4 to
                // i + 7.
                const __m256i bytes = _mm256_shuffle_epi8(
                    _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offsets[i]))),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group + 1)));
                const __m256i* w = reinterpret_cast<const __m256i*>(weights + ptrdiff_t(i) * 4);
                pairs = _mm256_hadd_epi32(
                    _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes)), _mm256_loadu_si256(w)),
                    _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1)),
                                      _mm256_loadu_si256(w + 1)));
            } else {
                pairs = _mm256_hadd_epi32(FourWindowsOfFour(source, offsets, weights, i),
                                          FourWindowsOfFour(source, offsets, weights, i + 4));
            }
            // Outputs i, i + 1, i + 4, i + 5, then i + 2, i + 3, i + 6, i + 7, in pairs of 64 bits.
            const __m256i sums = _mm256_permute4x64_epi64(pairs, 0xD8);
            // The permutation has swapped the two middle quarters, so the totals now run from i to
            // i + 7 and can be packed straight through.
            const __m128i words =
                _mm_packs_epi32(Rounded(_mm256_castsi256_si128(sums)), Rounded(_mm256_extracti128_si256(sums, 1)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words));
        }
        WholeRowTail(dst, source, i, count, offsets, weights, window);
        return;
    }
    // Windows of 16 and up in multiples of eight take the 128-bit loop, which finishes the whole
    // row itself, tail included.
    if (window != 8) {
        WholeRow<true>(dst, source, count, offsets, weights, window);
        return;
    }
    // Windows of eight: two outputs to a vector.
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        // Two levels of horizontal adds reduce each window's four partial sums to one total; this
        // first level leaves two per output.
        const __m256i low = _mm256_hadd_epi32(TwoWindowsOfEight(source, offsets, weights, i),
                                              TwoWindowsOfEight(source, offsets, weights, i + 2));
        const __m256i high = _mm256_hadd_epi32(TwoWindowsOfEight(source, offsets, weights, i + 4),
                                               TwoWindowsOfEight(source, offsets, weights, i + 6));
        // Outputs i, i + 2, i + 4, i + 6 in the low half, the others in the high one.
        const __m256i sums = _mm256_hadd_epi32(low, high);
        const __m128i even = _mm256_castsi256_si128(sums);
        const __m128i odd = _mm256_extracti128_si256(sums, 1);
        // Interleaving the even and odd outputs restores their order: i to i + 3 here, i + 4 to i
        // + 7 in the next vector.
        const __m128i first = Rounded(_mm_unpacklo_epi32(even, odd));
        const __m128i second = Rounded(_mm_unpackhi_epi32(even, odd));
        const __m128i words = _mm_packs_epi32(first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(words, words));
    }
    // Picks up a remaining group of four before the scalar tail. A count of 14 is done as 8, then
    // 4, then 2.
    for (; i + 4 <= count; i += 4) {
        const __m256i pairs = _mm256_hadd_epi32(TwoWindowsOfEight(source, offsets, weights, i),
                                                TwoWindowsOfEight(source, offsets, weights, i + 2));
        const __m256i sums = _mm256_hadd_epi32(pairs, pairs);
        // Each half repeats its two totals, i and i + 2 against i + 1 and i + 3, so interleaving
        // the low lanes gives four in order. They go in unrounded because StoreFour rounds.
        StoreFour(dst + i, _mm_unpacklo_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
    }
    WholeRowTail(dst, source, i, count, offsets, weights, window);
}

// Runs the same loops as the SSE2 entry under a wider instruction set, so the window rule is the
// same: four, or a multiple of eight.
[[gnu::target("sse4.1")]] void WholeRowSse41(uint8_t* dst, const uint8_t* source, int count, const int32_t* offsets,
                                             const int16_t* weights, int window)
{
    WholeRow<true>(dst, source, count, offsets, weights, window);
}

} // namespace pix
