/*
 * Converts packed 4:2:2 YUV rows to 24- or 32-bit RGB, sixteen pixels at a time in SSE registers.
 * PackedYuvToRgb gives Sixteen as many full steps as a row allows and lets PixPackedYuvRowFrom
 * finish from the pair where they stopped. Within a step, PairTerms turns chroma into red, green
 * and blue offsets through Term, Halfway derives the offsets of the odd pixels, and the scaled
 * luma is added before the sums are clamped and stored.
 */
#include "pixmap/PixFormat.h"
#include "pixmap/PixVector.h"
#include "pixmap/PixYuvToRgb.h"

namespace {

using enum PixFormat;

/// ((x * (whole * 65536 + part)) + 32768) >> 16 exactly, in 16-bit lanes: the whole multiples of 65536 leave the
/// shift unchanged, and the part and the rounding meet in one 32-bit multiply-add.
template <int Whole, int Part>
__m128i Term(__m128i x)
{
    // Pairing x with 16384 and weighting by Part and 2 makes each sum x * Part + 32768. Part must
    // fit a signed 16-bit lane, so 104597 is split as 2 * 65536 - 26475. For luma 235, x is 219:
    // (219 * 10773 + 32768) >> 16 is 36, and adding 219 gives 255.
    const __m128i weights = _mm_set1_epi32((Part & 0xFFFF) | 2 << 16);
    const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(x, _mm_set1_epi16(16384)), weights), 16);
    const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(x, _mm_set1_epi16(16384)), weights), 16);
    return _mm_add_epi16(_mm_packs_epi32(low, high), _mm_mullo_epi16(x, _mm_set1_epi16(Whole)));
}

struct Terms {
    __m128i red, green, blue;
};

/// Eight pairs' chroma terms, from 32 bytes of packed pixels.
template <int ChromaByte>
Terms PairTerms(const uint8_t* at)
{
    const auto chroma = [](__m128i bytes) {
        return ChromaByte ? _mm_srli_epi16(bytes, 8) : _mm_and_si128(bytes, _mm_set1_epi16(0xFF));
    };
    const __m128i a = chroma(pix::Load(at)), b = chroma(pix::Load(at + 16));
    const __m128i lowWord = _mm_set1_epi32(0xFFFF);
    // Each 32-bit lane now holds Cb in its low word and Cr in its high word. Both are 0..255, so
    // the signed pack cannot saturate.
    const __m128i cb = _mm_packs_epi32(_mm_and_si128(a, lowWord), _mm_and_si128(b, lowWord));
    const __m128i cr = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
    const __m128i u = _mm_sub_epi16(cb, _mm_set1_epi16(128)), v = _mm_sub_epi16(cr, _mm_set1_epi16(128));
    // Green falls as either chroma rises, so the inputs are negated and the two terms can simply
    // be added.
    const __m128i negativeU = _mm_sub_epi16(_mm_setzero_si128(), u);
    const __m128i negativeV = _mm_sub_epi16(_mm_setzero_si128(), v);
    // 104597, 132201, 53279 and 25674 of the tables.
    return {Term<2, -26475>(v), _mm_add_epi16(Term<1, -12257>(negativeV), Term<0, 25674>(negativeU)), Term<2, 1129>(u)};
}

__m128i Halfway(__m128i a, __m128i b)
{
    // Rounds halves upward with a signed shift, because the terms can be negative: 5 and 8 give 7,
    // -3 and -4 give -3.
    return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_set1_epi16(1)), 1);
}

template <int LumaByte, int PixelBytes>
void Sixteen(uint8_t* destination, const uint8_t* source)
{
    // The second load starts one pair later, so a step reads 36 source bytes, not 32.
    const Terms own = PairTerms<1 - LumaByte>(source), next = PairTerms<1 - LumaByte>(source + 4);
    const Terms half{Halfway(own.red, next.red), Halfway(own.green, next.green), Halfway(own.blue, next.blue)};
    const auto luma = [](__m128i bytes) {
        const __m128i y = LumaByte ? _mm_srli_epi16(bytes, 8) : _mm_and_si128(bytes, _mm_set1_epi16(0xFF));
        return Term<1, 10773>(_mm_sub_epi16(y, _mm_set1_epi16(16)));
    };
    const __m128i lumaLow = luma(pix::Load(source)), lumaHigh = luma(pix::Load(source + 16));
    const auto channel = [&](__m128i ownTerm, __m128i halfTerm) {
        // Even pixels take their own pair's term and odd pixels the average with the next pair, so
        // interleaving the two restores pixel order. The unsigned pack clamps to 0..255.
        return _mm_packus_epi16(_mm_add_epi16(lumaLow, _mm_unpacklo_epi16(ownTerm, halfTerm)),
                                _mm_add_epi16(lumaHigh, _mm_unpackhi_epi16(ownTerm, halfTerm)));
    };
    pix::StorePixels<PixelBytes>(destination, {channel(own.blue, half.blue), channel(own.green, half.green),
                                               channel(own.red, half.red), _mm_setzero_si128()});
}

} // namespace

namespace pix::vector {

template <PixFormat From, PixFormat To>
void PackedYuvToRgb(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
                    int width, int height);

/// Sixteen pixels a step while the pair after them is in the row, the rest by the tables.
template <PixFormat From, PixFormat To>
void PackedYuvToRgb(uint8_t* destination, ptrdiff_t destinationPitch, const uint8_t* source, ptrdiff_t sourcePitch,
                    int width, int height)
{
    constexpr int luma = From == UYVY ? 1 : 0, bytes = To == XRGB8888 ? 4 : 3;
    const int pairs = (width + 1) / 2;
    for (int row = 0; row < height; ++row, destination += destinationPitch, source += sourcePitch) {
        int k = 0;
        // Nine pairs must remain because the ninth supplies chroma for the last odd pixel. Width
        // 17 has nine pairs and takes one step; width 16 has eight and goes entirely to the
        // tables.
        for (; k + 9 <= pairs && 2 * k + 16 <= width; k += 8)
            Sixteen<luma, bytes>(destination + 2 * k * bytes, source + 4 * k);
        if (k < pairs)
            PixPackedYuvRowFrom(From, To, destination, source, width, k);
    }
}

template void PackedYuvToRgb<UYVY, XRGB8888>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
template void PackedYuvToRgb<YUYV, XRGB8888>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
template void PackedYuvToRgb<UYVY, RGB888>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);
template void PackedYuvToRgb<YUYV, RGB888>(uint8_t*, ptrdiff_t, const uint8_t*, ptrdiff_t, int, int);

} // namespace pix::vector
