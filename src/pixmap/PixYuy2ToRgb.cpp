/*
 * Converts packed pairs of Y, Cb, Y, Cr bytes with 14-bit fixed-point factors. ConvertPicture
 * walks the rows from last to first; ConvertRow takes sixteen pixels a step while the following
 * pair still lies inside the row, and ConvertPixel does the rest. Both paths use the same integers
 * and rounding, so where one takes over from the other does not show in the pixels.
 */
#include "pixmap/PixYuy2ToRgb.h"

#include "pixmap/PixVector.h"

#include <algorithm>

namespace {

constexpr int kFractionBits = 14;
// Half a unit, so that the final shift rounds to nearest.
constexpr int kRounding = 1 << (kFractionBits - 1);
// Stretches 16..235 to 0..255: 219 * 19077 + 8192 = 4186055, which shifts down to 255.
constexpr int kLumaFactor = 19077;
constexpr int kBlackLuma = 16;
constexpr int kNoChroma = 128;
constexpr int kPairBytes = 4;

/// They apply to doubled chroma differences, which keeps an interpolated one whole.
struct ChromaFactors {
    // Halving the factors also makes them fit: blue's full 33050 would exceed 16 bits, 16525 does
    // not.
    int16_t cb;
    int16_t cr;
};

/// Blue, green and red.
using Matrix = ChromaFactors[3];
// Indexed by the value of PixColorMatrix, so the order has to follow that enum.
constexpr Matrix kMatrices[] = {
    {{16525, 0}, {-3209, -6660}, {0, 13075}},
    {{17307, 0}, {-1744, -4363}, {0, 14688}},
};

/// The doubled difference for pixel `x`; `offset` says where a pair keeps this component.
int DoubledChroma(const uint8_t* row, int rowBytes, int x, int offset)
{
    // A pair past the row's end falls back to the last one whose byte is present. In a row of 8
    // bytes, pixel 3 asks for Cb at 5 and 9 and gets 5 twice. With no such byte at all the
    // difference is 0, which is grey.
    const auto ofPair = [&](int pair) {
        int index = pair * kPairBytes + offset;
        while (index >= rowBytes)
            index -= kPairBytes;
        return index >= 0 ? row[index] - kNoChroma : 0;
    };
    // An even pixel counts its own pair twice, an odd one adds its own and the next.
    return ofPair(x / 2) + ofPair((x + 1) / 2);
}

template <int PixelBytes>
void ConvertPixel(uint8_t* to, const uint8_t* row, int rowBytes, int x, const Matrix& matrix)
{
    const int luma = kLumaFactor * (row[2 * x] - kBlackLuma) + kRounding;
    const int cb = DoubledChroma(row, rowBytes, x, 1);
    const int cr = DoubledChroma(row, rowBytes, x, 3);
    for (const ChromaFactors& factors : matrix)
        *to++ = uint8_t(std::clamp((luma + factors.cb * cb + factors.cr * cr) >> kFractionBits, 0, 255));
    if constexpr (PixelBytes == 4)
        *to = 255;
}

// Puts both factors side by side in each 32-bit lane, as the multiply-add expects them.
__m128i WordPairs(int16_t low, int16_t high)
{
    return _mm_unpacklo_epi16(_mm_set1_epi16(low), _mm_set1_epi16(high));
}

/// Eight pixels in two halves. Reads the pair after them too.
class EightPixels {
public:
    explicit EightPixels(const uint8_t* from)
    {
        const __m128i pairs = pix::Load(from);
        const __m128i luma = _mm_sub_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0xFF)), _mm_set1_epi16(kBlackLuma));
        const __m128i lumaFactors = WordPairs(kLumaFactor, kRounding);
        // Pairing each luma with 1 lets the multiply-add bring in the rounding term too: luma *
        // 19077 + 1 * 8192.
        m_luma[0] = _mm_madd_epi16(_mm_unpacklo_epi16(luma, _mm_set1_epi16(1)), lumaFactors);
        m_luma[1] = _mm_madd_epi16(_mm_unpackhi_epi16(luma, _mm_set1_epi16(1)), lumaFactors);

        const __m128i own = ChromaOf(pairs);
        const __m128i even = _mm_add_epi16(own, own);
        const __m128i odd = _mm_add_epi16(own, ChromaOf(pix::Load(from + kPairBytes)));
        // Each 32-bit unit is one pixel's Cb and Cr, so this alternates even and odd pixels: 0-3
        // here, 4-7 below.
        m_chroma[0] = _mm_unpacklo_epi32(even, odd);
        m_chroma[1] = _mm_unpackhi_epi32(even, odd);
    }

    /// As 16-bit numbers.
    __m128i Channel(__m128i factors) const
    {
        const auto half = [&](int i) {
            return _mm_srai_epi32(_mm_add_epi32(m_luma[i], _mm_madd_epi16(m_chroma[i], factors)), kFractionBits);
        };
        // The values fit 16 bits easily; the unsigned pack in ConvertRow then does the clamping to
        // 0..255.
        return _mm_packs_epi32(half(0), half(1));
    }

private:
    static __m128i ChromaOf(__m128i pairs)
    {
        return _mm_sub_epi16(_mm_srli_epi16(pairs, 8), _mm_set1_epi16(kNoChroma));
    }

    __m128i m_luma[2];
    __m128i m_chroma[2];
};

template <int PixelBytes>
void ConvertRow(uint8_t* to, const uint8_t* row, int rowBytes, const Matrix& matrix)
{
    const __m128i blue = WordPairs(matrix[0].cb, matrix[0].cr);
    const __m128i green = WordPairs(matrix[1].cb, matrix[1].cr);
    const __m128i red = WordPairs(matrix[2].cb, matrix[2].cr);

    int x = 0;
    // The extra pair is the one the last odd pixel averages with. A 64-byte row takes one step, as
    // a second would need 68 bytes, and its other 16 pixels go one by one.
    for (; 2 * (x + pix::kVectorBytes) + kPairBytes <= rowBytes; x += pix::kVectorBytes) {
        const EightPixels left(row + 2 * x);
        const EightPixels right(row + 2 * x + pix::kVectorBytes);
        const auto channel = [&](__m128i factors) {
            return _mm_packus_epi16(left.Channel(factors), right.Channel(factors));
        };
        pix::StorePixels<PixelBytes>(to + x * PixelBytes,
                                     {channel(blue), channel(green), channel(red), _mm_set1_epi8(-1)});
    }
    for (; x < rowBytes / 2; ++x)
        ConvertPixel<PixelBytes>(to + x * PixelBytes, row, rowBytes, x, matrix);
}

template <int PixelBytes>
void ConvertPicture(const uint8_t* source, uint8_t* to, const uint8_t* end, ptrdiff_t pitch, int rowBytes,
                    PixColorMatrix matrix)
{
    // A pitch of 0 yields no rows instead of a division by zero. With a pitch of 100 and 300 bytes
    // up to the end, the rows at 200, 100 and 0 are converted in that order.
    for (ptrdiff_t row = pitch ? (end - source) / pitch : 0; row-- > 0; to += rowBytes / 2 * PixelBytes)
        ConvertRow<PixelBytes>(to, source + row * pitch, rowBytes, kMatrices[size_t(matrix)]);
}

} // namespace

void PixYuy2ToRgb32Row(const uint8_t* source, uint8_t* destination, const uint8_t* sourceEnd, ptrdiff_t sourcePitch,
                       int rowBytes, PixColorMatrix matrix)
{
    ConvertPicture<4>(source, destination, sourceEnd, sourcePitch, rowBytes, matrix);
}

// Rows are not padded to a multiple of four bytes: five pixels take 15 bytes and the next row
// follows at once.
void PixYuy2ToRgb24Row(const uint8_t* source, uint8_t* destination, const uint8_t* sourceEnd, ptrdiff_t sourcePitch,
                       int rowBytes, PixColorMatrix matrix)
{
    ConvertPicture<3>(source, destination, sourceEnd, sourcePitch, rowBytes, matrix);
}
