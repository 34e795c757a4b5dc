/*
 * Turns drawing commands into paths, and those into words that can be drawn or used as a clip.
 * `CPolygon` parses its text, scales the points to path units and derives its size from their
 * extent. `CClipper` is such a polygon without outline that renders itself once, on construction,
 * and copies the result into a mask as large as the picture. `FadeSides` and `FadeBand` then dim
 * that mask in place, so their effects multiply.
 */
#include "subtitles/render/Polygon.h"

#include "util/TextScanner.h"

namespace {

// Ramps are fixed-point fractions; 255 times a full ramp of 16384 still fits an `int`.
constexpr int kRampBits = 14;
constexpr int kFullRamp = 1 << kRampBits;

bool IsCommand(QChar c)
{
    // Must list the same letters as the `switch` in `ParseDrawing`.
    return QStringView(u"mnlbspc").contains(c);
}

/// Reads up to `limit` points and returns how many there were.
size_t ReadPoints(TextScanner& in, PathPointType type, std::vector<PathPoint>& path, size_t limit = SIZE_MAX)
{
    size_t count = 0;
    for (; count < limit; ++count) {
        const std::optional<int> x = in.Int();
        const std::optional<int> y = in.Int();
        // An x without its y is dropped.
        if (!x || !y)
            break;
        path.push_back({type, {*x, *y}});
    }
    return count;
}

STSStyle ClipperStyle()
{
    STSStyle style;
    // Without an outline the mask covers the drawn shape alone.
    style.outlineWidthX = style.outlineWidthY = 0;
    return style;
}

/// Dims a mask value at `position` by a ramp that rises from `from` over `length`.
uint8_t Rise(uint8_t value, int position, int from, int length)
{
    // Returning early also avoids a rounding loss: for length 3, a full ramp would come to 3 *
    // 5461 = 16383 and turn 255 into 254.
    if (position >= from + length)
        return value;
    return uint8_t(value * std::max(position - from, 0) * (kFullRamp / length) >> kRampBits);
}

/// Likewise by a ramp that has fallen to nothing at `to`.
uint8_t Fall(uint8_t value, int position, int to, int length)
{
    if (position >= to)
        return 0;
    // With `to` 100 and length 4, position 98 is two steps down: 16384 - 2 * 4096 = 8192, so 255
    // becomes 127.
    return uint8_t(value * (kFullRamp - std::max(position - (to - length), 0) * (kFullRamp / length)) >> kRampBits);
}

} // namespace

std::vector<PathPoint> ParseDrawing(QStringView commands)
{
    using enum PathPointType;
    constexpr size_t kCurvePoints = 3;
    std::vector<PathPoint> path;
    std::optional<size_t> firstMove;
    size_t splineStart = 0;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        if (!IsCommand(commands[i]))
            continue;
        // The scanner reads ahead on its own view. The loop then passes over the same numbers, as
        // they are no commands.
        TextScanner in(commands.sliced(i + 1));
        switch (commands[i].unicode()) {
        case u'm':
            // Remembers how many points came before the first `m`; the return below needs that to
            // be none.
            firstMove = firstMove.value_or(path.size());
            ReadPoints(in, Move, path);
            break;
        case u'n':
            ReadPoints(in, MoveWithoutClosing, path);
            break;
        case u'l':
            ReadPoints(in, Line, path);
            break;
        case u'b': {
            // Curves take points in threes, so with five the last two are dropped.
            const size_t incomplete = ReadPoints(in, Bezier, path) % kCurvePoints;
            path.resize(path.size() - incomplete);
            break;
        }
        case u's':
            splineStart = path.size();
            // A spline with fewer than three points is removed, and `splineStart` goes back to 0,
            // which means that none is open.
            if (ReadPoints(in, Spline, path, kCurvePoints) < kCurvePoints)
                path.resize(std::exchange(splineStart, 0));
            [[fallthrough]];
        case u'p':
            ReadPoints(in, SplineContinuation, path);
            break;
        case u'c':
            // Closes the spline by repeating the point before it and its first two. A start above
            // 0 ensures that there is a point before it.
            for (size_t n = 0; splineStart > 0 && n < kCurvePoints; ++n)
                path.push_back({SplineContinuation, path[splineStart - 1 + n].at});
            splineStart = 0;
            break;
        }
    }
    // A drawing whose first points come from another command than `m` counts as empty.
    return firstMove == 0 ? path : std::vector<PathPoint>();
}

QString RectangleDrawing(const Box& box)
{
    // The box 0, 0, 10, 5 gives `m 0 0 l 10 0 10 5 0 5`.
    return QStringLiteral("m %1 %2 l %3 %2 %3 %4 %1 %4").arg(box.left).arg(box.top).arg(box.right).arg(box.bottom);
}

// Parses `m_text` and not `commands`, which has already been moved into the base class.
CPolygon::CPolygon(const STSStyle& style, QString commands, Karaoke karaoke, QSizeF scale, int baseline,
                   WordCache& cache)
    : CWord(style, std::move(commands), karaoke, cache),
      m_scale(scale * kPathUnitsPerPixel),
      m_points(ParseDrawing(m_text))
{
    if (m_points.empty())
        return;
    for (PathPoint& point : m_points)
        point.at = {Truncate(m_scale.width() * point.at.x()), Truncate(m_scale.height() * point.at.y())};
    const auto [left, right] = std::ranges::minmax(m_points, {}, [](const PathPoint& p) { return p.at.x(); });
    const auto [top, bottom] = std::ranges::minmax(m_points, {}, [](const PathPoint& p) { return p.at.y(); });
    // The baseline splits the height and does not add to it: a drawing 100 high with baseline 20
    // has ascent 80 and descent 20, at full scale.
    const int descent = Truncate(m_scale.height() * baseline);
    m_width = PathUnitsToEighths(style.scaleX / 100 * (right.at.x() - left.at.x()));
    m_ascent = PathUnitsToEighths(style.scaleY / 100 * (bottom.at.y() - top.at.y() - descent));
    m_descent = PathUnitsToEighths(style.scaleY / 100 * descent);
}

CClipper::CClipper(QString commands, QSize size, QSizeF scale, bool inverse, WordCache& cache)
    : CPolygon(ClipperStyle(), std::move(commands), {}, scale, 0, cache),
      m_size(size),
      m_mask(size_t(size.width()) * size_t(size.height()))
{
    int64_t work = kMostOverlayWork;
    PaintAt({}, {}, {QPoint(), size * kEighthsPerPixel}, work);
    // Without an overlay both rectangles are empty and the loop does not run, which leaves the
    // mask at zero, or at full coverage once inverted.
    const QRect placed = Overlay() ? Overlay()->PlacedAt({}) : QRect();
    // Keeps the copy within both buffers when the drawing reaches beyond the picture.
    const QRect area = placed & QRect(QPoint(), size);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The two buffers have different row lengths: the overlay's width for the source and the
        // picture's for the target.
        std::copy_n(&Overlay()->body[size_t(y - placed.y()) * placed.width() + (area.x() - placed.x())], area.width(),
                    &m_mask[size_t(y) * size.width() + area.x()]);
    }
    if (inverse)
        std::ranges::transform(m_mask, m_mask.begin(), [](uint8_t value) { return uint8_t(kFullCoverage - value); });
}

void CClipper::FadeSides(int width)
{
    for (int y = 0; y < m_size.height(); ++y) {
        uint8_t* row = m_mask.data() + size_t(y) * m_size.width();
        for (int x = 0; x < m_size.width(); ++x)
            row[x] = Fall(Rise(row[x], x, 0, width), x, m_size.width(), width);
    }
}

void CClipper::FadeBand(int top, int bottom, int height)
{
    // Rows up to `top` and from `bottom` on become zero, and the ramps lie inside the band.
    for (int y = 0; y < m_size.height(); ++y) {
        for (uint8_t& value : std::span(m_mask).subspan(size_t(y) * m_size.width(), size_t(m_size.width())))
            value = Fall(Rise(value, y, top, height), y, bottom, height);
    }
}
