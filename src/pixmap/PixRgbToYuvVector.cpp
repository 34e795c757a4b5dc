/*
 * Converts 32-bit RGB rows to separate luma and chroma rows with vectors, and halves chroma rows
 * horizontally and vertically. There are two separate converters: the SSE4.1 one repeats the plain
 * row's 32-bit arithmetic, while the SSE2 one uses 16-bit factors from a table and may differ
 * slightly. Their parameters differ too, since the SSE2 row takes Cr before Cb. The SSE4.1 row and
 * the two chroma filters work in blocks and finish the row's end separately, and the SSE2 row pads
 * its last pixels into a small buffer.
 */
#include "pixmap/PixChroma.h"
#include "pixmap/PixFormat.h"
#include "pixmap/PixRgbToYuv.h"
#include "pixmap/PixVector.h"

#include <cstring>
#include <smmintrin.h>

namespace {

/// Four pixels' Y, Cb and Cr in 32-bit lanes, with the plain row's wrapping 32-bit products.
struct Four {
    __m128i y, cb, cr;
};

[[gnu::target("sse4.1")]] Four Convert4(const uint8_t* source)
{
    const __m128i pixels = pix::Load(source), byte = _mm_set1_epi32(0xFF);
    const __m128i b = _mm_and_si128(pixels, byte);
    const __m128i g = _mm_and_si128(_mm_srli_epi32(pixels, 8), byte);
    const __m128i r = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte);
    // The multiplication keeps the low 32 bits, which are the same for signed and unsigned
    // factors, so the lanes match the plain row's uint32_t sums.
    const __m128i c =
        _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(r, _mm_set1_epi32(1052)), _mm_mullo_epi32(g, _mm_set1_epi32(2065))),
                      _mm_mullo_epi32(b, _mm_set1_epi32(401)));
    const __m128i half = _mm_set1_epi32(int(0x80800000u));
    const __m128i cb = _mm_add_epi32(
        _mm_sub_epi32(_mm_mullo_epi32(b, _mm_set1_epi32(8312025)), _mm_mullo_epi32(c, _mm_set1_epi32(2363))), half);
    const __m128i cr = _mm_add_epi32(
        _mm_sub_epi32(_mm_mullo_epi32(r, _mm_set1_epi32(10507932)), _mm_mullo_epi32(c, _mm_set1_epi32(2987))), half);
    // The shifts must be logical: chroma sums often have the top bit set, and an arithmetic shift
    // would make them negative and the later packs would turn them into 0.
    return {_mm_srli_epi32(_mm_add_epi32(c, _mm_set1_epi32(67584)), 12), _mm_srli_epi32(cb, 24),
            _mm_srli_epi32(cr, 24)};
}

[[gnu::target("sse4.1")]] __m128i Bytes(__m128i a, __m128i b, __m128i c, __m128i d)
{
    // The inputs are already within 0 to 255, so the saturating packs merely narrow them, and the
    // sixteen values stay in pixel order.
    return _mm_packus_epi16(_mm_packus_epi32(a, b), _mm_packus_epi32(c, d));
}

/// Sums of each pixel's (blue, red) and (green, fourth) word pairs by the table's factors, four pixels a step.
__m128i WeighedSums(__m128i pairs, const PixRgbToYuvFactors& factors)
{
    // The zero weight cancels the fourth channel, whatever it holds.
    const __m128i weights =
        _mm_setr_epi16(factors.blue, factors.red, factors.green, 0, factors.blue, factors.red, factors.green, 0);
    const __m128i products = _mm_madd_epi16(pairs, weights);
    // Each pixel has blue and red in its even lane and green in its odd one. Moving the odd lane
    // down and adding leaves the complete sum in lanes 0 and 2; lanes 1 and 3 hold no result.
    const __m128i sums = _mm_add_epi32(products, _mm_srli_epi64(products, 32));
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(factors.constant)), 15);
    // Brings lanes 0 and 2 together in the low half, so one call yields two finished pixels there
    // and the high half must be ignored.
    return _mm_shuffle_epi32(shifted, _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

// Each row is blue, red, green, constant. The constants are 16.5 and 128.5 times 32768, offset and
// rounding in one. White luma is (255 x 28141 + 540672) >> 15 = 235, and the chroma factors sum to
// 2 and 0, so greys give 128.
const PixRgbToYuvTable kPixRgbToYuv601 = {{
    {3208, 8414, 16519, 540672},
    {-2340, 14392, -12050, 4210688},
    {14392, -4857, -9535, 4210688},
}};

void PixRgbToYuvRowSse2(uint8_t* y, uint8_t* cr, uint8_t* cb, const uint8_t* source, int width,
                        const PixRgbToYuvTable& table)
{
    const __m128i zero = _mm_setzero_si128();
    uint8_t* const outputs[3] = {y, cr, cb};
    for (int x = 0; x < width; x += 4) {
        const int pixels = width - x < 4 ? width - x : 4;
        alignas(16) uint8_t partial[16] = {};
        const uint8_t* from = source + 4 * x;
        // A short last step is copied into a zeroed buffer, because loading 16 bytes directly
        // would read past the end of the source row.
        if (pixels < 4) {
            std::memcpy(partial, from, size_t(pixels) * 4);
            from = partial;
        }
        const __m128i bytes = pix::Load(from);
        // Words b, g, r, x of each pixel become b, r, g, x.
        const auto reorder = [](__m128i words) {
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        };
        // Blue must sit beside red and green beside the fourth channel, as the multiply-add sums
        // adjacent words and the weights are laid out in that order.
        const __m128i low = reorder(_mm_unpacklo_epi8(bytes, zero)), high = reorder(_mm_unpackhi_epi8(bytes, zero));
        for (int k = 0; k < 3; ++k) {
            const __m128i a = WeighedSums(low, table.outputs[k]), b = WeighedSums(high, table.outputs[k]);
            const __m128i values = _mm_unpacklo_epi64(a, b);
            // The first pack narrows with sign, the second clamps to 0..255, and the four results
            // end in the low 32 bits.
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values, zero), zero);
            const uint32_t four = uint32_t(_mm_cvtsi128_si32(packed));
            // Copies just the pixels that exist, so a width of 6 writes 4 bytes and then 2.
            std::memcpy(outputs[k] + x, &four, size_t(pixels));
        }
    }
}

namespace pix::vector {

[[gnu::target("sse4.1")]] void YuvOfXrgb8888(uint8_t* y, uint8_t* cb, uint8_t* cr, const uint8_t* source, int width)
{
    int x = 0;
    // Sixteen pixels are 64 source bytes and one full vector for each output row.
    for (; x + 16 <= width; x += 16) {
        const Four a = Convert4(source + 4 * x), b = Convert4(source + 4 * x + 16);
        const Four c = Convert4(source + 4 * x + 32), d = Convert4(source + 4 * x + 48);
        pix::Store(y + x, Bytes(a.y, b.y, c.y, d.y));
        pix::Store(cb + x, Bytes(a.cb, b.cb, c.cb, d.cb));
        pix::Store(cr + x, Bytes(a.cr, b.cr, c.cr, d.cr));
    }
    // The plain row finishes the last 1 to 15 pixels with the same formula, so no seam shows.
    if (x < width)
        PixRgbToYuvRowOf(PixFormat::XRGB8888)(y + x, cb + x, cr + x, source + 4 * x, width - x);
}

void ChromaDown2x(uint8_t* destination, const uint8_t* source, int count)
{
    // Output k reads inputs 2k - 1 .. 2k + 1; a step of eight needs 2k - 1 .. 2k + 15 inside the row.
    PixChromaDown2x(destination, source, count < 2 ? count : 2);
    const __m128i low = _mm_set1_epi16(0xFF), two = _mm_set1_epi16(2);
    // Output 0 comes from the call above; it has no left neighbour, and a load at 2k - 1 would
    // start before the row.
    int k = 1;
    for (; 2 * k + 16 <= count; k += 8) {
        const __m128i here = pix::Load(source + 2 * k), before = pix::Load(source + 2 * k - 1);
        // Splits the inputs into 2k and 2k + 1, while the low bytes of the other load are the
        // inputs 2k - 1. The weights are 1, 2, 1 with 2 for rounding: 10, 20, 40 gives 92 >> 2 =
        // 23.
        const __m128i even = _mm_and_si128(here, low), odd = _mm_srli_epi16(here, 8);
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(_mm_and_si128(before, low), _mm_slli_epi16(even, 1)), _mm_add_epi16(odd, two));
        // Stores the low eight bytes; the pack's second operand is just filler.
        _mm_storeu_si64(destination + k, _mm_packus_epi16(_mm_srli_epi16(sum, 2), sum));
    }
    if (2 * k < count) {
        // The rest from the input before its first output on, so that each keeps its left neighbour.
        uint8_t rest[3];
        for (; 2 * k < count; ++k) {
            const int at = 2 * k;
            rest[0] = source[at - 1];
            rest[1] = source[at];
            // With an odd count the last input has no right neighbour and stands in for it: for a
            // count of 5, output 2 reads inputs 3, 4 and 4.
            rest[2] = source[at + 1 < count ? at + 1 : at];
            destination[k] = uint8_t((rest[0] + 2 * rest[1] + rest[2] + 2) >> 2);
        }
    }
}

void ChromaVertDown2x(uint8_t* destination, const uint8_t* const* rows, int count, int phase)
{
    const __m128i zero = _mm_setzero_si128(), four = _mm_set1_epi16(4);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const auto load = [&](int r) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[r] + i)), zero);
        };
        const __m128i middle = _mm_add_epi16(load(1), load(2));
        // Weights 1, 3, 3, 1 with 4 for rounding; rows of 10, 20, 30 and 40 give 204 >> 3 = 25.
        // The largest sum, 2044, fits a 16-bit lane.
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(load(0), load(3)),
                                          _mm_add_epi16(_mm_add_epi16(middle, _mm_add_epi16(middle, middle)), four));
        _mm_storeu_si64(destination + i, _mm_packus_epi16(_mm_srli_epi16(sum, 3), zero));
    }
    if (i < count) {
        // The row pointers advance with the destination, so the remaining columns are filtered
        // from the same position.
        const uint8_t* const rest[] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i};
        PixChromaVertDown2x(destination + i, rest, count - i, phase);
    }
}

} // namespace pix::vector
