/*
 * Copies, swaps, interleaves and repacks rows of samples, with plain loops first and SSE2 versions
 * of the byte-moving ones after them. Each SSE2 routine handles whole blocks, then passes what is
 * left to the plain loop, so no load or store reaches past the row. Both 4:2:2 packers end in the
 * same pair loop, which can start at a later pair. The v210 routines work in groups of six pixels
 * held as 10-bit fields of 32-bit words. Nothing here keeps state between calls.
 */
#include "pixmap/PixStageRows.h"

#include "pixmap/PixHalf.h"
#include "pixmap/PixVector.h"

#include <cmath>
#include <cstring>

namespace {

// 1/1023, so the largest field becomes about 1.0, and `TenBits` gets every field value back when
// it multiplies by 1023 and rounds.
constexpr float kTenBitStep = 0.0009775171f;

// Goes through memcpy because `at` need not be aligned for a 32-bit read. The bytes are taken in
// the machine's own order, low byte first on x86.
uint32_t Word(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// `index` is 0 to 2, counted from the lowest bits. The mask drops the higher fields and the two
// top bits, which no field uses.
float Field(uint32_t word, int index)
{
    return float(word >> (10 * index) & 0x3FF) * kTenBitStep;
}

// Clamps before scaling, so the result fits ten bits and cannot spill into a neighbouring field
// when it is ORed into a word. A NaN fails the first comparison and gives 0. In the default
// rounding mode ties go to even: 0.5 x 1023 = 511.5 gives 512.
uint32_t TenBits(float value)
{
    const float limited = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint32_t(std::nearbyint(limited * 1023.0f));
}

// `first` counts pairs, not pixels, while the pointers stay at the start of the row. Width 5 gives
// pairs 0, 1 and 2, the last with y[4] in both luma places, so 12 bytes are written.
template <bool Uyvy>
void PackFrom(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width, int first)
{
    for (int i = first; 2 * i < width; ++i) {
        const uint8_t y0 = y[2 * i], y1 = 2 * i + 1 < width ? y[2 * i + 1] : y0;
        uint8_t* to = destination + 4 * i;
        if (Uyvy) {
            to[0] = cb[i], to[1] = y0, to[2] = cr[i], to[3] = y1;
        } else {
            to[0] = y0, to[1] = cb[i], to[2] = y1, to[3] = cr[i];
        }
    }
}

} // namespace

namespace pix::rows {

void ExtractByte(uint8_t* destination, const uint8_t* source, int count, int offset, int stride)
{
    for (int i = 0; i < count; ++i)
        destination[i] = source[ptrdiff_t(i) * stride + offset];
}

void SwapBytePairs(uint8_t* destination, const uint8_t* source, size_t bytes)
{
    size_t i = 0;
    for (; i + 2 <= bytes; i += 2) {
        // Saved before the first store, so the swap also works when source and destination are the
        // same row.
        const uint8_t first = source[i];
        destination[i] = source[i + 1];
        destination[i + 1] = first;
    }
    if (i < bytes)
        destination[i] = source[i];
}

void Interleave(uint8_t* destination, const uint8_t* u, const uint8_t* v, int count)
{
    for (int i = 0; i < count; ++i) {
        destination[2 * i] = u[i];
        destination[2 * i + 1] = v[i];
    }
}

void PackUyvy(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    PackFrom<true>(destination, cr, y, cb, width, 0);
}

void PackYuyv(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    PackFrom<false>(destination, cr, y, cb, width, 0);
}

void HalvesToFloats(float* destination, const uint16_t* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = PixHalfToFloat(source[i]);
}

void FloatsToHalves(uint16_t* destination, const float* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = PixFloatToHalf(source[i]);
}

void UnpackV210(float* cr, float* y, float* cb, const uint8_t* source, int width)
{
    // Rounds up, so the planes need room past the width: width 7 reads 32 bytes and writes 12 luma
    // floats and 6 of each chroma.
    const int groups = (width + 5) / 6;
    for (int g = 0; g < groups; ++g, source += 16, y += 6, cb += 3, cr += 3) {
        const uint32_t w0 = Word(source), w1 = Word(source + 4), w2 = Word(source + 8), w3 = Word(source + 12);
        cb[0] = Field(w0, 0), y[0] = Field(w0, 1), cr[0] = Field(w0, 2);
        y[1] = Field(w1, 0), cb[1] = Field(w1, 1), y[2] = Field(w1, 2);
        cr[1] = Field(w2, 0), y[3] = Field(w2, 1), cb[2] = Field(w2, 2);
        y[4] = Field(w3, 0), cr[2] = Field(w3, 1), y[5] = Field(w3, 2);
    }
}

void PackV210(uint8_t* destination, const float* cr, const float* y, const float* cb, int width)
{
    const int groups = (width + 5) / 6;
    uint8_t* to = destination;
    for (int g = 0; g < groups; ++g, to += 16) {
        // The last group may be short: width 7 leaves one pixel and one pair for the second group.
        // An odd pixel still has its own chroma sample, hence the rounding up of `pairs`.
        const int first = 6 * g, pixels = width - first < 6 ? width - first : 6, pairs = (pixels + 1) / 2;
        // Starting from zero lets the packing below use all twelve places without reading input
        // samples past the width.
        uint32_t ys[6] = {}, cbs[3] = {}, crs[3] = {};
        for (int i = 0; i < pixels; ++i)
            ys[i] = TenBits(y[first + i]);
        for (int i = 0; i < pairs; ++i) {
            cbs[i] = TenBits(cb[3 * g + i]);
            crs[i] = TenBits(cr[3 * g + i]);
        }
        const uint32_t words[4] = {cbs[0] | ys[0] << 10 | crs[0] << 20, ys[1] | cbs[1] << 10 | ys[2] << 20,
                                   crs[1] | ys[3] << 10 | cbs[2] << 20, ys[4] | crs[2] << 10 | ys[5] << 20};
        std::memcpy(to, words, 16);
    }
    // Four groups, 24 pixels, fill a block. Width 7 packs 32 bytes and clears 32 more, width 24
    // leaves nothing to clear, and width 0 writes nothing.
    const size_t whole = size_t(width + 23) / 24 * 64;
    std::memset(to, 0, whole - size_t(to - destination));
}

} // namespace pix::rows

namespace pix::vector::rows {

// Only strides 2 and 4 have vector loops. For another stride, `i` stays 0 and the plain loop does
// the whole row.
void ExtractByte(uint8_t* destination, const uint8_t* source, int count, int offset, int stride)
{
    int i = 0;
    const __m128i low = _mm_set1_epi16(0xFF);
    if (stride == 2) {
        for (; i + 16 <= count; i += 16) {
            __m128i a = pix::Load(source + 2 * i), b = pix::Load(source + 2 * i + 16);
            // Either branch leaves 0 to 255 in each 16-bit lane. Without that, the saturating pack
            // below would clamp a lane instead of taking its byte.
            if (offset) {
                a = _mm_srli_epi16(a, 8), b = _mm_srli_epi16(b, 8);
            } else {
                a = _mm_and_si128(a, low), b = _mm_and_si128(b, low);
            }
            pix::Store(destination + i, _mm_packus_epi16(a, b));
        }
    } else if (stride == 4 && offset >= 0 && offset < 4) {
        const __m128i byte = _mm_set1_epi32(0xFF);
        for (; i + 16 <= count; i += 16) {
            const uint8_t* from = source + 4 * i;
            __m128i parts[4];
            // One byte is left in each 32-bit lane, so the two packs that follow narrow it without
            // saturating.
            for (int k = 0; k < 4; ++k)
                parts[k] = _mm_and_si128(_mm_srli_epi32(pix::Load(from + 16 * k), 8 * offset), byte);
            const __m128i words0 = _mm_packs_epi32(parts[0], parts[1]), words1 = _mm_packs_epi32(parts[2], parts[3]);
            pix::Store(destination + i, _mm_packus_epi16(words0, words1));
        }
    }
    pix::rows::ExtractByte(destination + i, source + ptrdiff_t(i) * stride, count - i, offset, stride);
}

void SwapBytePairs(uint8_t* destination, const uint8_t* source, size_t bytes)
{
    size_t i = 0;
    // `i` stays even, so the plain loop starts on a pair boundary and still meets an odd last
    // byte.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = pix::Load(source + i);
        pix::Store(destination + i, _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)));
    }
    pix::rows::SwapBytePairs(destination + i, source + i, bytes - i);
}

void Interleave(uint8_t* destination, const uint8_t* u, const uint8_t* v, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = pix::Load(u + i), b = pix::Load(v + i);
        pix::Store(destination + 2 * i, _mm_unpacklo_epi8(a, b));
        pix::Store(destination + 2 * i + 16, _mm_unpackhi_epi8(a, b));
    }
    pix::rows::Interleave(destination + 2 * i, u + i, v + i, count - i);
}

template <bool Uyvy>
void Pack(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    int i = 0; // pairs
    // A step takes 32 lumas and 16 samples of each chroma and stores 64 bytes. Width 70 makes two
    // steps and leaves pixels 64 to 69 to `PackFrom` as three pairs from pair 32.
    for (; 2 * i + 32 <= width; i += 16) {
        const __m128i y0 = pix::Load(y + 2 * i), y1 = pix::Load(y + 2 * i + 16);
        const __m128i u = pix::Load(cb + i), v = pix::Load(cr + i);
        // Chroma is paired first, as Cb, Cr. Interleaving that with luma gives Cb Y Cr Y, or Y Cb
        // Y Cr with the operands exchanged.
        const __m128i uvLow = _mm_unpacklo_epi8(u, v), uvHigh = _mm_unpackhi_epi8(u, v);
        uint8_t* to = destination + 4 * i;
        if (Uyvy) {
            pix::Store(to, _mm_unpacklo_epi8(uvLow, y0));
            pix::Store(to + 16, _mm_unpackhi_epi8(uvLow, y0));
            pix::Store(to + 32, _mm_unpacklo_epi8(uvHigh, y1));
            pix::Store(to + 48, _mm_unpackhi_epi8(uvHigh, y1));
        } else {
            pix::Store(to, _mm_unpacklo_epi8(y0, uvLow));
            pix::Store(to + 16, _mm_unpackhi_epi8(y0, uvLow));
            pix::Store(to + 32, _mm_unpacklo_epi8(y1, uvHigh));
            pix::Store(to + 48, _mm_unpackhi_epi8(y1, uvHigh));
        }
    }
    PackFrom<Uyvy>(destination, cr, y, cb, width, i);
}

void PackUyvy(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    Pack<true>(destination, cr, y, cb, width);
}

void PackYuyv(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    Pack<false>(destination, cr, y, cb, width);
}

} // namespace pix::vector::rows
