#include "karaoke/OutlineCoverage.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

/// How far a line may stray from the curve that it stands for, in texels.
constexpr double kFlatness = 0.02;
/// Beyond this many lines a curve is cut no finer: it is far larger than any sprite.
constexpr int kMostCurveLines = 4096;

/// Signed areas of an outline's edges, texel by texel: summed along a row, the winding number there, weighed by how
/// much of each texel the edges leave inside. Each row has two cells past its width, where the edges' areas at the
/// right edge go.
class CoverageCells {
public:
    CoverageCells(int width, int height) : m_width(width), m_height(height), m_stride(width + 2)
    {
        // Kept zero between outlines: resolving a row clears it.
        thread_local std::vector<float> cells;
        const size_t size = size_t(m_stride) * size_t(height);
        if (cells.size() < size)
            cells.assign(size, 0);
        m_cells = cells.data();
        m_reached.assign(size_t(height), {m_stride, -1});
    }

    void Line(QPointF from, QPointF to)
    {
        if (from.y() == to.y() ||
            !(std::isfinite(from.x()) && std::isfinite(from.y()) && std::isfinite(to.x()) && std::isfinite(to.y())))
            return;
        const double winding = to.y() > from.y() ? 1 : -1;
        if (to.y() < from.y())
            std::swap(from, to);
        if (to.y() <= 0 || from.y() >= m_height)
            return;
        const double slope = (to.x() - from.x()) / (to.y() - from.y());
        const double top = std::max(from.y(), 0.0), bottom = std::min(to.y(), double(m_height));
        // The top is not negative, so truncating is its floor.
        for (int row = int(top); row < m_height && row < bottom; ++row) {
            const double upper = std::max(top, double(row)), lower = std::min(bottom, row + 1.0);
            if (lower <= upper)
                continue;
            Piece(row, from.x() + (upper - from.y()) * slope, from.x() + (lower - from.y()) * slope,
                  (lower - upper) * winding);
        }
    }

    /// Turns the areas into coverage bytes, and leaves the cells zero.
    void Resolve(Qt::FillRule rule, CoveragePlane plane)
    {
        for (int y = 0; y < m_height; ++y) {
            float* cells = m_cells + size_t(y) * size_t(m_stride);
            uint8_t* out = plane.texels.data() + size_t(y) * size_t(plane.stride);
            // Before the first cell that an edge reached, nothing is inside; after the last, the winding holds.
            const int from = std::min(m_reached[y].first, m_width), to = std::min(m_reached[y].second, m_width - 1);
            std::fill(out, out + from, uint8_t(0));
            float winding = 0;
            for (int x = from; x <= to; ++x)
                cells[x] = winding += cells[x];
            if (rule == Qt::OddEvenFill) {
                for (int x = from; x <= to; ++x)
                    out[x] = OddEvenCoverage(cells[x]);
            } else {
                for (int x = from; x <= to; ++x)
                    out[x] = uint8_t(std::min(std::abs(cells[x]) * 256, 255.0f));
            }
            const uint8_t rest =
                rule == Qt::OddEvenFill ? OddEvenCoverage(winding) : uint8_t(std::min(std::abs(winding) * 256, 255.0f));
            std::fill(out + std::max(from, to + 1), out + m_width, rest);
            if (from <= m_reached[y].second)
                std::fill(cells + from, cells + m_reached[y].second + 1, 0.0f);
            m_reached[y] = {m_stride, -1};
        }
    }

private:
    static uint8_t OddEvenCoverage(float winding)
    {
        float covered = std::abs(winding);
        if (covered > 1) {
            covered -= 2 * std::floor(covered / 2);
            if (covered > 1)
                covered = 2 - covered;
        }
        return uint8_t(std::min(covered * 256, 255.0f));
    }

    /// A line's part within one row, from `x0` to `x1`, `height` of the row high (negative going up).
    void Piece(int row, double x0, double x1, double height)
    {
        if (x1 < x0)
            std::swap(x0, x1);
        const double width = m_width;
        if (x0 >= width)
            return;
        float* cells = m_cells + size_t(row) * size_t(m_stride);
        auto& [reachedFrom, reachedTo] = m_reached[size_t(row)];
        reachedFrom = std::min(reachedFrom, int(std::clamp(x0, 0.0, width - 1)));
        reachedTo = std::max(reachedTo, int(std::clamp(x1, 0.0, width - 1)) + 1);
        if (x1 <= 0) {
            cells[0] += float(height);
            return;
        }
        // Left of the plane the line counts for the whole row; right of it, for nothing that is kept.
        if (x0 < 0) {
            const double left = height * (0 - x0) / (x1 - x0);
            cells[0] += float(left);
            height -= left;
            x0 = 0;
        }
        if (x1 > width) {
            height -= height * (x1 - width) / (x1 - x0);
            x1 = width;
        }
        const int first = int(x0), last = int(x1);
        if (first == last || x1 - x0 <= 0) {
            Cell(cells, first, x0 - first, x1 - first, height);
            return;
        }
        const double perX = height / (x1 - x0);
        Cell(cells, first, x0 - first, 1, perX * (first + 1 - x0));
        for (int x = first + 1; x < last; ++x)
            Cell(cells, x, 0, 1, perX);
        if (x1 > last)
            Cell(cells, last, 0, x1 - last, perX * (x1 - last));
    }

    /// A part of a line that lies within texel `x`, from `from` to `to` across it: the texel takes the part of its
    /// height right of the line, and every texel after it the rest.
    static void Cell(float* cells, int x, double from, double to, double height)
    {
        const double right = 1 - (from + to) / 2;
        cells[x] += float(height * right);
        cells[x + 1] += float(height * (1 - right));
    }

    int m_width, m_height, m_stride;
    float* m_cells = nullptr;
    /// The first and last cell of each row that an edge reached.
    std::vector<std::pair<int, int>> m_reached;
};

/// Cuts a cubic curve into lines, evenly in its parameter, as many as keep them within the flatness of it.
template <class AddLine>
void FlattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, AddLine addLine)
{
    const QPointF a = p0 - 2 * p1 + p2, b = p1 - 2 * p2 + p3;
    const double bend = std::sqrt(std::max(QPointF::dotProduct(a, a), QPointF::dotProduct(b, b)));
    // n lines stray at most 3/4 of the bend over n squared.
    const double lines = std::ceil(std::sqrt(0.75 * bend / kFlatness));
    const int count = std::isfinite(lines) ? std::clamp(int(lines), 1, kMostCurveLines) : 1;
    QPointF previous = p0;
    for (int i = 1; i <= count; ++i) {
        const double t = double(i) / count, s = 1 - t;
        const QPointF point =
            i == count ? p3 : s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
        addLine(previous, point);
        previous = point;
    }
}

void Rasterize(const QPainterPath& outline, Qt::FillRule rule, CoveragePlane plane)
{
    if (plane.width <= 0 || plane.height <= 0 ||
        plane.texels.size() < size_t(plane.stride) * size_t(plane.height - 1) + size_t(plane.width))
        return;
    CoverageCells cells(plane.width, plane.height);
    const auto line = [&](QPointF from, QPointF to) { cells.Line(from, to); };
    QPointF start, at;
    const int count = outline.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        const QPointF point(e.x, e.y);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A fill closes every subpath.
            line(at, start);
            start = at = point;
            break;
        case QPainterPath::LineToElement:
            line(at, point);
            at = point;
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                const QPainterPath::Element c2 = outline.elementAt(i + 1), end = outline.elementAt(i + 2);
                FlattenCubic(at, point, QPointF(c2.x, c2.y), QPointF(end.x, end.y), line);
                at = QPointF(end.x, end.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    line(at, start);
    cells.Resolve(rule, plane);
}

} // namespace

void FillCoverage(const QPainterPath& outline, CoveragePlane plane)
{
    Rasterize(outline, outline.fillRule(), plane);
}

void StrokeCoverage(const QPainterPath& outline, double width, CoveragePlane plane)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    Rasterize(stroker.createStroke(outline), Qt::WindingFill, plane);
}
