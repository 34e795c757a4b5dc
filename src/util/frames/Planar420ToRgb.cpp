/*
 * Converts planar 4:2:0 pictures to RGB, two luma rows and their shared chroma row at a time.
 * ChooseRoutine picks one routine for the whole picture from the depth, the width, the processor
 * and the alignment of the destination, and the public function calls it for each pair of rows.
 * There are two arithmetics: whole-number tables for the plain path, and 64ths for the vector
 * paths. The vector paths finish a row with tables built from the same 64ths, so that its last
 * pixels match the others.
 */
#include "pixmap/PixCpu.h"
#include "pixmap/PixVector.h"
#include "util/frames/FrameConvert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

namespace {

// The sample values that add nothing to a colour. Terms are proportional to the distance from
// them.
constexpr int kBlackLuma = 16;
constexpr int kNoChroma = 128;

/// Two rows of a picture with the chroma row that they share.
struct RowPair {
    // The index of `to` and `y` is the row within the pair. Sample x / 2 of `u` and `v` serves
    // pixels x and x + 1 of both rows.
    uint8_t* to[2];
    const uint8_t* y[2];
    const uint8_t* u;
    const uint8_t* v;
};

using Table = std::array<int16_t, 256>;

/// What each sample value adds to a colour, rounded to nearest with halves away from zero.
constexpr Table MakeTable(float factor, int zero)
{
    Table table{};
    for (int sample = 0; sample < int(table.size()); ++sample) {
        const double term = double(factor) * (sample - zero);
        // The conversion to an integer cuts towards zero, so the half is added away from zero
        // first. Luma 0 with the factor 1.164 gives -18.624, then -19.124, and is stored as -19.
        table[size_t(sample)] = int16_t(term + (term < 0 ? -0.5 : 0.5));
    }
    return table;
}

/// Whole-number terms from tables.
struct PlainArithmetic {
    static constexpr int kFractionBits = 0;
    static constexpr bool kRepeatsGreen = false;
    // The nearest float to 1.164 lies just above it, so the exact half at 141 rounds up.
    static constexpr Table kLuma = MakeTable(1.164f, kBlackLuma);
    static constexpr Table kBlueFromU = MakeTable(2.018f, kNoChroma);
    static constexpr Table kGreenFromU = MakeTable(-0.391f, kNoChroma);
    static constexpr Table kGreenFromV = MakeTable(-0.813f, kNoChroma);
    static constexpr Table kRedFromV = MakeTable(1.596f, kNoChroma);
};

/// Factors in 64ths, which keep every term within 16 bits. The tables serve what is left of a row after the vectors.
struct VectorArithmetic {
    // Sums are shifted right by this much at the end. White shows the loss against the plain
    // tables: 74 x (235 - 16) = 16206, and 16206 / 64 is 253, where 1.164 x 219 rounds to 255.
    static constexpr int kFractionBits = 6;
    static constexpr bool kRepeatsGreen = true;
    static constexpr int16_t kLumaFactor = 74;
    static constexpr int16_t kBlueFactor = 129;
    static constexpr int16_t kGreenUFactor = -25;
    static constexpr int16_t kGreenVFactor = -52;
    static constexpr int16_t kRedFactor = 102;

    // The factors are whole numbers, so these tables are exact and give the same sums as the
    // vector products.
    static constexpr Table kLuma = MakeTable(kLumaFactor, kBlackLuma);
    static constexpr Table kBlueFromU = MakeTable(kBlueFactor, kNoChroma);
    static constexpr Table kGreenFromU = MakeTable(kGreenUFactor, kNoChroma);
    static constexpr Table kGreenFromV = MakeTable(kGreenVFactor, kNoChroma);
    static constexpr Table kRedFromV = MakeTable(kRedFactor, kNoChroma);
};

template <int PixelBytes, class Arithmetic>
void WritePixel(uint8_t* to, int blueSum, int greenSum, int redSum)
{
    // The sum may lie on either side of the byte range, so it is shifted with its sign and clamped
    // afterwards. Clamping before the shift would cut off nearly all values in 64ths.
    const auto clamped = [](int sum) { return uint32_t(std::clamp(sum >> Arithmetic::kFractionBits, 0, 255)); };
    const uint32_t blue = clamped(blueSum);
    const uint32_t green = clamped(greenSum);
    const uint32_t red = clamped(redSum);
    const uint32_t fourth = Arithmetic::kRepeatsGreen ? green : 0;
    // In 16 bits, green keeps five bits and is placed one bit higher than its field begins, so
    // white is 0xFFDF. In the other depths blue ends up in the lowest byte, which is first in
    // memory, and copying three bytes leaves out the fourth.
    const uint32_t pixel =
        PixelBytes == 2 ? red >> 3 << 11 | green >> 3 << 6 | blue >> 3 : fourth << 24 | red << 16 | green << 8 | blue;
    std::memcpy(to, &pixel, PixelBytes);
}

// Handles blocks of two by two pixels. `firstPixel` and `width` must be even, since each step
// reads and writes column x + 1 as well. When they are equal nothing is done, which is the case
// after a vector loop that covered the whole row.
template <int PixelBytes, class Arithmetic>
void ConvertByTables(RowPair rows, int firstPixel, int width)
{
    for (int x = firstPixel; x < width; x += 2) {
        const uint8_t u = rows.u[x / 2];
        const uint8_t v = rows.v[x / 2];
        const int blue = Arithmetic::kBlueFromU[u];
        const int green = Arithmetic::kGreenFromU[u] + Arithmetic::kGreenFromV[v];
        const int red = Arithmetic::kRedFromV[v];
        const auto convert = [&](int row, int column) {
            const int luma = Arithmetic::kLuma[rows.y[row][column]];
            WritePixel<PixelBytes, Arithmetic>(rows.to[row] + column * PixelBytes, luma + blue, luma + green,
                                               luma + red);
        };
        convert(0, x);
        convert(0, x + 1);
        convert(1, x);
        convert(1, x + 1);
    }
}

template <int PixelBytes>
void ConvertPlain(RowPair rows, int width)
{
    ConvertByTables<PixelBytes, PlainArithmetic>(rows, 0, width);
}

/// The low halves of the products. GCC turns the intrinsic's multiplication by a constant vector into a chain of
/// shifts and adds, several times the work of the one instruction that its builtin keeps; Clang has no such builtin,
/// and keeps the instruction for the intrinsic.
__m128i MultipliedBy(__m128i samples, int16_t factor)
{
#if defined(__GNUC__) && !defined(__clang__)
    return __m128i(__builtin_ia32_pmullw128(__v8hi(samples), __v8hi(_mm_set1_epi16(factor))));
#else
    return _mm_mullo_epi16(samples, _mm_set1_epi16(factor));
#endif
}

__m128i Scaled(__m128i samples, int16_t zero, int16_t factor)
{
    // The zero point comes off before the multiplication to keep the product within 16 bits: 129 x
    // (255 - 128) is 16383, while 129 x 255 would be 32895.
    return MultipliedBy(_mm_sub_epi16(samples, _mm_set1_epi16(zero)), factor);
}

/// A chroma term with the luma's offset taken out, so that the luma needs only its factor. The sums stay those of
/// the offset luma, and saturate only where both ways clamp alike.
__m128i WithoutBlack(__m128i terms)
{
    // The offset is 16 x 74 = 1184. Luma 16 gives a product of 1184, and adding a chroma term of 0
    // - 1184 brings it to 0, which is black.
    return _mm_sub_epi16(terms, _mm_set1_epi16(kBlackLuma * VectorArithmetic::kLumaFactor));
}

/// What eight chroma samples add to sixteen pixels of a row.
class ChromaTerms {
public:
    ChromaTerms(const uint8_t* uRow, const uint8_t* vRow)
    {
        // Interleaving with zeros widens the eight bytes to 16-bit numbers without a sign.
        const __m128i u = _mm_unpacklo_epi8(_mm_loadu_si64(uRow), _mm_setzero_si128());
        const __m128i v = _mm_unpacklo_epi8(_mm_loadu_si64(vRow), _mm_setzero_si128());
        // The terms are worked out once here and used for both rows of the pair through AddedTo.
        m_blue = Doubled(WithoutBlack(Scaled(u, kNoChroma, VectorArithmetic::kBlueFactor)));
        m_green = Doubled(WithoutBlack(_mm_add_epi16(Scaled(u, kNoChroma, VectorArithmetic::kGreenUFactor),
                                                     Scaled(v, kNoChroma, VectorArithmetic::kGreenVFactor))));
        m_red = Doubled(WithoutBlack(Scaled(v, kNoChroma, VectorArithmetic::kRedFactor)));
    }

    pix::Channels AddedTo(__m128i y) const
    {
        // The luma is only multiplied, because the chroma terms already hold the subtraction of
        // black. The largest product, 255 x 74 = 18870, fits in 16 bits.
        const Sixteen luma{MultipliedBy(_mm_unpacklo_epi8(y, _mm_setzero_si128()), VectorArithmetic::kLumaFactor),
                           MultipliedBy(_mm_unpackhi_epi8(y, _mm_setzero_si128()), VectorArithmetic::kLumaFactor)};
        const __m128i green = Channel(luma, m_green);
        // Green also fills the fourth place, in line with `kRepeatsGreen` in the table path.
        return {Channel(luma, m_blue), green, Channel(luma, m_red), green};
    }

private:
    struct Sixteen {
        __m128i left;
        __m128i right;
    };

    static Sixteen Doubled(__m128i terms)
    {
        // Terms a b c d e f g h become a a b b c c d d and e e f f g g h h, one for each pixel.
        return {_mm_unpacklo_epi16(terms, terms), _mm_unpackhi_epi16(terms, terms)};
    }

    static __m128i Channel(Sixteen luma, Sixteen chroma)
    {
        // The addition has to saturate. Luma 255 with the largest blue term is 18870 + 15199 =
        // 34069, which would wrap to a negative number and come out as 0 instead of 255. The pack
        // then clamps to 0 to 255, so no separate clamp is needed.
        return _mm_packus_epi16(
            _mm_srai_epi16(_mm_adds_epi16(luma.left, chroma.left), VectorArithmetic::kFractionBits),
            _mm_srai_epi16(_mm_adds_epi16(luma.right, chroma.right), VectorArithmetic::kFractionBits));
    }

    Sixteen m_blue;
    Sixteen m_green;
    Sixteen m_red;
};

// `Write` is a template argument and the calls are flattened into the loop, so that the choice of
// store is made once per picture and not per vector.
template <int PixelBytes, auto Write>
[[gnu::flatten]] void ConvertVector(RowPair rows, int width)
{
    int x = 0;
    for (; x + pix::kVectorBytes <= width; x += pix::kVectorBytes) {
        const ChromaTerms chroma(rows.u + x / 2, rows.v + x / 2);
        pix::StorePixels<PixelBytes, Write>(rows.to[0] + x * PixelBytes, chroma.AddedTo(pix::Load(rows.y[0] + x)));
        pix::StorePixels<PixelBytes, Write>(rows.to[1] + x * PixelBytes, chroma.AddedTo(pix::Load(rows.y[1] + x)));
    }
    // Takes over at the pixel where the vectors stopped: a width of 24 leaves pixels 16 to 23.
    ConvertByTables<PixelBytes, VectorArithmetic>(rows, x, width);
}

/// As the narrower one, with GCC's builtin for the same reason.
[[gnu::target("avx2")]] __m256i MultipliedBy(__m256i samples, int16_t factor)
{
#if defined(__GNUC__) && !defined(__clang__)
    return __m256i(__builtin_ia32_pmullw256(__v16hi(samples), __v16hi(_mm256_set1_epi16(factor))));
#else
    return _mm256_mullo_epi16(samples, _mm256_set1_epi16(factor));
#endif
}

// Like everything marked for AVX2 here, it may run only on a processor that has it. ChooseRoutine
// checks this before it gives out ConvertWide.
[[gnu::target("avx2")]] __m256i Scaled(__m256i samples, int16_t zero, int16_t factor)
{
    return MultipliedBy(_mm256_sub_epi16(samples, _mm256_set1_epi16(zero)), factor);
}

[[gnu::target("avx2")]] __m256i WithoutBlack(__m256i terms)
{
    return _mm256_sub_epi16(terms, _mm256_set1_epi16(kBlackLuma * VectorArithmetic::kLumaFactor));
}

/// Eight samples, each twice, as 16-bit numbers.
[[gnu::target("avx2")]] __m256i LoadChromaWide(const uint8_t* from)
{
    const __m128i samples = _mm_loadu_si64(from);
    // Doubling the samples before widening puts them in pixel order across the whole register, so
    // the terms need no rearranging later.
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(samples, samples));
}

template <auto Write>
[[gnu::target("avx2")]] void WriteSixteenWide(uint8_t* to, const uint8_t* y, __m256i blue, __m256i green, __m256i red)
{
    const __m256i luma = MultipliedBy(_mm256_cvtepu8_epi16(pix::Load(y)), VectorArithmetic::kLumaFactor);
    // Saturates for the same reason as in the narrower Channel.
    blue = _mm256_srai_epi16(_mm256_adds_epi16(luma, blue), VectorArithmetic::kFractionBits);
    green = _mm256_srai_epi16(_mm256_adds_epi16(luma, green), VectorArithmetic::kFractionBits);
    red = _mm256_srai_epi16(_mm256_adds_epi16(luma, red), VectorArithmetic::kFractionBits);

    // The pack works within each half: the lower one gets blues 0 to 7 and then reds 0 to 7, the
    // upper one blues and reds 8 to 15. Interleaving with the greens gives blue-green and
    // red-green pairs, which combine into pixels of blue, green, red, green.
    const __m256i bluesAndReds = _mm256_packus_epi16(blue, red);
    const __m256i greens = _mm256_packus_epi16(green, green);
    const __m256i blueGreen = _mm256_unpacklo_epi8(bluesAndReds, greens);
    const __m256i redGreen = _mm256_unpackhi_epi8(bluesAndReds, greens);
    // Each half of a register holds its own eight pixels.
    const __m256i firstFours = _mm256_unpacklo_epi16(blueGreen, redGreen);
    const __m256i lastFours = _mm256_unpackhi_epi16(blueGreen, redGreen);
    // The lower halves hold pixels 0 to 3 and 4 to 7, the upper ones 8 to 11 and 12 to 15. Both
    // lower halves must therefore be written before the upper ones.
    Write(to, _mm256_castsi256_si128(firstFours));
    Write(to + pix::kVectorBytes, _mm256_castsi256_si128(lastFours));
    Write(to + 2 * pix::kVectorBytes, _mm256_extracti128_si256(firstFours, 1));
    Write(to + 3 * pix::kVectorBytes, _mm256_extracti128_si256(lastFours, 1));
}

/// The results of `ConvertVector` for 32 bits, in registers of twice the width.
template <auto Write>
[[gnu::target("avx2"), gnu::flatten]] void ConvertWide(RowPair rows, int width)
{
    int x = 0;
    for (; x + pix::kVectorBytes <= width; x += pix::kVectorBytes) {
        const __m256i u = LoadChromaWide(rows.u + x / 2);
        const __m256i v = LoadChromaWide(rows.v + x / 2);
        const __m256i blue = WithoutBlack(Scaled(u, kNoChroma, VectorArithmetic::kBlueFactor));
        const __m256i green = WithoutBlack(_mm256_add_epi16(Scaled(u, kNoChroma, VectorArithmetic::kGreenUFactor),
                                                            Scaled(v, kNoChroma, VectorArithmetic::kGreenVFactor)));
        const __m256i red = WithoutBlack(Scaled(v, kNoChroma, VectorArithmetic::kRedFactor));
        WriteSixteenWide<Write>(rows.to[0] + 4 * x, rows.y[0] + x, blue, green, red);
        WriteSixteenWide<Write>(rows.to[1] + 4 * x, rows.y[1] + x, blue, green, red);
    }
    ConvertByTables<4, VectorArithmetic>(rows, x, width);
}

using RowPairRoutine = void (*)(RowPair, int width);

RowPairRoutine ChooseRoutine(int width, Plane destination, int bits, CpuFeatures cpu)
{
    // A multiple of 8 is enough, although the vectors take 16 pixels, because the tables finish
    // the other 8.
    const bool vector = width % 8 == 0 && (cpu.Has(CPU_SSE) || cpu.Has(CPU_MMX));
    // The pitch has to fit as well as the address, or only some rows would be aligned. Within a
    // row each step advances 64 bytes, which keeps the alignment. Only the 32-bit routines use
    // this.
    const bool streams =
        cpu.Has(CPU_SSE) && pix::IsAligned(destination.data) && destination.pitch % pix::kVectorBytes == 0;
    switch (bits) {
    case 16:
        return ConvertPlain<2>;
    case 24:
        return vector ? ConvertVector<3, pix::StoreAs24Bits> : ConvertPlain<3>;
    case 32:
        if (!vector)
            return ConvertPlain<4>;
        if (cpu.Has(CPU_SSE2) && cpu.Has(CPU_AVX2))
            return streams ? ConvertWide<pix::Stream> : ConvertWide<pix::Store>;
        return streams ? ConvertVector<4, pix::Stream> : ConvertVector<4, pix::Store>;
    // The caller turns the null pointer into false.
    default:
        return nullptr;
    }
}

} // namespace

bool ConvertPlanar420ToRgb(int width, int height, Plane destination, int bits, ConstPlanar420 source, CpuFeatures cpu)
{
    const RowPairRoutine convert = ChooseRoutine(width, destination, bits, cpu);
    // All checks come before the first write. Odd sizes are refused because the routines work on
    // two rows and two columns at once.
    if (!convert || width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    for (int y = 0; y < height; y += 2) {
        convert({{destination.Row(y), destination.Row(y + 1)},
                 {source.Y().Row(y), source.Y().Row(y + 1)},
                 source.U().Row(y / 2),
                 source.V().Row(y / 2)},
                width);
    }
    // One call after the last row is enough for the whole picture, whichever routine ran.
    PixFinishSimd();
    return true;
}
