/*
 * Packs a shape's spans into a grid of bits, 64 samples to a word, and counts them into one
 * coverage byte for each pixel, 0 to 64. Widening works on the bits, so it has to precede the
 * count that should include the border; blurring works on the counted bytes. The results are
 * subtracted, masked and blended a row at a time. Neither smearing nor blurring looks for row
 * ends: both rely on a blank rim to keep one row from leaking into the next.
 */
#include "subtitles/raster/Coverage.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kWordBits = 64;
constexpr uint64_t kAllBits = ~uint64_t(0);
constexpr int kMaxEdgeBlurPasses = 127;
constexpr double kMaxGaussianRadius = 100;
/// Fraction bits of coverage while it is blurred.
constexpr int kBlurFractionBits = 9;

double StandardDeviation(Blur blur)
{
    // Solving exp(-r² / 2σ²) = 1/2 gives σ = r / sqrt(ln 4), so a radius of 2 becomes about 1.7.
    // Zero and negative radii give 0, which means no Gaussian.
    return blur.gaussianRadius > 0 ? std::min(blur.gaussianRadius, kMaxGaussianRadius) / std::sqrt(std::log(4.0)) : 0;
}

/// The Gaussian, followed by a 1-2-1 filter for each edge-blur pass.
std::vector<float> BlurKernel(int edgePasses, double sigma)
{
    const int reach = int(std::ceil(3 * sigma));
    std::vector<float> kernel;
    float total = 0;
    for (int x = -reach; x <= reach; ++x)
        total += kernel.emplace_back(x ? float(std::exp(-x * x / (2 * sigma * sigma))) : 1.f);
    for (float& weight : kernel)
        weight /= total;
    // Averaging each weight with its left neighbour twice makes one 1-2-1 pass: {1} becomes {1/2,
    // 1/2}, then {1/4, 1/2, 1/4}. Going in pairs keeps the length odd, so the middle tap stays at
    // size / 2.
    for (int i = 0; i < 2 * edgePasses; ++i) {
        kernel.push_back(0);
        float previous = 0;
        for (float& weight : kernel)
            weight = std::midpoint(weight, std::exchange(previous, weight));
    }
    return kernel;
}

/// Sets each bit that is set `distance` (1 to 63) places to its left or right.
void Smear(const uint64_t* __restrict in, uint64_t* __restrict out, size_t count, int distance)
{
    // The low bit is the leftmost sample, so a left shift moves samples right. Bits that leave a
    // word enter its neighbour through the shift by `back`.
    const int back = kWordBits - distance;
    const auto within = [&](size_t i) { return in[i] | in[i] << distance | in[i] >> distance; };
    if (count == 1) {
        out[0] = within(0);
        return;
    }
    out[0] = within(0) | in[1] << back;
    for (size_t i = 1; i + 1 < count; ++i)
        out[i] = within(i) | in[i - 1] >> back | in[i + 1] << back;
    out[count - 1] = within(count - 1) | in[count - 2] >> back;
}

void Merge(const uint64_t* __restrict in, uint64_t* __restrict out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] |= in[i];
}

/// The number of set bits of each byte, in that byte.
uint64_t CountBitsOfBytes(uint64_t bits)
{
    bits -= bits >> 1 & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
    return (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
}

void AddWeighted(const uint16_t* __restrict in, uint16_t* __restrict sums, ptrdiff_t count, uint16_t weight)
{
    for (ptrdiff_t i = 0; i < count; ++i)
        sums[i] += uint16_t(uint32_t(in[i]) * weight >> 16);
}

} // namespace

SampleGrid::SampleGrid(QSize pixels, std::span<const SampleSpan> spans, QPoint corner)
    : m_rowWords(size_t(pixels.width()) * kSamplesPerPixel / kWordBits),
      m_words(m_rowWords * size_t(pixels.height()) * kSamplesPerPixel)
{
    for (const SampleSpan& span : spans) {
        const size_t y = size_t(span.y - corner.y());
        m_filledRows = {std::min(m_filledRows.first, y), std::max(m_filledRows.end, y + 1)};
        uint64_t* row = &m_words[y * m_rowWords];
        const unsigned first = unsigned(span.left - corner.x());
        const unsigned last = unsigned(span.right - corner.x() - 1);
        // Samples 60 to 69 set bits 60 to 63 of word 0 and bits 0 to 5 of word 1. A span inside
        // one word skips the loop and gets both cuts at once.
        uint64_t bits = kAllBits << first % kWordBits;
        for (unsigned word = first / kWordBits; word < last / kWordBits; ++word)
            row[word] |= std::exchange(bits, kAllBits);
        row[last / kWordBits] |= bits & kAllBits >> (kWordBits - 1 - last % kWordBits);
    }
}

void SampleGrid::Widen(QSize radii)
{
    // The pen is a stack of lines. From its tip to its middle they only grow, so one copy of the shape is widened
    // step by step and stamped at each height. Only the rows that the shape fills are widened and stamped: however
    // tall the pen, the work is in proportion to the shape's own height.
    if (m_filledRows.first >= m_filledRows.end)
        return;
    const size_t first = m_filledRows.first * m_rowWords;
    const size_t count = (m_filledRows.end - m_filledRows.first) * m_rowWords;
    // A copy is widened because the stamps go into m_words: widening that directly would spread
    // the earlier stamps as well.
    std::vector<uint64_t> widened(m_words.begin() + ptrdiff_t(first), m_words.begin() + ptrdiff_t(first + count));
    std::vector<uint64_t> spare(count);
    int reach = 0;
    for (int dy = radii.height(); dy >= 0; --dy) {
        // The extra half keeps the tip from shrinking to nothing and a radius of 0 from dividing
        // by zero. With radii of 8 by 8, the tip reaches 3 samples to each side and the middle 8.
        const double height = dy / (radii.height() + 0.5);
        const int wanted = int(std::lround(radii.width() * std::sqrt(1 - height * height)));
        while (reach < wanted) {
            // A lone sample is by now a run of 2 * reach + 1, so a step up to that length leaves
            // no gaps. The reach can go 0, 1, 4, 13, 40, 103, the last step being held to 63.
            const int step = std::min({wanted - reach, 2 * reach + 1, kWordBits - 1});
            Smear(widened.data(), spare.data(), count, step);
            widened.swap(spare);
            reach += step;
            m_widenedWords += int64_t(count);
        }
        const size_t shift = size_t(dy) * m_rowWords;
        Merge(widened.data(), m_words.data() + first - shift, count);
        Merge(widened.data(), m_words.data() + first + shift, count);
        m_widenedWords += 2 * int64_t(count);
    }
}

int64_t SampleGrid::WideningPasses(QSize radii)
{
    // Two stamps at each height, and a smear at each height where the line grows, beside those that the widest line
    // needs beyond that: doubling up to a word, then a word at a time.
    const int64_t heights = int64_t(radii.height()) + 1;
    return 3 * heights + radii.width() / (kWordBits - 1) + std::bit_width(unsigned(kWordBits));
}

std::vector<uint8_t> SampleGrid::Coverage() const
{
    static_assert(std::endian::native == std::endian::little, "a word's low byte is its leftmost pixel");
    std::vector<uint8_t> coverage(m_words.size());
    uint8_t* out = coverage.data();
    for (size_t band = 0; band < m_words.size(); band += m_rowWords * kSamplesPerPixel) {
        for (size_t word = 0; word < m_rowWords; ++word, out += sizeof(uint64_t)) {
            uint64_t counts = 0;
            // Eight rows add at most 8 each to a byte, 64 in all, so no byte carries into the next
            // pixel.
            for (size_t row = 0; row < kSamplesPerPixel; ++row)
                counts += CountBitsOfBytes(m_words[band + row * m_rowWords + word]);
            std::memcpy(out, &counts, sizeof counts);
        }
    }
    return coverage;
}

int Blur::Reach() const
{
    // Matches the taps on each side of the kernel's middle: 2 edge passes and a radius of 2 give 2
    // + 6 = 8, for a kernel of 17.
    return std::clamp(edgePasses, 0, kMaxEdgeBlurPasses) + int(std::ceil(3 * StandardDeviation(*this)));
}

void BlurCoverage(std::span<uint8_t> coverage, int width, Blur blur)
{
    const std::vector<float> kernel =
        BlurKernel(std::clamp(blur.edgePasses, 0, kMaxEdgeBlurPasses), StandardDeviation(blur));
    const ptrdiff_t count = std::ssize(coverage);
    std::vector<uint16_t> plane(coverage.size());
    std::vector<uint16_t> sums(coverage.size());
    std::ranges::transform(coverage, plane.begin(), [](uint8_t value) { return uint16_t(value << kBlurFractionBits); });
    for (const ptrdiff_t step : {1, width}) {
        // Each tap loses half a unit on average.
        std::ranges::fill(sums, uint16_t(kernel.size() / 4));
        for (ptrdiff_t tap = 0; tap < std::ssize(kernel); ++tap) {
            // The plane is shifted as one array, so a horizontal tap runs over row ends, where it
            // meets the blank rim. Positive shifts offset the source and negative ones the target,
            // which keeps both inside the plane.
            const ptrdiff_t shift = (tap - std::ssize(kernel) / 2) * step;
            AddWeighted(&plane[std::max<ptrdiff_t>(shift, 0)], &sums[std::max<ptrdiff_t>(-shift, 0)],
                        count - std::abs(shift), uint16_t(std::lround(kernel[tap] * 0xFFFF)));
        }
        plane.swap(sums);
    }
    // Rounds to the nearest and caps at 64; more could push a blending weight above 256 and make
    // 256 - weight wrap.
    std::ranges::transform(plane, coverage.begin(), [](uint16_t value) {
        return uint8_t(std::min((value + (1 << (kBlurFractionBits - 1))) >> kBlurFractionBits, kFullCoverage));
    });
}

void BlendCoveragePlain(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t color)
{
    constexpr uint32_t kEvenBytes = 0x00FF00FF;
    // Stretches 0 to 255 onto 0 to 256, so that full opacity at full coverage replaces the pixel
    // exactly: 0xFF becomes 256, 0x7F stays 127.
    const uint32_t opacity = (color >> 24) + (color >> 31);
    const uint32_t opaque = color & 0xFFFFFF;
    for (int x = 0; x < count; ++x) {
        const uint32_t weight = coverage[x] * opacity / kFullCoverage;
        // Blends two channels in one multiplication. The weights add up to 256, so a channel
        // reaches at most 255 * 256 = 65280 and cannot carry into the other.
        const auto pair = [&](int shift) {
            const uint32_t sum =
                (pixels[x] >> shift & kEvenBytes) * (256 - weight) + (opaque >> shift & kEvenBytes) * weight;
            return sum >> 8 & kEvenBytes;
        };
        pixels[x] = pair(0) | pair(8) << 8;
    }
}

void BlendCoverage(uint32_t* pixels, const uint8_t* coverage, int count, uint32_t color)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i opacity = _mm_set1_epi16(short((color >> 24) + (color >> 31)));
    const __m128i opaque = _mm_unpacklo_epi8(_mm_set1_epi32(int(color & 0xFFFFFF)), zero);
    const auto blend = [&](__m128i under, __m128i weight) {
        const __m128i rest = _mm_mullo_epi16(under, _mm_sub_epi16(_mm_set1_epi16(256), weight));
        return _mm_srli_epi16(_mm_add_epi16(rest, _mm_mullo_epi16(opaque, weight)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        int four;
        std::memcpy(&four, coverage + x, sizeof four);
        if (four == 0)
            continue;
        // Gives the plain version's numbers: 64 * 256 = 16384 fits in 16 bits, and the shift by 6
        // divides by 64. The unpacking then repeats each weight for its pixel's four channels.
        __m128i weights = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), opacity), 6);
        weights = _mm_unpacklo_epi16(weights, weights);
        auto* place = reinterpret_cast<__m128i*>(pixels + x);
        const __m128i under = _mm_loadu_si128(place);
        const __m128i low = blend(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(weights, weights));
        const __m128i high = blend(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(weights, weights));
        _mm_storeu_si128(place, _mm_packus_epi16(low, high));
    }
#endif
    BlendCoveragePlain(pixels + x, coverage + x, count - x, color);
}

void SubtractCoverage(const uint8_t* outer, const uint8_t* inner, uint8_t* result, int count)
{
    // Taking the larger first stops the difference from wrapping below 0: 10 less 20 gives 0.
    for (int x = 0; x < count; ++x)
        result[x] = uint8_t(std::max(outer[x], inner[x]) - inner[x]);
}

void MaskCoverage(const uint8_t* coverage, const uint8_t* mask, uint8_t* result, int count)
{
    for (int x = 0; x < count; ++x)
        result[x] = uint8_t(coverage[x] * mask[x] / kFullCoverage);
}
