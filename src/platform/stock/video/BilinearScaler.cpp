/*
 * Scales 32-bit pictures and 8-bit planes bilinearly in two passes a row: two source rows are
 * blended into a scratch row, and pairs of neighbours in that row are then blended into the
 * result. `Prepare` works out once for each geometry which pairs and weights are needed, and the
 * following pictures reuse them. The plain and the vector routines do the same arithmetic, and the
 * vector ones leave the end of a row to the plain ones. `YuvScaler` runs three planes through this
 * and interleaves the chroma. The scalers write to their own tables and scratch rows while
 * scaling, so one object serves one call at a time.
 */
#include "platform/stock/video/BilinearScaler.h"

#include "platform/base/CpuCap.h"

#include <algorithm>
#include <cstring>
#include <tmmintrin.h>

namespace {

// With 7 bits the largest sum is 255 * 128 + 64 = 32704, which still fits a signed 16-bit lane.
constexpr int kWeightBits = 7;
constexpr int kWhole = 1 << kWeightBits;
constexpr int kHalf = kWhole / 2;
constexpr int kPositionBits = 16;
constexpr int64_t kPositionHalf = int64_t(1) << (kPositionBits - 1);
constexpr uint32_t kOpaque = 0xFF000000;
constexpr int kPixelBytes = 4;

/// The vector routines are SSE2, and their shuffles SSSE3, where MELODRA_CPU leaves them.
const CpuCap kCap = CpuCapFromEnvironment();
const bool kVectorsAllowed = kCap != CpuCap::Plain;
// This takes both the processor's support and a cap that permits it. With another cap than these
// two, pairs are gathered one by one.
const bool kShufflesAllowed = __builtin_cpu_supports("ssse3") && (kCap == CpuCap::Sse41 || kCap == CpuCap::None);

/// The arithmetic of both routines: `from` and `to` are bytes, `weight` is `to`'s share in 128ths. No term leaves
/// 16 bits.
int Blend(int from, int to, int weight)
{
    // The added half rounds to the nearest value, halves upwards: 10 and 11 at weight 64 give
    // (1280 + 64 + 64) >> 7 = 11.
    return (from * kWhole + (to - from) * weight + kHalf) >> kWeightBits;
}

// Eight lanes at once. A difference may be negative and its product is kept to the low 16 bits,
// but the sum always ends between 0 and 32704, so the unsigned shift gives what the plain routine
// gives.
__m128i Blend(__m128i from, __m128i to, __m128i weights)
{
    const __m128i sum =
        _mm_add_epi16(_mm_slli_epi16(from, kWeightBits), _mm_mullo_epi16(_mm_sub_epi16(to, from), weights));
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(kHalf)), kWeightBits);
}

void BlendRowsPlain(const uint8_t* upper, const uint8_t* lower, int weight, int bytes, uint8_t* to)
{
    for (int i = 0; i < bytes; ++i)
        to[i] = uint8_t(Blend(upper[i], lower[i], weight));
}

// Widens 16 bytes to two registers of 16-bit lanes, blends them and packs them again; the results
// are at most 255, so the saturation in packing never changes one. The loads need no alignment.
void BlendRowsVector(const uint8_t* upper, const uint8_t* lower, int weight, int bytes, uint8_t* to)
{
    constexpr int kGroup = sizeof(__m128i);
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_set1_epi16(int16_t(weight));
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    int i = 0;
    for (; i + kGroup <= bytes; i += kGroup) {
        const __m128i a = load(upper + i);
        const __m128i b = load(lower + i);
        const __m128i left = Blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), weights);
        const __m128i right = Blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), weights);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(left, right));
    }
    // The last 0 to 15 bytes go one by one, so that nothing past `bytes` is read or written.
    BlendRowsPlain(upper + i, lower + i, weight, bytes - i, to + i);
}

/// Each result pixel blends the pixel `first` names with the next one; `weights` has each weight four times.
void ScaleRowPlain(const uint32_t* row, const int* first, const int16_t* weights, int count, uint32_t* to)
{
    for (int i = 0; i < count; ++i) {
        uint8_t pair[2 * kPixelBytes];
        // Two whole pixels are read even where the weight is 0, so the row must hold one pixel
        // past the last that `first` names.
        std::memcpy(pair, row + first[i], sizeof(pair));
        uint32_t pixel = kOpaque;
        // The fourth byte is not blended: `kOpaque` has already set it.
        for (int byte = 0; byte < kPixelBytes - 1; ++byte)
            pixel |= uint32_t(Blend(pair[byte], pair[kPixelBytes + byte], weights[kPixelBytes * i])) << (8 * byte);
        to[i] = pixel;
    }
}

void ScaleRowVector(const uint32_t* row, const int* first, const int16_t* weights, int count, uint32_t* to)
{
    constexpr int kGroup = 4;
    const __m128i zero = _mm_setzero_si128();
    // The 8 bytes loaded are exactly one pair of pixels, widened to eight lanes.
    const auto pairAt = [&](int i) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[i])), zero);
    };
    // Two pixels a register: the first of each pair in one, the second in the other.
    const auto twoPixels = [&](int i) {
        const __m128i one = pairAt(i);
        const __m128i next = pairAt(i + 1);
        // The register holds two pixels of four bytes, so it takes eight weights; this is why each
        // weight is stored four times.
        return Blend(_mm_unpacklo_epi64(one, next), _mm_unpackhi_epi64(one, next),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + kPixelBytes * i)));
    };
    int i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        const __m128i pixels = _mm_packus_epi16(twoPixels(i), twoPixels(i + 2));
        // The fourth byte was blended along with the others, and is overwritten with 255 here.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_or_si128(pixels, _mm_set1_epi32(int(kOpaque))));
    }
    ScaleRowPlain(row, first + i, weights + kPixelBytes * i, count - i, to + i);
}

/// Each result sample blends the sample `first` names with the next one.
void ScalePlaneRowPlain(const uint8_t* row, const int* first, const int16_t* weights, int count, uint8_t* to)
{
    for (int i = 0; i < count; ++i)
        to[i] = uint8_t(Blend(row[first[i]], row[first[i] + 1], weights[i]));
}

/// Takes each group of eight pairs out of the 16 bytes from its base in one shuffle.
[[gnu::target("ssse3")]] void GatherPairsShuffled(const uint8_t* row, const PlaneScaler::PairGroups& groups,
                                                  uint16_t* pairs)
{
    for (size_t group = 0; group < groups.bases.size(); ++group) {
        // Reads 16 bytes from the base even when the pairs end sooner; the room past the end of
        // `m_blended` covers this for a base at the last sample.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + groups.bases[group]));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups.masks[group].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + PlaneScaler::kPairsAGroup * group),
                         _mm_shuffle_epi8(bytes, mask));
    }
}

/// The pairs are gathered in groups where the processor can, else one by one, and blended sixteen at a time.
void ScalePlaneRowVector(const uint8_t* row, const int* first, const int16_t* weights, int count,
                         const PlaneScaler::PairGroups& groups, uint16_t* pairs, uint8_t* to)
{
    constexpr int kGroup = sizeof(__m128i);
    constexpr int kHalfGroup = kGroup / 2;
    int gathered = 0;
    if (!groups.bases.empty()) {
        GatherPairsShuffled(row, groups, pairs);
        gathered = int(groups.bases.size()) * PlaneScaler::kPairsAGroup;
    }
    // Takes what the groups leave over, or everything when there are none. The two bytes copied
    // are the sample and its neighbour, the first in the low byte, as the shuffle lays them out
    // too.
    for (int i = gathered; i < count; ++i)
        std::memcpy(pairs + i, row + first[i], sizeof(uint16_t));
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    const auto blendHalf = [&](int i) {
        const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + i));
        return Blend(_mm_and_si128(both, lowBytes), _mm_srli_epi16(both, 8),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)));
    };
    int i = 0;
    for (; i + kGroup <= count; i += kGroup)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(blendHalf(i), blendHalf(i + kHalfGroup)));
    // The last results are blended straight from the row, without their gathered pairs.
    ScalePlaneRowPlain(row, first + i, weights + i, count - i, to + i);
}

} // namespace

// Works in fixed point with 16 fraction bits. Stretching 4 pixels to 8 puts the second result at
// 1.5 * 4 / 8 - 0.5 = 0.25, which is position 16384: `first` is 0 and the weight (16384 + 256) >>
// 9 = 32, a quarter of 128. The first result would lie at -0.25 and is held at 0. `first` never
// decreases along the line, which the scalers rely on.
BilinearScaler::Taps BilinearScaler::TapsOf(int pictureLength, int stretchedLength, int firstShown, int shownLength)
{
    Taps taps;
    taps.first.reserve(size_t(shownLength));
    taps.weights.reserve(size_t(shownLength));
    for (int i = firstShown; i < firstShown + shownLength; ++i) {
        // The centre of the result's pixel, in the picture's pixels from the centre of its first one.
        const int64_t position = std::max<int64_t>(
            (int64_t(2 * i + 1) * pictureLength << kPositionBits) / (2 * int64_t(stretchedLength)) - kPositionHalf, 0);
        int first = int(position >> kPositionBits);
        int weight = int(((position & ((1 << kPositionBits) - 1)) + (1 << (kPositionBits - kWeightBits - 1))) >>
                         (kPositionBits - kWeightBits));
        // Rounding can reach a full 128, as for a fraction of 65400: (65400 + 256) >> 9 = 128.
        // That is the next pixel alone, so weights stay between 0 and 127.
        if (weight == kWhole) {
            ++first;
            weight = 0;
        }
        // Past the centre of the last pixel there is no neighbour to blend with, so the last pixel
        // stands alone.
        if (first >= pictureLength - 1) {
            first = pictureLength - 1;
            weight = 0;
        }
        taps.first.push_back(first);
        taps.weights.push_back(int16_t(weight));
    }
    return taps;
}

void BilinearScaler::Prepare(QSize picture, QSize stretched, const QRect& shown)
{
    // The tables depend on these three values only, so a picture of the same geometry goes on with
    // them.
    if (picture == m_picture && stretched == m_stretched && shown == m_shown)
        return;
    m_picture = picture;
    m_stretched = stretched;
    m_shown = shown;
    m_columns = TapsOf(picture.width(), stretched.width(), shown.left(), shown.width());
    m_rows = TapsOf(picture.height(), stretched.height(), shown.top(), shown.height());
    m_columnWeights.clear();
    for (const int16_t weight : m_columns.weights)
        m_columnWeights.insert(m_columnWeights.end(), kPixelBytes, weight);
    // The last pixel once more, for the pair that starts at the last.
    m_blended.assign(size_t(picture.width()) + 1, 0);
}

void BilinearScaler::Scale(const PixelRows& from, QSize stretched, const QRect& shown, const PixelRows& to,
                           bool vectors)
{
    Prepare(from.size, stretched, shown);
    vectors = vectors && kVectorsAllowed;
    const auto blendRows = vectors ? BlendRowsVector : BlendRowsPlain;
    const auto scaleRow = vectors ? ScaleRowVector : ScaleRowPlain;
    // Only the columns that the shown part samples are blended.
    const int firstColumn = m_columns.first.front();
    const int lastColumn = std::min(m_columns.first.back() + 1, from.size.width() - 1);
    const int bytes = (lastColumn - firstColumn + 1) * kPixelBytes;
    // The source and the blended row are offset by the same column, so the indices in `m_columns`
    // hold for both without adjustment.
    const auto rowOf = [&](int y) { return from.data + y * from.pitch + firstColumn * kPixelBytes; };
    auto* const blended = reinterpret_cast<uint8_t*>(m_blended.data() + firstColumn);
    for (int y = 0; y < shown.height(); ++y) {
        const int upper = m_rows.first[size_t(y)];
        // The last row is its own neighbour. Its weight is 0, but the blend still reads both rows.
        const int lower = std::min(upper + 1, from.size.height() - 1);
        blendRows(rowOf(upper), rowOf(lower), m_rows.weights[size_t(y)], bytes, blended);
        // When the last column is the picture's edge, the pair that starts there reads this copy.
        // Elsewhere no pair reaches it.
        m_blended[size_t(lastColumn) + 1] = m_blended[size_t(lastColumn)];
        scaleRow(m_blended.data(), m_columns.first.data(), m_columnWeights.data(), shown.width(),
                 reinterpret_cast<uint32_t*>(to.data + y * to.pitch));
    }
}

void PlaneScaler::Prepare(QSize picture, QSize result)
{
    if (picture == m_picture && result == m_result)
        return;
    m_picture = picture;
    m_result = result;
    m_columns = BilinearScaler::TapsOf(picture.width(), result.width(), 0, result.width());
    m_rows = BilinearScaler::TapsOf(picture.height(), result.height(), 0, result.height());
    // The last sample once more, and room for a shuffle's whole register past it.
    m_blended.assign(size_t(picture.width()) + sizeof(__m128i), 0);
    m_pairs.assign(size_t(result.width()), 0);
    m_groups = {};
    // With `m_groups` empty the vector routine gathers each pair by itself.
    if (!kShufflesAllowed)
        return;
    const int groups = result.width() / kPairsAGroup;
    for (int group = 0; group < groups; ++group) {
        const int* first = &m_columns.first[size_t(group * kPairsAGroup)];
        const int base = first[0];
        // A group is usable when its last pair ends within 16 bytes of its base. Going from 16
        // samples to 8, `first` runs from 0 to 14 and the pair ends at offset 15, which fits. From
        // 24 to 8 it runs from 1 to 22 and ends at offset 22, so all groups are dropped: the
        // gathering takes them to cover the row's start without gaps.
        if (first[kPairsAGroup - 1] + 1 - base >= int(sizeof(__m128i))) {
            m_groups = {};
            return;
        }
        std::array<uint8_t, sizeof(__m128i)>& mask = m_groups.masks.emplace_back();
        for (int pair = 0; pair < kPairsAGroup; ++pair) {
            // Each pair takes two mask bytes, the offsets of its samples from the base.
            mask[size_t(2 * pair)] = uint8_t(first[pair] - base);
            mask[size_t(2 * pair + 1)] = uint8_t(first[pair] + 1 - base);
        }
        m_groups.bases.push_back(base);
    }
}

void PlaneScaler::Scale(const PixelRows& from, const PixelRows& to, bool vectors)
{
    Prepare(from.size, to.size);
    vectors = vectors && kVectorsAllowed;
    const auto blendRows = vectors ? BlendRowsVector : BlendRowsPlain;
    const int width = from.size.width();
    for (int y = 0; y < to.size.height(); ++y) {
        const int upper = m_rows.first[size_t(y)];
        const int lower = std::min(upper + 1, from.size.height() - 1);
        blendRows(from.data + upper * from.pitch, from.data + lower * from.pitch, m_rows.weights[size_t(y)], width,
                  m_blended.data());
        // Every pair can now read a second sample, also the one that starts at the last.
        m_blended[size_t(width)] = m_blended[size_t(width) - 1];
        uint8_t* const row = to.data + y * to.pitch;
        if (vectors)
            ScalePlaneRowVector(m_blended.data(), m_columns.first.data(), m_columns.weights.data(), to.size.width(),
                                m_groups, m_pairs.data(), row);
        else
            ScalePlaneRowPlain(m_blended.data(), m_columns.first.data(), m_columns.weights.data(), to.size.width(),
                               row);
    }
}

gfx::Pixels YuvScaler::ScaledTo(const gfx::Pixels& planar, QSize size)
{
    const size_t samples = size_t(size.width()) * size.height();
    // Chroma planes have half the size rounded up: a picture 1919 wide has 960 chroma samples a
    // row.
    const QSize chroma((planar.size.width() + 1) / 2, (planar.size.height() + 1) / 2);
    const auto rowsOf = [&](std::vector<uint8_t>& plane) { return PixelRows{plane.data(), size.width(), size}; };
    const auto planeOf = [&](int index, QSize planeSize) {
        // `PixelRows` has a writable pointer, but `Scale` only reads its source, so the cast lets
        // nothing be changed.
        return PixelRows{const_cast<uint8_t*>(planar.planes[size_t(index)]), planar.pitches[size_t(index)], planeSize};
    };
    for (std::vector<uint8_t>* plane : {&m_luma, &m_blue, &m_red})
        plane->resize(samples);
    // Both chroma planes are brought to the full size, so each pixel has a pair of bytes of its
    // own.
    m_chroma.resize(2 * samples);
    m_lumaScaler.Scale(planeOf(0, planar.size), rowsOf(m_luma));
    m_chromaScaler.Scale(planeOf(1, chroma), rowsOf(m_blue));
    // Has the geometry of the call before, so the tables of `m_chromaScaler` are used again.
    m_chromaScaler.Scale(planeOf(2, chroma), rowsOf(m_red));
    gfx::PairBytes(m_chroma.data(), m_blue.data(), m_red.data(), int(samples));
    return {gfx::PixelLayout::Nv24, size, {m_luma.data(), m_chroma.data()}, {size.width(), 2 * size.width()}};
}
