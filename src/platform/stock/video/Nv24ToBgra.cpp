/*
 * Converts a picture row by row, through a routine picked once per call. The vector routine takes
 * groups of eight pixels and leaves the rest of the row to the plain one. Both form the same
 * integer sums and round them alike, so a change to the arithmetic of one has to be made in the
 * other.
 */
#include "platform/stock/video/Nv24ToBgra.h"

#include "platform/base/CpuCap.h"

#include <algorithm>
#include <emmintrin.h>

namespace {

/// The device's matrix, in 8192ths, so that each product of a coefficient and a sample is one of SSE2's.
constexpr int kFractionBits = 13;
constexpr int16_t kLuma = 9539;      // 1.164384
constexpr int16_t kRedOfV = 13075;   // 1.596027
constexpr int16_t kGreenOfU = -3209; // -0.391762
constexpr int16_t kGreenOfV = -6660; // -0.812968
// The largest coefficient limits the scale: with one more fraction bit it would be about 33050,
// too big for `int16_t`.
constexpr int16_t kBlueOfU = 16525;  // 2.017232
constexpr int kHalf = 1 << (kFractionBits - 1);
constexpr int kBlack = 16;
constexpr int kNoColour = 128;
constexpr uint8_t kOpaque = 255;

const bool kVectorsAllowed = CpuCapFromEnvironment() != CpuCap::Plain;

uint8_t Channel(int sum)
{
    // Adding half before the shift rounds to nearest. With neutral chroma, luma 235 gives 9539 *
    // 219 = 2089041 and so 255; luma 255 gives 278, which the clamp brings down to 255.
    return uint8_t(std::clamp((sum + kHalf) >> kFractionBits, 0, 255));
}

void RowToBgraPlain(const uint8_t* luma, const uint8_t* chroma, int width, uint8_t* to)
{
    for (int x = 0; x < width; ++x) {
        const int y = kLuma * (luma[x] - kBlack);
        const int u = chroma[2 * x] - kNoColour;
        const int v = chroma[2 * x + 1] - kNoColour;
        to[4 * x] = Channel(y + kBlueOfU * u);
        to[4 * x + 1] = Channel(y + kGreenOfU * u + kGreenOfV * v);
        to[4 * x + 2] = Channel(y + kRedOfV * v);
        to[4 * x + 3] = kOpaque;
    }
}

/// Four pixels' channel from their luma terms and their chroma pairs, as 32-bit sums rounded and shifted.
__m128i Channels(__m128i lumaTerms, __m128i chromaPairs, __m128i coefficients)
{
    // Each 32-bit lane becomes u * low coefficient + v * high coefficient, the chroma part of the
    // plain routine's sum.
    const __m128i sum = _mm_add_epi32(lumaTerms, _mm_madd_epi16(chromaPairs, coefficients));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalf)), kFractionBits);
}

/// Eight pixels a step: luma and chroma widened to 16 bits, where the chroma pairs lie as `_mm_madd_epi16` takes
/// them, and each channel saturated to a byte.
void RowToBgraVector(const uint8_t* luma, const uint8_t* chroma, int width, uint8_t* to)
{
    constexpr int kGroup = 8;
    const __m128i zero = _mm_setzero_si128();
    const __m128i black = _mm_set1_epi16(kBlack);
    const __m128i noColour = _mm_set1_epi16(kNoColour);
    const __m128i lumaCoefficient = _mm_set1_epi32(kLuma);
    const __m128i blue = _mm_set1_epi32(uint16_t(kBlueOfU));
    // U's coefficient sits in the low half and V's in the high half. Without the `uint16_t` casts,
    // the sign bits of the negative U coefficient would overwrite V's half.
    const __m128i green = _mm_set1_epi32(int32_t(uint32_t(uint16_t(kGreenOfV)) << 16 | uint16_t(kGreenOfU)));
    const __m128i red = _mm_set1_epi32(int32_t(uint32_t(uint16_t(kRedOfV)) << 16));
    const __m128i opaque = _mm_set1_epi8(char(kOpaque));
    int x = 0;
    // A step reads 8 luma and 16 chroma bytes and writes 32, so it runs only while a full group
    // remains in the row.
    for (; x + kGroup <= width; x += kGroup) {
        const __m128i y16 =
            _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + x)), zero), black);
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + 2 * x));
        const __m128i uv[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(pairs, zero), noColour),
                               _mm_sub_epi16(_mm_unpackhi_epi8(pairs, zero), noColour)};
        // The luma pairs (y, 0) against (luma, 0) give each pixel's luma term.
        const __m128i lumaTerms[2] = {_mm_madd_epi16(_mm_unpacklo_epi16(y16, zero), lumaCoefficient),
                                      _mm_madd_epi16(_mm_unpackhi_epi16(y16, zero), lumaCoefficient)};
        const auto channel = [&](__m128i coefficients) {
            // The two saturating packs do the work of the clamp in `Channel`: -20 ends as 0 and
            // 278 as 255.
            const __m128i words = _mm_packs_epi32(Channels(lumaTerms[0], uv[0], coefficients),
                                                  Channels(lumaTerms[1], uv[1], coefficients));
            return _mm_packus_epi16(words, words);
        };
        // Interleaving bytes and then 16-bit pairs yields blue, green, red, alpha for each pixel.
        const __m128i blueGreen = _mm_unpacklo_epi8(channel(blue), channel(green));
        const __m128i redAlpha = _mm_unpacklo_epi8(channel(red), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_unpacklo_epi16(blueGreen, redAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x + 16), _mm_unpackhi_epi16(blueGreen, redAlpha));
    }
    // For width 21 the loop covers 16 pixels and this call the last 5; below width 8 it does the
    // whole row.
    RowToBgraPlain(luma + x, chroma + 2 * x, width - x, to + 4 * x);
}

} // namespace

void Nv24ToBgra(const gfx::Pixels& picture, uint8_t* to, ptrdiff_t pitch, bool vectors)
{
    const auto row = vectors && kVectorsAllowed ? RowToBgraVector : RowToBgraPlain;
    for (int y = 0; y < picture.size.height(); ++y) {
        // With a negative `pitch`, `to` must point at the row that lies last in memory.
        row(picture.planes[0] + ptrdiff_t(y) * picture.pitches[0],
            picture.planes[1] + ptrdiff_t(y) * picture.pitches[1], picture.size.width(), to + y * pitch);
    }
}
