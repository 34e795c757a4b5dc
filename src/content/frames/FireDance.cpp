#include "content/frames/FireDance.h"

#include "platform/base/Time.h"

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
    return uint8_t((pixel[2] * 77 + pixel[1] * 150 + pixel[0] * 29 + 128) >> 8);
}

/// A fire's own area: its width and height about where it started.
QRect FireArea(const CFireRoutine& fire)
{
    return {fire.Start().x() - fire.Width() / 2, fire.Start().y() - fire.Rows() / 2, fire.Width(), fire.Rows()};
}

} // namespace

double SteadySeconds()
{
    return double(SteadyTime()) / kUnitsPerSecond;
}

CFireDance::CFireDance(float frameRate, SecondsClock clock, uint32_t seed)
    : m_frameRate(std::max(frameRate, 1.0f)), m_clock(std::move(clock)), m_random(seed)
{}

void CFireDance::Apply(Frame destination, ConstFrame source, int64_t frameIndex, const FireDanceSettings& settings)
{
    if (destination.pixels != source.pixels)
        for (int y = 0; y < destination.height; ++y)
            std::copy_n(source.Row(y), size_t(destination.width) * kFramePixelBytes, destination.Row(y));
    if (frameIndex % 2 != 0)
        Analyse(source, settings);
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
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.Row(y);
        uint8_t* out = &picture.At(0, y);
        for (int x = 0; x < source.width; ++x)
            out[x] = Grey(in + x * kFramePixelBytes);
    }
    const int oldest = (m_last + 1) % kRingLength;
    const std::vector<uint8_t>& now = picture.cells;
    const std::vector<uint8_t>& then = m_ring[size_t(oldest)].cells;
    for (size_t i = 0; i < now.size(); ++i)
        m_silhouette.cells[i] = std::abs(now[i] - then[i]) > kDifferenceThreshold ? 1 : 0;
    m_last = oldest;
}

void CFireDance::Analyse(ConstFrame source, const FireDanceSettings& settings)
{
    const double now = m_clock();
    if (!m_origin || source.Size() != m_history.size) {
        m_origin = now;
        Restart(source.Size());
    }
    const auto time = float(now - *m_origin + kFirstStamp);
    TakeSilhouette(source);
    UpdateMotionHistory(m_silhouette, m_history, time, kHistorySeconds);
    MotionGradient(m_history, kMaxTimeDelta, kMinTimeDelta, m_valid, m_orientation);
    const std::vector<MotionComponent> components = SegmentMotion(m_history, time, kMaxTimeDelta, m_segments);
    if (const std::optional<Candidate> candidate = FindCandidate(components, time))
        Light(*candidate, settings);
}

std::optional<CFireDance::Candidate> CFireDance::FindCandidate(const std::vector<MotionComponent>& components,
                                                               float time) const
{
    const QSize size = m_history.size;
    std::optional<Candidate> candidate;
    for (const MotionComponent& component : components) {
        const QRect rect = component.rect;
        if (rect.width() + rect.height() < kLeastExtent)
            continue;
        int moved = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                moved += m_silhouette.At(x, y);
        if (moved < double(rect.width()) * rect.height() * kLeastMovedShare)
            continue;
        const bool narrow = rect.width() < size.width() / 4 || rect.height() < size.height() / 4;
        if (!narrow || (candidate && component.pixels <= candidate->pixels))
            continue;
        const double orientation = GlobalOrientation(m_orientation, m_valid, m_history, rect, time, kHistorySeconds);
        candidate = Candidate{rect, 360 - orientation, component.pixels};
    }
    return candidate;
}

void CFireDance::Light(const Candidate& candidate, const FireDanceSettings& settings)
{
    const QPoint corner = candidate.rect.topLeft();
    for (const std::unique_ptr<CFireRoutine>& fire : m_fires)
        if (fire && FireArea(*fire).contains(corner))
            return;
    if (candidate.rect.width() <= kLeastFireSize || candidate.rect.height() <= kLeastFireSize)
        return;
    for (std::unique_ptr<CFireRoutine>& fire : m_fires) {
        if (fire)
            continue;
        fire = std::make_unique<CFireRoutine>(settings.burningColour, candidate.angle, corner.x(), corner.y(),
                                              candidate.rect.width(), candidate.rect.height(), uint32_t(m_random()));
        return;
    }
}
