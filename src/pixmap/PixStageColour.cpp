/*
 * Converts rows between YCbCr and RGB, between the 601 and 709 forms of YCbCr, and between bytes
 * and floats. The functions that produce YCbCr write three planes into one buffer, a stride apart,
 * in the order Cr, Y, Cb, and the functions that read it take their pointers in that order.
 * Conversion from bytes to pixels exists at three levels that share the same factors: the AVX2 row
 * passes its remainder to the SSE2 row, which passes its own to the scalar row. A change to the
 * scalar formula or its rounding therefore has to be repeated in both vector rows.
 */
#include "pixmap/PixStageColour.h"

#include "pixmap/PixVector.h"

#include <bit>
#include <immintrin.h>

namespace {

/// The factors of video-range YCbCr into RGB on 8-bit samples: y = (Y - 16) x luma; B = 255 y + blue (Cb - 128);
/// G = 255 (y - (Cr - 128) greenOfCr - (Cb - 128) greenOfCb); R = 255 y + red (Cr - 128).
struct ToRgb {
    // Blue and red apply to sums already scaled by 255, while the two green factors act before
    // that scaling and are therefore 255 times smaller: 0.813 / 255 = 0.0031882.
    float blue;
    float greenOfCr;
    float greenOfCb;
    float red;
};

// 1.164 / 255, which stretches the 219 steps of video-range luma over the full range.
constexpr float kLuma = 0.0045647062f;
constexpr ToRgb k601{2.018f, 0.0031882355f, 0.0015333333f, 1.596f};
constexpr ToRgb k709{2.112f, 0.0020901961f, 0.00083529414f, 1.793f};

/// Rounds to nearest, ties to even, for |x| below 2^22.
int Round(float x)
{
    // The constant is 1.5 x 2^23, where a float's last bit is worth 1, so the addition itself
    // rounds and the low 23 bits hold 0x400000 plus the result. For 2.5 the sum ties to the even
    // 12582914 and gives 2; for -1 the bits are 0x3FFFFF and give -1. This relies on the default
    // rounding mode.
    return int(std::bit_cast<uint32_t>(x + 12582912.0f) & 0x7FFFFF) - 0x400000;
}

uint8_t ClampByte(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The first test is written as a negation so that NaN, for which every comparison is false, also
// gives 0. The limits of a million lie inside the 2^22 that Round can handle.
uint8_t ByteOf(float x)
{
    // Beyond the range where rounding works, only the sign and size matter.
    if (!(x > -1e6f))
        return 0;
    if (x > 1e6f)
        return 255;
    return ClampByte(Round(x));
}

// Writes blue, green, red, 255. With neutral chroma of 128, a luma of 16 gives 0 and 235 gives 219
// x 1.164 = 254.9, rounded to 255. Values outside the video range are clamped after rounding.
template <const ToRgb& K>
void YccToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    for (int i = 0; i < width; ++i, destination += 4) {
        const float luma = float(int(y[i]) - 16) * kLuma;
        const float u = float(int(cb[i]) - 128), v = float(int(cr[i]) - 128);
        const float scaled = 255.0f * luma;
        destination[0] = ClampByte(Round(scaled + K.blue * u));
        // Both chroma terms are subtracted before the multiplication by 255, and the vector rows
        // keep this order, since regrouping float operations can change the last bit and so a
        // rounded byte.
        destination[1] = ClampByte(Round(255.0f * (luma - v * K.greenOfCr - u * K.greenOfCb)));
        destination[2] = ClampByte(Round(scaled + K.red * v));
        destination[3] = 255;
    }
}

// Factors for samples on a 0..1 scale, where no division by 255 is folded in. The field order
// differs from ToRgb, which matters to the positional initialisers.
struct FloatToRgb {
    float red;
    float greenOfCr;
    float greenOfCb;
    float blue;
};

constexpr FloatToRgb kFloat601{1.596f, 0.813f, 0.391f, 2.018f};
constexpr FloatToRgb kFloat709{1.793f, 0.533f, 0.213f, 2.112f};

// Writes red first, then green, blue and an alpha of 1, the reverse channel order of the byte
// form. Nothing is clamped, so results may fall outside 0..1.
template <const FloatToRgb& K>
void FloatYccToRgb(float* destination, const float* cr, const float* y, const float* cb, int width)
{
    // The byte offsets 16 and 128 on the 0..1 scale.
    constexpr float kBlack = 16.0f / 255.0f, kMid = 128.0f / 255.0f;
    for (int i = 0; i < width; ++i, destination += 4) {
        const float luma = (y[i] - kBlack) * 1.164f;
        const float u = cb[i] - kMid, v = cr[i] - kMid;
        destination[0] = luma + v * K.red;
        destination[1] = luma - v * K.greenOfCr - u * K.greenOfCb;
        destination[2] = luma + u * K.blue;
        destination[3] = 1.0f;
    }
}

} // namespace

namespace pix::colour {

void Ycc601ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixels<k601>(destination, cr, y, cb, width);
}

void Ycc709ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixels<k709>(destination, cr, y, cb, width);
}

void FloatYcc601ToRgb(float* destination, const float* cr, const float* y, const float* cb, int width)
{
    FloatYccToRgb<kFloat601>(destination, cr, y, cb, width);
}

void FloatYcc709ToRgb(float* destination, const float* cr, const float* y, const float* cb, int width)
{
    FloatYccToRgb<kFloat709>(destination, cr, y, cb, width);
}

// Works in 16-bit fixed point. 0x808000 is 128.5 x 65536 and 0x108000 is 16.5 x 65536, each an
// offset with its rounding half. The stride is in bytes and must be at least the width, or the
// planes overlap.
void PixelsToYcc601(uint8_t* destination, size_t stride, const uint8_t* source, int width)
{
    uint8_t* cr = destination;
    uint8_t* y = destination + stride;
    uint8_t* cb = destination + 2 * stride;
    for (int i = 0; i < width; ++i, source += 4) {
        const int b = source[0], g = source[1], r = source[2];
        // No clamp is needed: the positive weight reaches at most 240 and the negative ones at
        // least 16. The three weights sum to 0, so greys give exactly 128.
        cr[i] = uint8_t((28784 * r - 24103 * g - 4681 * b + 0x808000) >> 16);
        y[i] = uint8_t((16829 * r + 33039 * g + 6416 * b + 0x108000) >> 16);
        cb[i] = uint8_t((28784 * b - 19071 * g - 9714 * r + 0x808000) >> 16);
    }
}

// The same scheme with 709 weights. The luma weights again sum to 56284, so black and white still
// map to 16 and 235.
void PixelsToYcc709(uint8_t* destination, size_t stride, const uint8_t* source, int width)
{
    uint8_t* cr = destination;
    uint8_t* y = destination + stride;
    uint8_t* cb = destination + 2 * stride;
    for (int i = 0; i < width; ++i, source += 4) {
        const int b = source[0], g = source[1], r = source[2];
        cr[i] = uint8_t((28784 * r - 26145 * g - 2639 * b + 0x808000) >> 16);
        y[i] = uint8_t((11966 * r + 40254 * g + 4064 * b + 0x108000) >> 16);
        cb[i] = uint8_t((28784 * b - 22189 * g - 6596 * r + 0x808000) >> 16);
    }
}

// Changes the matrix directly, without going through RGB. The offsets of 128 are multiplied out
// into the constants: for neutral chroma the luma correction is 32777 >> 16 = 0 and both chroma
// outputs stay 128.
void Ycc601To709(uint8_t* destination, size_t stride, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    uint8_t* outCr = destination;
    uint8_t* outY = destination + stride;
    uint8_t* outCb = destination + 2 * stride;
    for (int i = 0; i < width; ++i) {
        const int u = cb[i], v = cr[i];
        outY[i] = ClampByte(y[i] + ((2746377 - 7573 * u - 13627 * v) >> 16));
        // The clamp is needed here, as extreme chroma overshoots: u = v = 255 gives 272.
        outCb[i] = ClampByte((66758 * u + 7512 * v - 1085078) >> 16);
        outCr[i] = ClampByte((67196 * v + 4918 * u - 809251) >> 16);
    }
}

// The opposite matrix, with constants built the same way: at u = v = 128 the luma sum is 32768,
// which shifts to 0, and the chroma sums are 8421376, which shifts to 128.
void Ycc709To601(uint8_t* destination, size_t stride, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    uint8_t* outCr = destination;
    uint8_t* outY = destination + stride;
    uint8_t* outCb = destination + 2 * stride;
    for (int i = 0; i < width; ++i) {
        const int u = cb[i], v = cr[i];
        outY[i] = ClampByte(y[i] + ((12563 * v + 6508 * u - 2408320) >> 16));
        outCb[i] = ClampByte((64871 * u - 7252 * v + 0xFF680) >> 16);
        outCr[i] = ClampByte((64448 * v - 4748 * u + 0xBE600) >> 16);
    }
}

// The float counterpart of the integer matrix, centred by subtracting the midpoint first and
// adding it back to the chroma results. There is no rounding or clamping.
void FloatYcc601To709(float* destination, size_t stride, const float* cr, const float* y, const float* cb, int width)
{
    constexpr float kMid = 128.0f / 255.0f;
    // The stride comes in bytes, but the pointer counts floats: 4096 bytes are 1024 elements. A
    // stride that is not a multiple of 4 would be cut down.
    const size_t step = stride / sizeof(float);
    for (int i = 0; i < width; ++i) {
        const float c = cb[i] - kMid, d = cr[i] - kMid;
        destination[step + size_t(i)] = y[i] - 0.1155497f * c - 0.2079376f * d;
        destination[2 * step + size_t(i)] = 1.0186397f * c + 0.114618f * d + kMid;
        destination[i] = 1.0253271f * d + 0.0750494f * c + kMid;
    }
}

void FloatYcc709To601(float* destination, size_t stride, const float* cr, const float* y, const float* cb, int width)
{
    constexpr float kMid = 128.0f / 255.0f;
    const size_t step = stride / sizeof(float);
    for (int i = 0; i < width; ++i) {
        const float c = cb[i] - kMid, d = cr[i] - kMid;
        // These are the integer form's factors, divided by the same 65536.
        destination[step + size_t(i)] = y[i] + (6508.0f * c + 12563.0f * d) / 65536.0f;
        destination[2 * step + size_t(i)] = 0.9898538f * c - 0.1106525f * d + kMid;
        destination[i] = 0.9833978f * d - 0.072453f * c + kMid;
    }
}

void BytesToFloats(float* destination, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = float(source[i]) * 0.003921569f;
}

// Rounds and saturates: 0.5 becomes 127.5 and ties to the even 128, 2.0 gives 255, and negative
// values give 0.
void FloatsToBytes(uint8_t* destination, const float* source, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = ByteOf(source[i] * 255.0f);
}

// Swaps the first and third channels, from red-first floats to blue-first bytes. The fourth float
// is not read, and the fourth byte is written as 0.
void Float4ToPixels(uint8_t* destination, const float* source, int count)
{
    for (int i = 0; i < count; ++i, source += 4, destination += 4) {
        destination[0] = ByteOf(source[2] * 255.0f);
        destination[1] = ByteOf(source[1] * 255.0f);
        destination[2] = ByteOf(source[0] * 255.0f);
        destination[3] = 0;
    }
}

} // namespace pix::colour

namespace {

/// Sixteen bytes as four vectors of four floats.
struct Floats16 {
    __m128 part[4];
};

// The offset is subtracted in 16-bit lanes, where the result may be negative. Doubling each word
// and shifting right arithmetically by 16 then extends its sign: 100 - 128 = -28 becomes
// 0xFFE4FFE4 and then -28 in 32 bits.
Floats16 FloatsOf(__m128i bytes, int offset)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), _mm_set1_epi16(short(offset)));
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), _mm_set1_epi16(short(offset)));
    const auto widen = [](__m128i words, bool upper) {
        const __m128i half = upper ? _mm_unpackhi_epi16(words, words) : _mm_unpacklo_epi16(words, words);
        return _mm_cvtepi32_ps(_mm_srai_epi32(half, 16));
    };
    return {{widen(low, false), widen(low, true), widen(high, false), widen(high, true)}};
}

/// Rounded to nearest, ties to even, and saturated to bytes.
__m128i BytesOf(const __m128 (&parts)[4])
{
    // The conversion follows the current rounding mode, which is nearest-even by default and so
    // agrees with Round. The two packs saturate first to signed words and then to 0..255, taking
    // the place of ClampByte.
    const __m128i low = _mm_packs_epi32(_mm_cvtps_epi32(parts[0]), _mm_cvtps_epi32(parts[1]));
    const __m128i high = _mm_packs_epi32(_mm_cvtps_epi32(parts[2]), _mm_cvtps_epi32(parts[3]));
    return _mm_packus_epi16(low, high);
}

template <const ToRgb& K>
void YccToPixelsSse2(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    int i = 0;
    const __m128 luma = _mm_set1_ps(kLuma), full = _mm_set1_ps(255.0f);
    const __m128 blue = _mm_set1_ps(K.blue), red = _mm_set1_ps(K.red);
    const __m128 greenOfCr = _mm_set1_ps(K.greenOfCr), greenOfCb = _mm_set1_ps(K.greenOfCb);
    for (; i + 16 <= width; i += 16) {
        const Floats16 ys = FloatsOf(pix::Load(y + i), 16);
        const Floats16 us = FloatsOf(pix::Load(cb + i), 128);
        const Floats16 vs = FloatsOf(pix::Load(cr + i), 128);
        __m128 b[4], g[4], r[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 l = _mm_mul_ps(ys.part[k], luma);
            const __m128 scaled = _mm_mul_ps(full, l);
            b[k] = _mm_add_ps(scaled, _mm_mul_ps(blue, us.part[k]));
            g[k] = _mm_mul_ps(
                full, _mm_sub_ps(_mm_sub_ps(l, _mm_mul_ps(vs.part[k], greenOfCr)), _mm_mul_ps(us.part[k], greenOfCb)));
            r[k] = _mm_add_ps(scaled, _mm_mul_ps(red, vs.part[k]));
        }
        // Sixteen pixels are written at once, 64 bytes, with the fourth channel filled with 255.
        pix::StorePixels<4>(destination + 4 * i, {BytesOf(b), BytesOf(g), BytesOf(r), _mm_set1_epi8(char(0xFF))});
    }
    // Takes the last 0 to 15 pixels; a width left at 0 makes its loop do nothing.
    YccToPixels<K>(destination + 4 * i, cr + i, y + i, cb + i, width - i);
}

// Loads exactly eight bytes, so the last block of a row does not read past its end.
[[gnu::target("avx2")]] __m256 FloatsOf8(const uint8_t* bytes, int offset)
{
    const __m256i ints = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)));
    return _mm256_cvtepi32_ps(_mm256_sub_epi32(ints, _mm256_set1_epi32(offset)));
}

template <const ToRgb& K>
[[gnu::target("avx2")]] void YccToPixelsAvx2(uint8_t* destination, const uint8_t* cr, const uint8_t* y,
                                             const uint8_t* cb, int width)
{
    int i = 0;
    const __m256 luma = _mm256_set1_ps(kLuma), full = _mm256_set1_ps(255.0f);
    const __m256 blue = _mm256_set1_ps(K.blue), red = _mm256_set1_ps(K.red);
    const __m256 greenOfCr = _mm256_set1_ps(K.greenOfCr), greenOfCb = _mm256_set1_ps(K.greenOfCb);
    // After both packs, lane 0 holds the first four bytes of each of the four parts and lane 1 the
    // last four. Taking the 32-bit groups as 0, 4, 1, 5, 2, 6, 3, 7 puts the halves of each part
    // side by side again.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m128i opaque = _mm_set1_epi8(char(0xFF));
    for (; i + 32 <= width; i += 32) {
        // Indexed by channel (blue, green, red) and then by block of eight pixels.
        __m256i parts[3][4];
        for (int q = 0; q < 4; ++q) {
            const int at = i + 8 * q;
            const __m256 l = _mm256_mul_ps(FloatsOf8(y + at, 16), luma);
            const __m256 u = FloatsOf8(cb + at, 128), v = FloatsOf8(cr + at, 128);
            const __m256 scaled = _mm256_mul_ps(full, l);
            parts[0][q] = _mm256_cvtps_epi32(_mm256_add_ps(scaled, _mm256_mul_ps(blue, u)));
            parts[1][q] = _mm256_cvtps_epi32(_mm256_mul_ps(
                full, _mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(v, greenOfCr)), _mm256_mul_ps(u, greenOfCb))));
            parts[2][q] = _mm256_cvtps_epi32(_mm256_add_ps(scaled, _mm256_mul_ps(red, v)));
        }
        // The packs work within each 128-bit lane: the permutation puts the 32 results back in order.
        __m256i bytes[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i words01 = _mm256_packs_epi32(parts[c][0], parts[c][1]);
            const __m256i words23 = _mm256_packs_epi32(parts[c][2], parts[c][3]);
            bytes[c] = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words01, words23), order);
        }
        // The lower 128 bits hold pixels 0 to 15 and the upper ones 16 to 31, which start 64 bytes
        // further on.
        pix::StorePixels<4>(destination + 4 * i, {_mm256_castsi256_si128(bytes[0]), _mm256_castsi256_si128(bytes[1]),
                                                  _mm256_castsi256_si128(bytes[2]), opaque});
        pix::StorePixels<4>(destination + 4 * i + 64,
                            {_mm256_extracti128_si256(bytes[0], 1), _mm256_extracti128_si256(bytes[1], 1),
                             _mm256_extracti128_si256(bytes[2], 1), opaque});
    }
    // A width of 53 is thus split into 32 pixels here, 16 in the SSE2 row and 5 in the scalar one.
    YccToPixelsSse2<K>(destination + 4 * i, cr + i, y + i, cb + i, width - i);
}

} // namespace

namespace pix::vector::colour {

void Ycc601ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixelsSse2<k601>(destination, cr, y, cb, width);
}

void Ycc709ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixelsSse2<k709>(destination, cr, y, cb, width);
}

// The processor must support AVX2; nothing here checks for it, so the choice between this and the
// SSE2 form rests with the caller.
void Ycc601ToPixelsAvx2(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixelsAvx2<k601>(destination, cr, y, cb, width);
}

void Ycc709ToPixelsAvx2(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width)
{
    YccToPixelsAvx2<k709>(destination, cr, y, cb, width);
}

} // namespace pix::vector::colour
