/*
 * Blends 8-bit chroma in integer arithmetic, along a row or between rows, with scalar blends
 * adding half the divisor before the final shift so that they round to nearest. The helpers ending
 * in From hold the scalar up-sampling rules and can start partway through a row. The plain
 * up-samplers that use them start at output 0, while the forms in pix::vector do whole blocks and
 * leave the remainder to the same helpers. Both routes must give equal bytes, so a change to such
 * a rule belongs in both. No state is kept between calls.
 */
#include "pixmap/PixChroma.h"

#include "pixmap/PixVector.h"

#include <algorithm>
#include <array>
#include <immintrin.h>

namespace {

/// The input sample at `index`, the last one for any index past it.
struct Edge {
    const uint8_t* in;
    int last;

    // Only the upper end is held, so a caller must keep the index from going negative.
    int operator[](int index) const { return in[index < last ? index : last]; }
};

/// The input sample at `index`, the first one before it and the last one past it.
struct Clamped {
    const uint8_t* in;
    int last;

    // Needed by kernels that begin before sample 0, such as PixChromaDown4x, which asks for index
    // -2 at its first output.
    int operator[](int index) const { return in[index < 0 ? 0 : index < last ? index : last]; }
};

// Divides by 1 << shift and rounds up, since a partial last group still needs its input: 5 outputs
// take 3 inputs at shift 1 and 2 at shift 2.
int Inputs(int count, int shift)
{
    return (count + (1 << shift) - 1) >> shift;
}

/// Outputs from `first` on.
void Up2xFrom(uint8_t* destination, const uint8_t* source, int count, int first)
{
    const Edge in{source, Inputs(count, 1) - 1};
    for (int i = first; i < count; ++i) {
        const int k = i >> 1;
        // Inputs 10, 20, 31 with count 5 give 10, 15, 20, 26, 31. At an even count the last output
        // averages the last input with itself and so repeats it.
        destination[i] = uint8_t(i & 1 ? (in[k] + in[k + 1] + 1) >> 1 : in[k]);
    }
}

/// Samples from `first` on.
void VertUp2xFrom(uint8_t* destination, const uint8_t* const* rows, int count, int phase, int first)
{
    // Swapping the pointers lets one 3:1 formula serve both phases: near 10 and far 20 give (30 +
    // 20 + 2) >> 2 = 13.
    const uint8_t* near = phase < 128 ? rows[0] : rows[1];
    const uint8_t* far = phase < 128 ? rows[1] : rows[0];
    for (int i = first; i < count; ++i)
        destination[i] = uint8_t((3 * near[i] + far[i] + 2) >> 2);
}

/// Outputs from `first` on.
void Up4xFrom(uint8_t* destination, const uint8_t* source, int count, int first)
{
    const Edge in{source, Inputs(count, 2) - 1};
    for (int i = first; i < count; ++i) {
        // From a = 0 and b = 100 the four outputs are 0, 25, 50 and 75. Past the last input b
        // equals a, so the group stays flat.
        const int a = in[i >> 2], b = in[(i >> 2) + 1];
        switch (i & 3) {
        case 0:
            destination[i] = uint8_t(a);
            break;
        case 1:
            destination[i] = uint8_t((3 * a + b + 2) >> 2);
            break;
        case 2:
            destination[i] = uint8_t((a + b + 1) >> 1);
            break;
        default:
            destination[i] = uint8_t((a + 3 * b + 2) >> 2);
        }
    }
}

/// Samples from `first` on.
void VertUp4xFrom(uint8_t* destination, const uint8_t* const* rows, int count, int phase, int first)
{
    // The shift is applied before the mask, so each band of 64 phases has its own weight. Phase
    // 128 gives w = 5, and rows 10 and 20 blend to (30 + 100 + 4) >> 3 = 16.
    const int w = 2 * (phase >> 6 & 3) + 1;
    for (int i = first; i < count; ++i)
        destination[i] = uint8_t(((8 - w) * rows[0][i] + w * rows[1][i] + 4) >> 3);
}

} // namespace

void PixChromaUp2x(uint8_t* destination, const uint8_t* source, int count)
{
    Up2xFrom(destination, source, count, 0);
}

void PixChromaUp2xCentred(uint8_t* destination, const uint8_t* source, int count)
{
    const Edge in{source, Inputs(count, 1) - 1};
    // The first output lies before the first input, so there is no pair to blend.
    destination[0] = source[0];
    for (int i = 1; i < count; ++i) {
        // Outputs 1 and 2 share inputs 0 and 1, outputs 3 and 4 the next pair, hence the i - 1.
        // Inputs 0 and 100 with count 4 give 0, 25, 75, 100.
        const int k = (i - 1) >> 1;
        destination[i] = uint8_t(i & 1 ? (3 * in[k] + in[k + 1] + 2) >> 2 : (in[k] + 3 * in[k + 1] + 2) >> 2);
    }
}

void PixChromaUp4x(uint8_t* destination, const uint8_t* source, int count)
{
    Up4xFrom(destination, source, count, 0);
}

void PixChromaDown2x(uint8_t* destination, const uint8_t* source, int count)
{
    // Edge is enough here because the loop itself replaces the one index before the row, at k = 0,
    // with 0.
    const Edge in{source, count - 1};
    for (int k = 0; 2 * k < count; ++k)
        destination[k] = uint8_t((in[k ? 2 * k - 1 : 0] + 2 * in[2 * k] + in[2 * k + 1] + 2) >> 2);
}

void PixChromaDown2xCentred(uint8_t* destination, const uint8_t* source, int count)
{
    const Clamped in{source, count - 1};
    for (int k = 0; 2 * k < count; ++k)
        destination[k] = uint8_t((in[2 * k - 1] + 3 * in[2 * k] + 3 * in[2 * k + 1] + in[2 * k + 2] + 4) >> 3);
}

void PixChromaDown4x(uint8_t* destination, const uint8_t* source, int count)
{
    const Clamped in{source, count - 1};
    for (int k = 0; 4 * k < count; ++k) {
        const int i = 4 * k;
        destination[k] = uint8_t((in[i - 2] + 4 * in[i - 1] + 6 * in[i] + 4 * in[i + 1] + in[i + 2] + 8) >> 4);
    }
}

void PixChromaCositeToCentre(uint8_t* destination, const uint8_t* source, int count)
{
    const Clamped in{source, count - 1};
    // Chroma samples are two luma columns apart, so the middle of a luma pair is a quarter of the
    // way to the next sample, which gives 3:1.
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t((3 * in[i] + in[i + 1] + 2) >> 2);
}

void PixChromaVertDown2x(uint8_t* destination, const uint8_t* const* rows, int count, int)
{
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t((rows[0][i] + 3 * rows[1][i] + 3 * rows[2][i] + rows[3][i] + 4) >> 3);
}

void PixChromaVertDown4x(uint8_t* destination, const uint8_t* const* rows, int count, int)
{
    constexpr int kWeights[] = {1, 7, 21, 35, 35, 21, 7, 1};
    for (int i = 0; i < count; ++i) {
        // The weights add up to 128, so 64 is the rounding half. The sum is at most 128 * 255 + 64
        // = 32704, which still shifts down to 255, so no clamp is needed.
        int sum = 64;
        for (int r = 0; r < 8; ++r)
            sum += kWeights[r] * rows[r][i];
        destination[i] = uint8_t(sum >> 7);
    }
}

// Output i reads input i - 1 after output i - 1 has been written, so the two rows must not share a
// buffer.
void PixChromaCentreToCosite(uint8_t* destination, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = uint8_t((source[i ? i - 1 : 0] + 3 * source[i] + 2) >> 2);
}

void PixChromaVertUp2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    VertUp2xFrom(destination, rows, count, phase, 0);
}

void PixChromaVertUp4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    VertUp4xFrom(destination, rows, count, phase, 0);
}

namespace pix::vector {

using pix::Load;
using pix::Store;

void ChromaUp2x(uint8_t* destination, const uint8_t* source, int count)
{
    // A step writes outputs 2k..2k+31 from inputs k..k+16, all of them inside the row.
    const int last = Inputs(count, 1) - 1;
    int k = 0;
    const auto step = [&](int at) {
        const __m128i here = Load(source + at), next = Load(source + at + 1);
        const __m128i between = _mm_avg_epu8(here, next);
        Store(destination + 2 * at, _mm_unpacklo_epi8(here, between));
        Store(destination + 2 * at + 16, _mm_unpackhi_epi8(here, between));
    };
    // Each limit guards one buffer: the first keeps the 17 inputs inside the row, the second the
    // 32 outputs.
    for (; k + 16 <= last && 2 * k + 32 <= count; k += 16)
        step(k);
    // The rest in one more step that ends where the last whole one could, writing some outputs again alike.
    const int end = std::min(last - 16, (count - 32) / 2);
    // With k = 0 the end can be negative and would read before the row, so one whole step must
    // have run. For count 40, k is 16 and end is 3: the extra step writes outputs 6..37 and leaves
    // 38 and 39 to the scalar loop.
    if (k > 0 && end > k - 16 && end < k) {
        step(end);
        k = end + 16;
    }
    Up2xFrom(destination, source, count, 2 * k);
}

void ChromaVertUp2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    // (3a + b + 2) >> 2 is the rounded-up average of a with the rounded-down average of a and b.
    const uint8_t* near = phase < 128 ? rows[0] : rows[1];
    const uint8_t* far = phase < 128 ? rows[1] : rows[0];
    const __m128i one = _mm_set1_epi8(1);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Load(near + i), b = Load(far + i);
        // The byte average rounds up, and it does so just when a and b differ in their lowest bit.
        // For 10 and 13 that is 12 - 1 = 11, and averaging 10 with 11 gives 11, as (30 + 13 + 2)
        // >> 2 does.
        const __m128i down = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        Store(destination + i, _mm_avg_epu8(a, down));
    }
    VertUp2xFrom(destination, rows, count, phase, i);
}

[[gnu::target("avx2")]] void ChromaVertUp2xAvx2(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    const uint8_t* near = phase < 128 ? rows[0] : rows[1];
    const uint8_t* far = phase < 128 ? rows[1] : rows[0];
    const __m256i one = _mm256_set1_epi8(1);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + i));
        const __m256i down = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_avg_epu8(a, down));
    }
    // Clears the upper register halves before the SSE code below, which can otherwise run slower.
    _mm256_zeroupper();
    // The rows are already in near, far order, so phase 0 is passed; the original phase would swap
    // them back when it is 128 or more. The temporary array lives until the call returns.
    ChromaVertUp2x(destination + i, std::array{near + i, far + i}.data(), count - i, 0);
}

void ChromaUp4x(uint8_t* destination, const uint8_t* source, int count)
{
    // A step writes outputs 4k..4k+63 from inputs k..k+16, all of them inside the row. Between a and b: the rounded-up
    // average of a with the rounded-down average of both, the rounded-up average of both, and the same from b's side.
    const int last = Inputs(count, 2) - 1;
    const __m128i one = _mm_set1_epi8(1);
    int k = 0;
    // Count 64 has 16 inputs, one short of the 17 a step reads, and goes wholly to the scalar
    // loop; count 68 allows one step.
    for (; k + 16 <= last && 4 * k + 64 <= count; k += 16) {
        const __m128i a = Load(source + k), b = Load(source + k + 1);
        const __m128i half = _mm_avg_epu8(a, b);
        const __m128i down = _mm_sub_epi8(half, _mm_and_si128(_mm_xor_si128(a, b), one));
        const __m128i nearA = _mm_avg_epu8(a, down), nearB = _mm_avg_epu8(b, down);
        const __m128i firstLow = _mm_unpacklo_epi8(a, nearA), firstHigh = _mm_unpackhi_epi8(a, nearA);
        const __m128i secondLow = _mm_unpacklo_epi8(half, nearB), secondHigh = _mm_unpackhi_epi8(half, nearB);
        // The byte interleaving made pairs (a, nearA) and (half, nearB); interleaving those as
        // 16-bit units gives a, nearA, half, nearB for each input.
        Store(destination + 4 * k, _mm_unpacklo_epi16(firstLow, secondLow));
        Store(destination + 4 * k + 16, _mm_unpackhi_epi16(firstLow, secondLow));
        Store(destination + 4 * k + 32, _mm_unpacklo_epi16(firstHigh, secondHigh));
        Store(destination + 4 * k + 48, _mm_unpackhi_epi16(firstHigh, secondHigh));
    }
    Up4xFrom(destination, source, count, 4 * k);
}

void ChromaVertUp4x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    const int w = 2 * (phase >> 6 & 3) + 1;
    const __m128i nearWeight = _mm_set1_epi16(int16_t(8 - w)), farWeight = _mm_set1_epi16(int16_t(w));
    const __m128i four = _mm_set1_epi16(4), zero = _mm_setzero_si128();
    // Works in 16-bit lanes, where the largest sum is 8 * 255 + 4 = 2044. The result is at most
    // 255, so the later pack never saturates.
    const auto blend = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, nearWeight), _mm_mullo_epi16(b, farWeight)), four), 3);
    };
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Load(rows[0] + i), b = Load(rows[1] + i);
        const __m128i low = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        Store(destination + i, _mm_packus_epi16(low, high));
    }
    VertUp4xFrom(destination, rows, count, phase, i);
}

} // namespace pix::vector
