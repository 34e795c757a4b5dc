/*
 * Turns rows of luma and chroma bytes into 32-, 16- or 15-bit pixels, with sums that clip at the
 * limits of a signed 16-bit number. The integer functions compute one pixel at a time and also
 * finish what the eight-pixel steps leave over. The AVX2 rows reach the same sums in wider
 * registers; one hands its remainder to the eight-pixel row, the other pads its remainder in local
 * buffers. A changed factor or order of additions therefore has to go into SaturatedPixel,
 * Convert8, Sums16 and YuvRowXrgb8888Avx2 alike, or the colours would depend on the row's width
 * and the instructions used.
 */
#include "pixmap/PixVector.h"
#include "pixmap/PixYuvToRgb.h"

#include <algorithm>
#include <immintrin.h>

namespace {

// Does to an int what one saturating vector addition does to a lane, so it is applied at each step
// where a clip can occur and not once at the end.
int16_t Saturate(int value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}

struct Rgb {
    int red, green, blue;
};

// Follows one lane of Convert8 step by step, clipping included. For y = 255 and cb = 0 luma clips
// from 35679 to 32767 and the blue term from -33024 to -32768; their sum of -1 gives blue 0, where
// unclipped sums would give 20.
Rgb SaturatedPixel(int y, int cb, int cr)
{
    // About half the luma term, since 149 * 255 = 37995 would not fit a 16-bit lane. Twice t plus
    // y is 149 y - 2316: y = 16 gives 68 and so 0 after the shift, y = 235 gives 32699 and so 255.
    const int t = 74 * y - 1158;
    const int luma = Saturate(Saturate(t + t) + y);
    const int u = cb - 128, v = cr - 128;
    const auto channel = [](int sum) { return std::clamp(sum >> 7, 0, 255); };
    // Blue's factor of 258 is added in two halves because 258 * -128 leaves 16 bits; that addition
    // clips at cb = 0 alone. The red and green terms always fit.
    return {channel(Saturate(204 * v + luma)), channel(Saturate(Saturate(-104 * v + -50 * u) + luma)),
            channel(Saturate(Saturate(129 * u + 129 * u) + luma))};
}

// The fourth byte repeats green, as Store8888 leaves it, so pixels from either path match in all
// four bytes.
void Put8888(uint8_t* at, Rgb c)
{
    at[0] = uint8_t(c.blue);
    at[1] = uint8_t(c.green);
    at[2] = uint8_t(c.red);
    at[3] = uint8_t(c.green);
}

// Low byte first, the layout a vector store gives a 16-bit lane; writing bytes also puts no
// alignment demand on the destination.
void Put16(uint8_t* at, int pixel)
{
    at[0] = uint8_t(pixel);
    at[1] = uint8_t(pixel >> 8);
}

// Red 255, green 128, blue 0 become 31 << 10 | 16 << 5 = 0x7E00.
void Put1555(uint8_t* at, Rgb c)
{
    Put16(at, (c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3);
}

// Green keeps six bits here: red 255, green 128, blue 0 become 31 << 11 | 32 << 5 = 0xFC00.
void Put565(uint8_t* at, Rgb c)
{
    Put16(at, (c.red >> 3) << 11 | (c.green >> 2) << 5 | c.blue >> 3);
}

// A width of 0, which VectorRow passes when nothing is left over, writes nothing.
template <int Bytes, void (*Put)(uint8_t*, Rgb)>
void PlainRow(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    for (int x = 0; x < width; ++x)
        Put(destination + x * Bytes, SaturatedPixel(y[x], cb[x], cr[x]));
}

/// Eight pixels' channels, each 0..255 in a 16-bit lane.
struct Lanes {
    __m128i red, green, blue;
};

// Loads exactly eight bytes, so a step reads no sample beyond the pixels it converts.
__m128i Widen(const uint8_t* from)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), _mm_setzero_si128());
}

// The plain multiplications keep just the low 16 bits, which is exact here: the largest product in
// size is 204 * -128 = -26112. The additions that can overflow are the saturating ones.
Lanes Convert8(const uint8_t* y, const uint8_t* cb, const uint8_t* cr)
{
    const __m128i luma = Widen(y);
    const __m128i t = _mm_sub_epi16(_mm_mullo_epi16(luma, _mm_set1_epi16(74)), _mm_set1_epi16(1158));
    const __m128i scaled = _mm_adds_epi16(_mm_adds_epi16(t, t), luma);
    const __m128i u = _mm_sub_epi16(Widen(cb), _mm_set1_epi16(128));
    const __m128i v = _mm_sub_epi16(Widen(cr), _mm_set1_epi16(128));
    const __m128i blueTerm = _mm_mullo_epi16(u, _mm_set1_epi16(129));
    const __m128i red = _mm_adds_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(204)), scaled);
    const __m128i blue = _mm_adds_epi16(_mm_adds_epi16(blueTerm, blueTerm), scaled);
    const __m128i greenTerm =
        _mm_adds_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(-104)), _mm_mullo_epi16(u, _mm_set1_epi16(-50)));
    const __m128i green = _mm_adds_epi16(greenTerm, scaled);
    // Packing to unsigned bytes and back limits each channel to 0..255.
    const auto limit = [](__m128i sum) {
        // The second operand only fills the upper half of the pack, which the unpack then drops.
        return _mm_unpacklo_epi8(_mm_packus_epi16(_mm_srai_epi16(sum, 7), sum), _mm_setzero_si128());
    };
    return {limit(red), limit(green), limit(blue)};
}

// Relies on lanes of at most 255, so that green shifted by 8 leaves the low byte to blue or red.
// Interleaving the two words gives B, G, R, G for each pixel, 32 bytes in all.
void Store8888(uint8_t* to, const Lanes& c)
{
    const __m128i blueGreen = _mm_or_si128(c.blue, _mm_slli_epi16(c.green, 8));
    const __m128i redGreen = _mm_or_si128(c.red, _mm_slli_epi16(c.green, 8));
    pix::Store(to, _mm_unpacklo_epi16(blueGreen, redGreen));
    pix::Store(to + 16, _mm_unpackhi_epi16(blueGreen, redGreen));
}

// Shifting right first drops the low bits, which would otherwise spill into the neighbouring
// field.
void Store1555(uint8_t* to, const Lanes& c)
{
    const __m128i red = _mm_slli_epi16(_mm_srli_epi16(c.red, 3), 10);
    const __m128i green = _mm_slli_epi16(_mm_srli_epi16(c.green, 3), 5);
    pix::Store(to, _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(c.blue, 3)));
}

void Store565(uint8_t* to, const Lanes& c)
{
    const __m128i red = _mm_slli_epi16(_mm_srli_epi16(c.red, 3), 11);
    const __m128i green = _mm_slli_epi16(_mm_srli_epi16(c.green, 2), 5);
    pix::Store(to, _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(c.blue, 3)));
}

// Store and Put must write the same layout of Bytes bytes a pixel. A width of 13 takes one step of
// eight and five single pixels.
template <int Bytes, void (*Store)(uint8_t*, const Lanes&), void (*Put)(uint8_t*, Rgb)>
void VectorRow(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    int x = 0;
    for (; x + 8 <= width; x += 8)
        Store(destination + x * Bytes, Convert8(y + x, cb + x, cr + x));
    PlainRow<Bytes, Put>(destination + x * Bytes, y + x, cb + x, cr + x, width - x);
}

/// Sixteen co-sited chroma samples from `at` up-sampled to 32: each sample, then the rounded-up average with the next.
[[gnu::target("avx2")]] inline __m256i Up2x32(const uint8_t* at)
{
    // Both lanes hold the samples; each keeps its half of the interleaving, which a blend takes without a shuffle.
    const __m256i here = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    // Reads at[16], so 17 samples must be readable although 16 are doubled. Samples 10 and 13 give
    // the pixels 10 and (10 + 13 + 1) >> 1 = 12.
    const __m256i next = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1)));
    const __m256i between = _mm256_avg_epu8(here, next);
    // The low lane comes from samples 0-7 and the high lane from 8-15, which leaves the 32 results
    // in pixel order.
    return _mm256_blend_epi32(_mm256_unpacklo_epi8(here, between), _mm256_unpackhi_epi8(here, between), 0xF0);
}

// Not yet limited to bytes: a lane holds -256..255 until Up2xStep32 packs it.
struct Wide16 {
    __m256i red, green, blue;
};

/// Sixteen pixels' sums >> 7 from the pairs (Y - 128, 71) and (Cb - 128, Cr - 128) as signed bytes. The row's luma
/// 149 Y - 2316, saturated, is one multiply-add of unsigned byte weights: 149 (Y - 128) + 236 * 71. The chroma terms
/// are one each (204 v, 129 u, and 50 u + 104 v, which green subtracts); none of them leaves 16 bits, so the sums
/// saturate where the row's do.
[[gnu::target("avx2")]] inline Wide16 Sums16(__m256i luma, __m256i chroma)
{
    // The constant works because 236 * 71 = 16756 = 149 * 128 - 2316. For Y = 235 this is 149 *
    // 107 + 16756 = 32699, as in SaturatedPixel.
    const __m256i scaled = _mm256_maddubs_epi16(_mm256_set1_epi16(149 | 236 << 8), luma);
    const __m256i blueTerm = _mm256_maddubs_epi16(_mm256_set1_epi16(129), chroma);
    const __m256i redTerm = _mm256_maddubs_epi16(_mm256_set1_epi16(204 << 8), chroma);
    // The weights are unsigned bytes and cannot carry green's minus signs, hence the subtraction
    // below.
    const __m256i greenTerm = _mm256_maddubs_epi16(_mm256_set1_epi16(50 | 104 << 8), chroma);
    return {_mm256_srai_epi16(_mm256_adds_epi16(redTerm, scaled), 7),
            _mm256_srai_epi16(_mm256_subs_epi16(scaled, greenTerm), 7),
            _mm256_srai_epi16(_mm256_adds_epi16(_mm256_adds_epi16(blueTerm, blueTerm), scaled), 7)};
}

/// Thirty-two pixels from 32 luma samples and 17 co-sited samples of each chroma plane.
[[gnu::target("avx2")]] inline void Up2xStep32(uint8_t* destination, const uint8_t* y, const uint8_t* cb,
                                               const uint8_t* cr)
{
    const __m256i offset = _mm256_set1_epi8(71), centre = _mm256_set1_epi8(char(0x80));
    // Flipping the top bit subtracts 128 and leaves a signed byte: 16 becomes 0x90, which is -112.
    const __m256i u = _mm256_xor_si256(Up2x32(cb), centre);
    const __m256i v = _mm256_xor_si256(Up2x32(cr), centre);
    const __m256i luma = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)), centre);
    // Lanes of the first half hold pixels 0-7 and 16-23, of the second 8-15 and 24-31.
    const Wide16 first = Sums16(_mm256_unpacklo_epi8(luma, offset), _mm256_unpacklo_epi8(u, v));
    const Wide16 second = Sums16(_mm256_unpackhi_epi8(luma, offset), _mm256_unpackhi_epi8(u, v));
    // Packing limits each channel to 0..255 and puts pixels 0-15 in the low lane, 16-31 in the high one.
    const __m256i red = _mm256_packus_epi16(first.red, second.red);
    const __m256i green = _mm256_packus_epi16(first.green, second.green);
    const __m256i blue = _mm256_packus_epi16(first.blue, second.blue);
    const __m256i blueGreen0 = _mm256_unpacklo_epi8(blue, green), blueGreen1 = _mm256_unpackhi_epi8(blue, green);
    const __m256i redGreen0 = _mm256_unpacklo_epi8(red, green), redGreen1 = _mm256_unpackhi_epi8(red, green);
    // By lane, q0 holds pixels 0-3 and 16-19, q1 4-7 and 20-23, q2 8-11 and 24-27, q3 12-15 and
    // 28-31. The stores therefore take the low lanes of all four first, then the high ones.
    const __m256i q0 = _mm256_unpacklo_epi16(blueGreen0, redGreen0), q1 = _mm256_unpackhi_epi16(blueGreen0, redGreen0);
    const __m256i q2 = _mm256_unpacklo_epi16(blueGreen1, redGreen1), q3 = _mm256_unpackhi_epi16(blueGreen1, redGreen1);
    auto* to = reinterpret_cast<__m256i*>(destination);
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

} // namespace

namespace pix::plain::saturated {

void YuvRowXrgb8888(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    PlainRow<4, Put8888>(destination, y, cb, cr, width);
}

void YuvRowXrgb1555(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    PlainRow<2, Put1555>(destination, y, cb, cr, width);
}

void YuvRowRgb565(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    PlainRow<2, Put565>(destination, y, cb, cr, width);
}

} // namespace pix::plain::saturated

namespace pix::saturated {

void YuvRowXrgb8888(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    VectorRow<4, Store8888, Put8888>(destination, y, cb, cr, width);
}

void YuvRowXrgb1555(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    VectorRow<2, Store1555, Put1555>(destination, y, cb, cr, width);
}

void YuvRowRgb565(uint8_t* destination, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width)
{
    VectorRow<2, Store565, Put565>(destination, y, cb, cr, width);
}

// Widening bytes to words keeps the pixel order across both lanes, so only the final interleaving
// needs its lanes put back in order.
[[gnu::target("avx2")]] void YuvRowXrgb8888Avx2(uint8_t* destination, const uint8_t* y, const uint8_t* cb,
                                                const uint8_t* cr, int width)
{
    // Convert8's sums, sixteen pixels a step; min and max give what its pack and unpack do.
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255), centre = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i luma = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        const __m256i u =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x))), centre);
        const __m256i v =
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x))), centre);
        const __m256i t = _mm256_sub_epi16(_mm256_mullo_epi16(luma, _mm256_set1_epi16(74)), _mm256_set1_epi16(1158));
        const __m256i scaled = _mm256_adds_epi16(_mm256_adds_epi16(t, t), luma);
        const __m256i blueTerm = _mm256_mullo_epi16(u, _mm256_set1_epi16(129));
        const __m256i greenTerm = _mm256_adds_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(-104)),
                                                    _mm256_mullo_epi16(u, _mm256_set1_epi16(-50)));
        const __m256i red = _mm256_min_epi16(
            _mm256_max_epi16(
                _mm256_srai_epi16(_mm256_adds_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(204)), scaled), 7), zero),
            top);
        const __m256i green =
            _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(greenTerm, scaled), 7), zero), top);
        const __m256i blue = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_srai_epi16(_mm256_adds_epi16(_mm256_adds_epi16(blueTerm, blueTerm), scaled), 7),
                             zero),
            top);
        const __m256i blueGreen = _mm256_or_si256(blue, _mm256_slli_epi16(green, 8));
        const __m256i redGreen = _mm256_or_si256(red, _mm256_slli_epi16(green, 8));
        // Within each half: pixels 0-3 and 8-11 low, 4-7 and 12-15 high.
        const __m256i low = _mm256_unpacklo_epi16(blueGreen, redGreen);
        const __m256i high = _mm256_unpackhi_epi16(blueGreen, redGreen);
        uint8_t* to = destination + x * 4;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), _mm256_permute2x128_si256(low, high, 0x31));
    }
    // Clears the upper register halves before the SSE code of the remainder, as mixing the two can
    // be slow on some processors.
    _mm256_zeroupper();
    // At most 15 pixels are left; the eight-pixel row may still take one step of them.
    YuvRowXrgb8888(destination + x * 4, y + x, cb + x, cr + x, width - x);
}

[[gnu::target("avx2")]] void YuvRowXrgb8888Up2xAvx2(uint8_t* destination, const uint8_t* y, const uint8_t* cb,
                                                    const uint8_t* cr, int width)
{
    // Thirty-two pixels a step from chroma samples k..k+16, all inside the row; the last pixels from copies whose
    // chroma repeats the row's last sample.
    const int last = ((width + 1) >> 1) - 1;
    int x = 0;
    // A step needs 17 chroma samples, one more than its 32 pixels own. With a width of 33, last is
    // 16 and the first step reads the row directly; with 32, last is 15 and the copies below serve
    // the whole row.
    for (; x + 32 <= width && (x >> 1) + 16 <= last; x += 32)
        Up2xStep32(destination + x * 4, y + x, cb + (x >> 1), cr + (x >> 1));
    // Runs at most once, for the final 1 to 32 pixels.
    for (; x < width; x += 32) {
        alignas(32) uint8_t luma[32] = {}, blue[32], red[32], out[128];
        const int n = std::min(32, width - x);
        std::copy_n(y + x, n, luma);
        for (int i = 0; i <= 16; ++i) {
            // Repeating the last sample makes a final odd pixel average it with itself, so it
            // keeps that sample's value.
            const int k = std::min((x >> 1) + i, last);
            blue[i] = cb[k];
            red[i] = cr[k];
        }
        // The step always writes 128 bytes, so it goes to a local buffer and only the row's own
        // pixels are copied out.
        Up2xStep32(out, luma, blue, red);
        std::copy_n(out, n * 4, destination + x * 4);
    }
    _mm256_zeroupper();
}

} // namespace pix::saturated
