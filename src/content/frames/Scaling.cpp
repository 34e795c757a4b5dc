/*
 * Resizes 24-bit and 32-bit frames by finding, for each destination pixel, the two source columns
 * and two source rows around it and blending those four pixels. An Axis turns a destination index
 * into such a pair and a weight, and Resample hands the four pixels to a combining function fixed
 * at compile time. Bilinear picks between a plain copy, SSE2 and scalar code, which give the same
 * bytes, so a change of rounding in one has to be made in the others too.
 */
#include "content/frames/Scaling.h"

#include "util/frames/FrameCopy.h"

#include <emmintrin.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kFractionBits = 16;
constexpr int kFullWeight = 256;

/// The two source rows or columns that a destination one lies between.
struct Between {
    int first;
    int second;
    int weight; ///< Of the second.
};

class Axis {
public:
    // The step is rounded down, so the last index may stop just short of the last source pixel but
    // cannot pass it. From 2 pixels to 4 it is 65536 / 3 = 21845, and index 3 lands on 65535:
    // pixel 0, with weight 255 for pixel 1. A destination of one pixel has step 0 and reads the
    // first.
    Axis(int destination, int source)
        : m_step(destination > 1 ? (int64_t(source - 1) << kFractionBits) / (destination - 1) : 0), m_last(source - 1)
    {}

    Between At(int index) const
    {
        const int64_t position = index * m_step;
        const int first = int(position >> kFractionBits);
        // On the last source pixel `second` is clamped to `first`, which keeps both reads inside
        // the source. The weight is the top 8 bits of the fraction.
        return {first, std::min(first + 1, m_last), int(position >> 8) & 255};
    }

private:
    const int64_t m_step;
    const int m_last;
};

struct Neighbours {
    const uint8_t* upperLeft;
    const uint8_t* upperRight;
    const uint8_t* lowerLeft;
    const uint8_t* lowerRight;
    int across;
    int down;
};

// Leaves the weights unused. The sum is at most 4 * 255 = 1020, and the shift rounds down.
template <int PixelBytes>
void Mean(uint8_t* out, const Neighbours& in)
{
    for (int c = 0; c < PixelBytes; ++c)
        out[c] = uint8_t((in.upperLeft[c] + in.upperRight[c] + in.lowerLeft[c] + in.lowerRight[c]) >> 2);
}

template <int PixelBytes>
void Interpolate(uint8_t* out, const Neighbours& in)
{
    for (int c = 0; c < PixelBytes; ++c) {
        // Blends down each column first and keeps the factor of 256, at most 255 * 256 = 65280.
        // The blend across then reaches 65280 * 256 = 16711680, which fits an int and shifts down
        // to 255.
        const int left = in.upperLeft[c] * (kFullWeight - in.down) + in.lowerLeft[c] * in.down;
        const int right = in.upperRight[c] * (kFullWeight - in.down) + in.lowerRight[c] * in.down;
        out[c] = uint8_t((left * (kFullWeight - in.across) + right * in.across) >> kFractionBits);
    }
}

// A 24-bit pixel is read as three bytes only, as a fourth could lie past the end of the row; its
// fourth channel is 0.
template <int PixelBytes>
__m128i LoadPixel(const uint8_t* pixel)
{
    uint32_t value = pixel[0] | pixel[1] << 8 | pixel[2] << 16;
    if constexpr (PixelBytes == 4)
        value |= uint32_t(pixel[3]) << 24;
    return _mm_cvtsi32_si128(int(value));
}

/// Each channel of the left pixel beside that of the right one, in 16 bits.
template <int PixelBytes>
__m128i LoadPair(const uint8_t* left, const uint8_t* right)
{
    const __m128i bytes = _mm_unpacklo_epi8(LoadPixel<PixelBytes>(left), LoadPixel<PixelBytes>(right));
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

template <int PixelBytes>
inline void InterpolateSse2(uint8_t* out, const Neighbours& in)
{
    // The multiply-add is signed, so the columns are moved down by half their range and the sum is moved back.
    constexpr int kBias = 0x8000;
    const __m128i upper = LoadPair<PixelBytes>(in.upperLeft, in.upperRight);
    const __m128i lower = LoadPair<PixelBytes>(in.lowerLeft, in.lowerRight);
    const __m128i columns = _mm_add_epi16(_mm_mullo_epi16(upper, _mm_set1_epi16(short(kFullWeight - in.down))),
                                          _mm_mullo_epi16(lower, _mm_set1_epi16(short(in.down))));
    // Flipping the top bit subtracts 32768, so 65280 becomes 32512. As the two weights add up to
    // 256, the sum is short by 32768 * 256, which the next line adds back: 32512 * 256 + 8388608 =
    // 16711680, or 255 after the shift.
    __m128i sum = _mm_madd_epi16(_mm_xor_si128(columns, _mm_set1_epi16(short(kBias))),
                                 _mm_set1_epi32(in.across << 16 | (kFullWeight - in.across)));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kBias * kFullWeight)), kFractionBits);
    sum = _mm_packs_epi32(sum, sum);
    const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out, &pixel, PixelBytes);
}

template <int PixelBytes, auto Combine>
void Resample(Frame destination, ConstFrame source)
{
    const Axis columns(destination.width, source.width);
    const Axis rows(destination.height, source.height);
    for (int y = 0; y < destination.height; ++y) {
        const Between row = rows.At(y);
        const uint8_t* upper = source.Row(row.first);
        const uint8_t* lower = source.Row(row.second);
        uint8_t* out = destination.Row(y);
        for (int x = 0; x < destination.width; ++x, out += PixelBytes) {
            const Between column = columns.At(x);
            const int left = column.first * PixelBytes;
            const int right = column.second * PixelBytes;
            Combine(out, {upper + left, upper + right, lower + left, lower + right, column.weight, row.weight});
        }
    }
}

/// A 32-bit pixel between the columns at `upper` and `lower` of two rows and the columns after them, as
/// InterpolateSse2 weighs them: the four channels in 32 bits. `across` holds the weights of the two columns.
inline __m128i PairSse2(const uint8_t* upper, const uint8_t* lower, __m128i up, __m128i down, __m128i across)
{
    constexpr int kBias = 0x8000;
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)), zero);
    const __m128i rows = _mm_add_epi16(_mm_mullo_epi16(a, up), _mm_mullo_epi16(b, down));
    // Puts each channel of the left pixel beside the same one of the right, to match `across`,
    // which has the left weight in its low half.
    const __m128i columns = _mm_unpacklo_epi16(rows, _mm_srli_si128(rows, 8));
    const __m128i sum = _mm_madd_epi16(_mm_xor_si128(columns, _mm_set1_epi16(short(kBias))), across);
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kBias * kFullWeight)), kFractionBits);
}

/// Resample of 32-bit pixels with InterpolateSse2's arithmetic, where each pixel reads its two columns of each row as
/// one load. The source is at least two pixels wide.
void ResamplePairsSse2(Frame destination, ConstFrame source)
{
    const Axis columns(destination.width, source.width);
    const Axis rows(destination.height, source.height);
    // A pixel on the last column takes it as the second of the pair before it, at the whole weight, so that no load
    // passes the end of a row.
    std::vector<int> offsets(size_t(destination.width));
    std::vector<int> weights(size_t(destination.width));
    for (int x = 0; x < destination.width; ++x) {
        const Between column = columns.At(x);
        const bool last = column.first == column.second;
        // With 5 source pixels, the last column starts its load at pixel 3, byte 12, and the 8
        // bytes end at byte 20 with the row. A source one pixel wide would start at -4.
        offsets[size_t(x)] = (column.first - int(last)) * 4;
        const int across = last ? kFullWeight : column.weight;
        weights[size_t(x)] = across << 16 | (kFullWeight - across);
    }
    for (int y = 0; y < destination.height; ++y) {
        const Between row = rows.At(y);
        const uint8_t* upper = source.Row(row.first);
        const uint8_t* lower = source.Row(row.second);
        const __m128i up = _mm_set1_epi16(short(kFullWeight - row.weight)), down = _mm_set1_epi16(short(row.weight));
        const auto pixel = [&](int x) {
            const int at = offsets[size_t(x)];
            return PairSse2(upper + at, lower + at, up, down, _mm_set1_epi32(weights[size_t(x)]));
        };
        uint8_t* out = destination.Row(y);
        int x = 0;
        // Two pixels go out in one 8-byte store, which this bound keeps inside the row; an odd
        // last pixel is written on its own below.
        for (; x + 2 <= destination.width; x += 2) {
            const __m128i pair = _mm_packs_epi32(pixel(x), pixel(x + 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(pair, pair));
        }
        if (x < destination.width) {
            const __m128i single = _mm_packs_epi32(pixel(x), pixel(x));
            const int value = _mm_cvtsi128_si32(_mm_packus_epi16(single, single));
            std::memcpy(out + x * 4, &value, 4);
        }
    }
}

template <int PixelBytes>
void Bilinear(Frame destination, ConstFrame source, CpuFeatures cpu)
{
    if (destination.Size() == source.Size()) {
        for (int y = 0; y < source.height; ++y)
            std::copy_n(source.Row(y), source.width * PixelBytes, destination.Row(y));
    } else if (cpu.Has(CPU_SSE2) && PixelBytes == 4 && source.width > 1) {
        // A source one pixel wide goes to the next branch, which loads each pixel by itself.
        ResamplePairsSse2(destination, source);
    } else if (cpu.Has(CPU_SSE2)) {
        Resample<PixelBytes, InterpolateSse2<PixelBytes>>(destination, source);
    } else {
        Resample<PixelBytes, Interpolate<PixelBytes>>(destination, source);
    }
}

template <int PixelBytes>
void Scale(Frame destination, ConstFrame source, CpuFeatures cpu)
{
    // Halves are rounded down and both have to match: 101 x 50 to 50 x 25 takes the mean, to 51 x
    // 25 it does not.
    if (destination.Size() == QSize(source.width / 2, source.height / 2))
        Resample<PixelBytes, Mean<PixelBytes>>(destination, source);
    else
        Bilinear<PixelBytes>(destination, source, cpu);
}

void ClearPadding24(Frame frame)
{
    // The fill ends where the next row starts, so the rows have to follow one another upwards in
    // memory.
    for (int y = 0; y < frame.height; ++y)
        std::fill(frame.Row(y) + frame.width * 3, frame.Row(y + 1), 0);
}

} // namespace

void ScaleBilinear(Frame destination, ConstFrame source, CpuFeatures cpu)
{
    Bilinear<4>(destination, source, cpu);
}

void ScaleRgb32(Frame destination, ConstFrame source, CpuFeatures cpu)
{
    Scale<4>(destination, source, cpu);
}

void ScaleRgb24(Frame destination, ConstFrame source, CpuFeatures cpu)
{
    Scale<3>(destination, source, cpu);
    // Comes last, as scaling writes only the pixels and leaves the padding as it was.
    ClearPadding24(destination);
}

void PackRgb32ToRgb24(Frame destination, ConstFrame source)
{
    ConvertRgbDepth(source.width, source.height, destination.Rows(), 24, source.Rows(), 32);
    ClearPadding24(destination);
}
