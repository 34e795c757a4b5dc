#include "subtitles/raster/ScanConverter.h"

#include <cmath>
#include <numeric>

namespace {

constexpr int kMaxCoordinate = 1 << 22;
/// Several lines of large text, merged into one word, cross a quarter of this.
constexpr size_t kMaxCrossings = 1 << 19;
constexpr int kMaxChords = 256;

struct Crossing {
    int y;
    int x;
    int winding;
};

/// The first sample whose centre is not before a position in path units.
int SampleAt(double units)
{
    // Truncation rounds up below zero.
    return int(units / kSamplesPerPixel - 0.5 - kMaxCoordinate) + kMaxCoordinate;
}

/// Follows an outline and notes where it crosses the centre line of each row of samples.
struct Tracer {
    void LineTo(QPointF to)
    {
        const QPointF from = std::exchange(current, to);
        const int first = SampleAt(std::min(from.y(), to.y()));
        const int end = SampleAt(std::max(from.y(), to.y()));
        if (first == end || overflowed)
            return;
        // One edge of a huge glyph crosses millions of rows: an outline that cannot be drawn is given up before
        // they are noted, not after.
        if (crossings.size() + size_t(end - first) >= kMaxCrossings) {
            overflowed = true;
            return;
        }
        const double slope = (to.x() - from.x()) / (to.y() - from.y());
        const int winding = to.y() > from.y() ? 1 : -1;
        const auto [left, right] = std::minmax({from.x(), to.x()});
        for (int y = first; y < end; ++y) {
            const double x = from.x() + ((y + 0.5) * kSamplesPerPixel - from.y()) * slope;
            crossings.push_back({y, SampleAt(std::clamp(x, left, right)), winding});
        }
    }

    void CurveTo(QPointF b, QPointF c, QPointF d)
    {
        // This many chords stay within about one path unit of the curve.
        const QPointF a = current;
        const double bend = std::max((a - 2 * b + c).manhattanLength(), (b - 2 * c + d).manhattanLength());
        const int chords = std::clamp(int(std::sqrt(bend)), 1, kMaxChords);
        for (int i = 1; i <= chords; ++i) {
            const double t = double(i) / chords;
            const double s = 1 - t;
            LineTo(s * s * s * a + 3 * s * s * t * b + 3 * s * t * t * c + t * t * t * d);
        }
    }

    void SplineTo(QPointF a, QPointF b, QPointF c, QPointF d)
    {
        const QPointF begin = (a + 4 * b + c) / 6;
        if (std::exchange(fresh, false))
            start = current = begin;
        LineTo(begin);
        CurveTo((2 * b + c) / 3, (b + 2 * c) / 3, (b + 4 * c + d) / 6);
    }

    void Trace(std::span<const PathPoint> path)
    {
        const auto at = [&](size_t i) {
            const auto limit = [](int value) { return std::clamp(value, -kMaxCoordinate, kMaxCoordinate); };
            return QPointF(limit(path[i].at.x()), limit(path[i].at.y()));
        };
        for (size_t i = 0; i < path.size(); ++i) {
            const PathPointType type = path[i].type;
            const bool moves = type == PathPointType::Move || type == PathPointType::MoveWithoutClosing;
            if (moves) {
                // A fill needs closed figures, however the next one begins.
                LineTo(start);
                start = current = at(i);
            } else if (type == PathPointType::Line) {
                LineTo(at(i));
            } else if (type == PathPointType::SplineContinuation) {
                if (i >= 3)
                    SplineTo(at(i - 3), at(i - 2), at(i - 1), at(i));
            } else if (i >= 1 && i + 2 < path.size()) {
                if (type == PathPointType::Bezier)
                    CurveTo(at(i), at(i + 1), at(i + 2));
                else
                    SplineTo(at(i - 1), at(i), at(i + 1), at(i + 2));
                i += 2;
            }
            fresh = moves;
        }
        LineTo(start);
    }

    std::vector<Crossing> crossings;
    bool overflowed = false; ///< The outline crosses more rows than an outline may.
    QPointF start;
    QPointF current;
    bool fresh = true; ///< Nothing has been drawn since the last move.
};

/// Orders by row and, within it, by column.
std::vector<Crossing> Sorted(const std::vector<Crossing>& crossings)
{
    if (crossings.empty())
        return {};
    const auto [top, bottom] = std::ranges::minmax(crossings, {}, &Crossing::y);
    std::vector<int> next(size_t(bottom.y - top.y) + 2);
    for (const Crossing& crossing : crossings)
        ++next[crossing.y - top.y + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    std::vector<Crossing> sorted(crossings.size());
    for (const Crossing& crossing : crossings)
        sorted[next[crossing.y - top.y]++] = crossing;
    int start = 0;
    for (const int end : next)
        std::ranges::sort(sorted.begin() + std::exchange(start, end), sorted.begin() + end, {}, &Crossing::x);
    return sorted;
}

} // namespace

std::optional<std::vector<SampleSpan>> ScanConvert(std::span<const PathPoint> path)
{
    Tracer tracer;
    tracer.Trace(path);
    if (tracer.overflowed)
        return std::nullopt;

    std::vector<SampleSpan> spans;
    spans.reserve(tracer.crossings.size() / 2);
    int winding = 0;
    int left = 0;
    for (const Crossing& crossing : Sorted(tracer.crossings)) {
        if (winding == 0)
            left = crossing.x;
        winding += crossing.winding;
        if (winding == 0 && crossing.x > left)
            spans.push_back({crossing.y, left, crossing.x});
    }
    return spans;
}
