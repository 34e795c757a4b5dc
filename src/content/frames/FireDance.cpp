/*
 * Lights fires where the picture moves and burns them into the frames. On odd frame indices
 * Analyse turns the source grey, compares it with the oldest picture of a ring, adds the
 * difference to a motion history and lights at most one fire from the regions found there. On
 * every frame Apply then renders the burning slots and empties those that have drifted past their
 * lifetime. The ring, silhouette and history must have the source's size, so a new size restarts
 * them together, while fires already lit burn on.
 */
#include "content/frames/FireDance.h"

#include "platform/base/Time.h"

#include <cstring>
#include <emmintrin.h>

namespace {

/// Where a fire's first time stamp lies: 0 is kept for a history that has never moved.
constexpr double kFirstStamp = 1;
/// A region smaller than this across and up is too small to light.
constexpr int kLeastExtent = 100;
/// A region lights a fire only when at least this much of its rectangle moved.
constexpr double kLeastMovedShare = 0.05;
/// Nor does one narrower or lower than this.
constexpr int kLeastFireSize = 4;

uint8_t Grey(const uint8_t* pixel)
{
    // The weights sum to 256, so white stays 255: (255 x 256 + 128) >> 8. The bytes are in the
    // order blue, green, red.
    return uint8_t((pixel[2] * 77 + pixel[1] * 150 + pixel[0] * 29 + 128) >> 8);
}

/// The grey of two pixels of 16-bit channels, in the first and third of four 32-bit values.
__m128i GreyPair(__m128i pixels)
{
    // Adding neighbours leaves 29 x blue + 150 x green in one 32-bit value and 77 x red in the
    // next. The 64-bit shift then brings red down onto the first. The odd values hold leftovers
    // that GreyRow discards.
    const __m128i weighted = _mm_madd_epi16(pixels, _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0));
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(weighted, _mm_srli_epi64(weighted, 32)), _mm_set1_epi32(128)), 8);
}

/// The grey of each 32-bit pixel of a row.
void GreyRow(const uint8_t* in, uint8_t* out, int pixels)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * kFramePixelBytes));
        const __m128i low = GreyPair(_mm_unpacklo_epi8(four, zero));
        const __m128i high = GreyPair(_mm_unpackhi_epi8(four, zero));
        // The greys sit in the even 32-bit values: gather them, then narrow them to bytes.
        const __m128i greys = _mm_unpacklo_epi64(_mm_shuffle_epi32(low, _MM_SHUFFLE(3, 1, 2, 0)),
                                                 _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 1, 2, 0)));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(greys, zero), zero);
        const auto packed = uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out + x, &packed, sizeof(packed));
    }
    for (; x < pixels; ++x)
        out[x] = Grey(in + x * kFramePixelBytes);
}

/// 1 where two greys differ by more than the threshold, else 0.
void DifferenceRow(const uint8_t* now, const uint8_t* then, uint8_t* moved, size_t count)
{
    const __m128i threshold = _mm_set1_epi8(char(CFireDance::kDifferenceThreshold));
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(then + i));
        // Unsigned subtraction stops at 0, so one side is the distance and the other is 0. Greys
        // 10 and 50 give 40, which is 10 over the threshold and counts as moved; a distance of
        // exactly 30 does not.
        const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
        const __m128i within = _mm_cmpeq_epi8(_mm_subs_epu8(difference, threshold), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(moved + i), _mm_andnot_si128(within, one));
    }
    for (; i < count; ++i)
        moved[i] = std::abs(now[i] - then[i]) > CFireDance::kDifferenceThreshold ? 1 : 0;
}

/// A fire's own area: its width and height about where it started.
QRect FireArea(const CFireRoutine& fire)
{
    // Drift is left out, so a fire keeps guarding the spot where it was lit. A start of (100, 80)
    // with 40 columns and 63 rows gives a corner of (80, 49).
    return {fire.Start().x() - fire.Width() / 2, fire.Start().y() - fire.Rows() / 2, fire.Width(), fire.Rows()};
}

} // namespace

double SteadySeconds()
{
    return double(SteadyTime()) / kUnitsPerSecond;
}

CFireDance::CFireDance(float frameRate, SecondsClock clock, uint64_t seed)
    : m_frameRate(std::max(frameRate, 1.0f)), m_clock(std::move(clock)), m_random(seed)
{}

void CFireDance::Apply(Frame destination, ConstFrame source, int64_t frameIndex, const FireDanceSettings& settings)
{
    if (destination.pixels != source.pixels)
        for (int y = 0; y < destination.height; ++y)
            std::copy_n(source.Row(y), size_t(destination.width) * kFramePixelBytes, destination.Row(y));
    // This comes before the rendering: if source and destination are one frame, new flames would
    // otherwise be analysed as part of the picture.
    if (frameIndex % 2 != 0)
        Analyse(source, settings);
    // A fire drifts 2 pixels per render, so its drift measures its age. With 4 seconds at 15
    // frames a second the limit is 120, which is passed on the 61st render.
    const double lifetime = double(settings.burningTime) * m_frameRate * 2;
    for (std::unique_ptr<CFireRoutine>& fire : m_fires) {
        if (!fire)
            continue;
        fire->Render(destination, destination.height);
        if (fire->Drift() > lifetime)
            fire.reset();
    }
}

void CFireDance::Restart(QSize size)
{
    for (Grid<uint8_t>& picture : m_ring)
        picture.Reset(size);
    m_last = 0;
    m_silhouette.Reset(size);
    m_history.Reset(size);
}

void CFireDance::TakeSilhouette(ConstFrame source)
{
    Grid<uint8_t>& picture = m_ring[size_t(m_last)];
    for (int y = 0; y < source.height; ++y)
        GreyRow(source.Row(y), &picture.At(0, y), source.width);
    // The picture was just written to slot m_last, so the next slot round holds the oldest one.
    // With the newest in slot 1, that is slot 2.
    const int oldest = (m_last + 1) % kRingLength;
    DifferenceRow(picture.cells.data(), m_ring[size_t(oldest)].cells.data(), m_silhouette.cells.data(),
                  picture.cells.size());
    // The oldest slot is the next to be overwritten, so this must follow the comparison.
    m_last = oldest;
}

void CFireDance::Analyse(ConstFrame source, const FireDanceSettings& settings)
{
    const double now = m_clock();
    if (!m_origin || source.Size() != m_history.size) {
        m_origin = now;
        Restart(source.Size());
    }
    // The origin is subtracted in double before narrowing. A float near 1,000,000 seconds moves in
    // steps of 0.0625, coarser than kMinTimeDelta.
    const auto time = float(now - *m_origin + kFirstStamp);
    TakeSilhouette(source);
    UpdateMotionHistory(m_silhouette, m_history, time, kHistorySeconds);
    const std::vector<MotionComponent> components = SegmentMotion(m_history, time, kMaxTimeDelta, m_segments);
    if (const std::optional<Candidate> candidate = FindCandidate(components, time))
        Light(*candidate, settings);
}

std::optional<CFireDance::Candidate> CFireDance::FindCandidate(const std::vector<MotionComponent>& components,
                                                               float time)
{
    const QSize size = m_history.size;
    std::optional<Candidate> candidate;
    for (const MotionComponent& component : components) {
        const QRect rect = component.rect;
        if (rect.width() + rect.height() < kLeastExtent)
            continue;
        // Only what moved in this analysis is counted, because the history also holds motion up to
        // kHistorySeconds old.
        int moved = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                moved += m_silhouette.At(x, y);
        // A region of 100 x 50, for example, needs 250 moved pixels.
        if (moved < double(rect.width()) * rect.height() * kLeastMovedShare)
            continue;
        // One side under a quarter of the picture is enough: in 640 x 480, narrower than 160 or
        // lower than 120. A change across the whole picture therefore lights nothing. Among narrow
        // regions the one with the most pixels wins, and the first wins a tie.
        const bool narrow = rect.width() < size.width() / 4 || rect.height() < size.height() / 4;
        if (!narrow || (candidate && component.pixels <= candidate->pixels))
            continue;
        // The gradient is needed only where the direction is taken.
        MotionGradient(m_history, kMaxTimeDelta, kMinTimeDelta, m_valid, m_orientation, rect);
        const double orientation = GlobalOrientation(m_orientation, m_valid, m_history, rect, time, kHistorySeconds);
        // The history has its rows in the frame's order, bottom first, while a fire adds its sine
        // to a y counted from the top. The angle is therefore reversed: 90 becomes 270.
        candidate = Candidate{rect, 360 - orientation, component.pixels};
    }
    return candidate;
}

void CFireDance::Light(const Candidate& candidate, const FireDanceSettings& settings)
{
    // Rows count from the bottom, so this corner with the smallest y is the region's lower left,
    // the start that CFireRoutine expects.
    const QPoint corner = candidate.rect.topLeft();
    for (const std::unique_ptr<CFireRoutine>& fire : m_fires)
        if (fire && FireArea(*fire).contains(corner))
            return;
    if (candidate.rect.width() <= kLeastFireSize || candidate.rect.height() <= kLeastFireSize)
        return;
    // The first empty slot is taken. When all of them burn, the candidate is dropped and no older
    // fire gives way.
    for (std::unique_ptr<CFireRoutine>& fire : m_fires) {
        if (fire)
            continue;
        fire = std::make_unique<CFireRoutine>(settings.burningColour, candidate.angle, corner.x(), corner.y(),
                                              candidate.rect.width(), candidate.rect.height(),
                                              uint64_t(m_random.Next30()));
        return;
    }
}
