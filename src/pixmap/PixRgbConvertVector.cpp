/*
 * Converts rectangles between packed RGB layouts with 16-byte vectors, row by row. For the 16-bit
 * formats a rectangle template takes the pixel step as its argument, runs it over the part of the
 * row that is a multiple of eight pixels, and hands the remaining pixels to the matching plain
 * converter as a rectangle one row high. The conversions between 24 and 32 bits have loops of
 * their own, built on byte shuffles that take sixteen pixels a step. No state is kept between
 * calls, and a vector step stays inside the row's width on both sides.
 */
#include "pixmap/PixCpu.h"
#include "pixmap/PixRgbConvert.h"
#include "pixmap/PixVector.h"

#include <tmmintrin.h>

namespace {

using Row16 = __m128i (*)(__m128i);

/// Eight 16-bit pixels at a time; the pixels that do not fill a step take the plain rule.
template <Row16 Step>
void Each8(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h, PixRgbRectConverter plain)
{
    // Rounds down to a multiple of eight: a width of 21 gives 16 for the vector loop and 5 for the
    // plain form, and a width below 8 gives 0, so that the plain form does the whole row.
    const int whole = w & ~7;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int x = 0; x < whole; x += 8)
            pix::Store(d + x * 2, Step(pix::Load(s + x * 2)));
        // The height passed is 1 because this loop already moves from row to row. The test keeps a
        // width of 0 from the plain form, which expects at least 1.
        if (whole < w)
            plain(d + whole * 2, dp, s + whole * 2, sp, w - whole, 1);
    }
    PixFinishSimd();
}

// One shift moves red and green together: red lands in bits 10 to 14 and green's upper five bits
// in bits 5 to 9. Green's lowest bit falls to bit 4, where the mask drops it before blue is merged
// in, so 0xFFFF becomes 0x7FFF.
__m128i Step565To1555(__m128i p)
{
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(p, 1), _mm_set1_epi16(0x7FE0)),
                        _mm_and_si128(p, _mm_set1_epi16(0x1F)));
}

// The left shift pushes the unused top bit out and leaves bit 5 empty for green's new low bit,
// which is a copy of green's high bit (bit 9 moved down by 4). Green 16, 0x0200, becomes 0x0400 |
// 0x0020, a 6-bit green of 33.
__m128i Step1555To565(__m128i p)
{
    const __m128i redGreen = _mm_and_si128(_mm_slli_epi16(p, 1), _mm_set1_epi16(short(0xFFC0)));
    const __m128i greenLow = _mm_and_si128(_mm_srli_epi16(p, 4), _mm_set1_epi16(0x20));
    return _mm_or_si128(_mm_or_si128(redGreen, greenLow), _mm_and_si128(p, _mm_set1_epi16(0x1F)));
}

/// Keeps the low 16 bits of each 32-bit lane, for eight pixels in two vectors.
__m128i Narrow(__m128i low, __m128i high)
{
    // SSE2 packs 32-bit lanes only with signed saturation, so the low half is sign-extended first.
    // 0xF800 then goes in as -2048 and comes out as the same bits; as plain 63488 it would
    // saturate to 0x7FFF.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

// Each shift puts the top five bits of a channel straight into their place, and the mask removes
// the bits of the neighbouring channels. 0x00FF8040 gives 0x7C00 | 0x0200 | 0x0008 = 0x7E08.
__m128i Pack1555(__m128i xrgb)
{
    const __m128i red = _mm_and_si128(_mm_srli_epi32(xrgb, 9), _mm_set1_epi32(0x7C00));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(xrgb, 6), _mm_set1_epi32(0x03E0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(xrgb, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

// As above but with six bits of green, so red and green shift by one less: 0x00FF8040 gives 0xF800
// | 0x0400 | 0x0008 = 0xFC08. Red can set bit 15 here, which is why Narrow has to extend the sign.
__m128i Pack565(__m128i xrgb)
{
    const __m128i red = _mm_and_si128(_mm_srli_epi32(xrgb, 8), _mm_set1_epi32(0xF800));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(xrgb, 5), _mm_set1_epi32(0x07E0));
    const __m128i blue = _mm_and_si128(_mm_srli_epi32(xrgb, 3), _mm_set1_epi32(0x001F));
    return _mm_or_si128(_mm_or_si128(red, green), blue);
}

using Pack32 = __m128i (*)(__m128i);

template <Pack32 Pack>
void From32To16(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h, PixRgbRectConverter plain)
{
    const int whole = w & ~7;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        // Eight source pixels fill two vectors, and their packed results fill one.
        for (int x = 0; x < whole; x += 8)
            pix::Store(d + x * 2, Narrow(Pack(pix::Load(s + x * 4)), Pack(pix::Load(s + x * 4 + 16))));
        if (whole < w)
            plain(d + whole * 2, dp, s + whole * 4, sp, w - whole, 1);
    }
    PixFinishSimd();
}

/// A field of each 16-bit lane, widened to 8 bits by repeating its high bits.
template <int Shift, int Bits>
__m128i WidenField(__m128i p)
{
    // For five bits the shifts are 3 left and 2 right: 19 becomes 152 | 4 = 156, and 31 becomes
    // 248 | 7 = 255, so full intensity stays full. For six bits they are 2 and 4.
    const __m128i field = _mm_and_si128(_mm_srli_epi16(p, Shift), _mm_set1_epi16((1 << Bits) - 1));
    return _mm_or_si128(_mm_slli_epi16(field, 8 - Bits), _mm_srli_epi16(field, 2 * Bits - 8));
}

/// Eight pixels as blue and green bytes in 16-bit lanes, and red in the low bytes of others.
struct Widened {
    __m128i blueGreen;
    __m128i red;
};

Widened Widen1555(__m128i p)
{
    return {_mm_or_si128(WidenField<0, 5>(p), _mm_slli_epi16(WidenField<5, 5>(p), 8)), WidenField<10, 5>(p)};
}

Widened Widen565(__m128i p)
{
    return {_mm_or_si128(WidenField<0, 5>(p), _mm_slli_epi16(WidenField<5, 6>(p), 8)), WidenField<11, 5>(p)};
}

using Widen16 = Widened (*)(__m128i);

template <Widen16 Widen>
void From16To32(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h, PixRgbRectConverter plain)
{
    const int whole = w & ~7;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int x = 0; x < whole; x += 8) {
            const auto [blueGreen, red] = Widen(pix::Load(s + x * 2));
            // Interleaving the words gives blue, green, red, 0 for each pixel; the fourth byte is
            // 0 because the red lanes have empty high bytes. The low half holds pixels 0 to 3, the
            // high half 4 to 7.
            pix::Store(d + x * 4, _mm_unpacklo_epi16(blueGreen, red));
            pix::Store(d + x * 4 + 16, _mm_unpackhi_epi16(blueGreen, red));
        }
        if (whole < w)
            plain(d + whole * 4, dp, s + whole * 2, sp, w - whole, 1);
    }
    PixFinishSimd();
}

} // namespace

namespace pix::vector {

void Rgb565ToXrgb1555(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    Each8<Step565To1555>(d, dp, s, sp, w, h, plain::Rgb565ToXrgb1555);
}

void Xrgb1555ToRgb565(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    Each8<Step1555To565>(d, dp, s, sp, w, h, plain::Xrgb1555ToRgb565);
}

void Xrgb8888ToXrgb1555(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    From32To16<Pack1555>(d, dp, s, sp, w, h, plain::Xrgb8888ToXrgb1555);
}

void Xrgb8888ToRgb565(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    From32To16<Pack565>(d, dp, s, sp, w, h, plain::Xrgb8888ToRgb565);
}

void Xrgb1555ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    From16To32<Widen1555>(d, dp, s, sp, w, h, plain::Xrgb1555ToXrgb8888);
}

void Rgb565ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    From16To32<Widen565>(d, dp, s, sp, w, h, plain::Rgb565ToXrgb8888);
}

/// Sixteen pixels a step, as four groups of four whose fourth bytes follow the plain form's rule.
[[gnu::target("ssse3")]] void Rgb888ToXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    // Indices 3, 6 and 9 appear twice: once as the fourth byte of a pixel and once as the blue of
    // the next. An index with its top bit set makes the shuffle write 0, which ends the group.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, -128);
    // A multiple of 16 is also a multiple of 4, so the plain form starts the rest of the row on a
    // group boundary and its fourth bytes follow the same pattern as in an unsplit row.
    const int whole = w & ~15;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int x = 0; x < whole; x += 16) {
            const uint8_t* from = s + x * 3;
            const __m128i a = Load(from);
            const __m128i b = Load(from + 16);
            const __m128i c = Load(from + 32);
            uint8_t* to = d + x * 4;
            Store(to, _mm_shuffle_epi8(a, spread));
            // Each group needs the next 12 of the 48 loaded bytes at the bottom of a vector. The
            // alignments fetch them from offsets 12, 24 and 36, the last by a shift within c
            // alone.
            Store(to + 16, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
            Store(to + 32, _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread));
            Store(to + 48, _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread));
        }
        if (whole < w)
            plain::Rgb888ToXrgb8888(d + whole * 4, dp, s + whole * 3, sp, w - whole, 1);
    }
    PixFinishSimd();
}

[[gnu::target("ssse3")]] void Xrgb8888ToRgb888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w, int h)
{
    // Drops each fourth byte and closes the gaps, leaving 12 packed bytes and 4 zero bytes at the
    // top. Those zeros let neighbouring vectors be merged with a plain OR.
    const __m128i gather = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
    const int whole = w & ~15;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int x = 0; x < whole; x += 16) {
            const uint8_t* from = s + x * 4;
            const __m128i p0 = _mm_shuffle_epi8(Load(from), gather);
            const __m128i p1 = _mm_shuffle_epi8(Load(from + 16), gather);
            const __m128i p2 = _mm_shuffle_epi8(Load(from + 32), gather);
            const __m128i p3 = _mm_shuffle_epi8(Load(from + 48), gather);
            uint8_t* to = d + x * 3;
            // Four runs of 12 bytes fill three vectors of 16: all of p0 with 4 bytes of p1, the
            // other 8 of p1 with 8 of p2, and the last 4 of p2 with all of p3.
            Store(to, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
            Store(to + 16, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
            Store(to + 32, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
        }
        if (whole < w)
            plain::Xrgb8888ToRgb888(d + whole * 3, dp, s + whole * 4, sp, w - whole, 1);
    }
    PixFinishSimd();
}

[[gnu::target("ssse3")]] void Rgb888ToOpaqueXrgb8888(uint8_t* d, ptrdiff_t dp, const uint8_t* s, ptrdiff_t sp, int w,
                                                     int h)
{
    // Here the fourth bytes are zeroed instead of borrowed from the next pixel, so that the OR
    // with the opaque mask sets them to exactly 255.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    const int whole = w & ~15;
    for (int y = 0; y < h; ++y, d += dp, s += sp) {
        for (int x = 0; x < whole; x += 16) {
            const uint8_t* from = s + x * 3;
            const __m128i a = Load(from);
            const __m128i b = Load(from + 16);
            const __m128i c = Load(from + 32);
            uint8_t* to = d + x * 4;
            Store(to, _mm_or_si128(_mm_shuffle_epi8(a, spread), opaque));
            Store(to + 16, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), opaque));
            Store(to + 32, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), opaque));
            Store(to + 48, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), opaque));
        }
        if (whole < w)
            plain::Rgb888ToOpaqueXrgb8888(d + whole * 4, dp, s + whole * 3, sp, w - whole, 1);
    }
    PixFinishSimd();
}

} // namespace pix::vector
