#include "subtitles/raster/Rasterizer.h"

#include <QPointF>

#include <bit>
#include <cmath>
#include <numeric>

namespace {

constexpr int kSamples = 8; ///< For each pixel and direction; also the path units of one sample.
constexpr int kMaxCoordinate = 1 << 24;
constexpr size_t kMaxCrossings = 1 << 22;
constexpr int64_t kMaxOverlayPixels = 1 << 24;
constexpr int kMaxPenRadius = 256 * kSamples;
constexpr int kMaxEdgeBlurPasses = 127;
constexpr double kMaxGaussianRadius = 100;

struct Crossing {
    int y;
    int x;
    int winding;
};

/// Follows an outline and notes where it crosses the centre line of each row of samples.
struct Tracer {
    void LineTo(QPointF to)
    {
        const QPointF from = std::exchange(current, to);
        const auto sample = [](double units) { return int(std::ceil(units / kSamples - 0.5)); };
        const int first = sample(std::min(from.y(), to.y()));
        const int end = sample(std::max(from.y(), to.y()));
        for (int y = first; y < end && crossings.size() < kMaxCrossings; ++y) {
            const double share = ((y + 0.5) * kSamples - from.y()) / (to.y() - from.y());
            crossings.push_back({y, sample(from.x() + share * (to.x() - from.x())), to.y() > from.y() ? 1 : -1});
        }
    }

    void CurveTo(QPointF b, QPointF c, QPointF d)
    {
        // This many chords stay within about one path unit of the curve.
        const QPointF a = current;
        const double bend = std::max((a - 2 * b + c).manhattanLength(), (b - 2 * c + d).manhattanLength());
        const int chords = std::clamp(int(std::sqrt(bend)), 1, 1024);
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
    QPointF start;
    QPointF current;
    bool fresh = true; ///< Nothing has been drawn since the last move.
};

/// Sets columns `left` to `right` (exclusive) of one row of samples. A pixel is a word: a byte for each of its rows.
void SetSamples(uint64_t* pixels, int row, int left, int right)
{
    const int shift = row * kSamples;
    uint64_t bits = 0xFF << left % kSamples & 0xFF;
    for (int x = left / kSamples; x < right / kSamples; ++x)
        pixels[x] |= std::exchange(bits, 0xFF) << shift;
    pixels[right / kSamples] |= (bits & ((1u << right % kSamples) - 1)) << shift;
}

/// Convolves in both directions with a kernel of odd length that sums to 1.
void Convolve(std::vector<float>& plane, int width, std::span<const float> kernel)
{
    // The blank rim is as wide as the blur, so rows may run into each other.
    std::vector<float> sums(plane.size());
    for (const ptrdiff_t step : {1, width}) {
        std::ranges::fill(sums, 0.f);
        for (ptrdiff_t tap = 0; tap < std::ssize(kernel); ++tap) {
            const ptrdiff_t shift = (tap - std::ssize(kernel) / 2) * step;
            const float weight = kernel[tap];
            const ptrdiff_t end = std::ssize(plane) - std::max<ptrdiff_t>(shift, 0);
            for (ptrdiff_t i = std::max<ptrdiff_t>(-shift, 0); i < end; ++i)
                sums[i] += weight * plane[i + shift];
        }
        plane.swap(sums);
    }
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
    for (int i = 0; i < 2 * edgePasses; ++i) {
        kernel.push_back(0);
        float previous = 0;
        for (float& weight : kernel)
            weight = std::midpoint(weight, std::exchange(previous, weight));
    }
    return kernel;
}

/// `weight` is 0 to 256. The colour's alpha byte is 0, which is opaque.
uint32_t BlendPixel(uint32_t under, uint32_t color, uint32_t weight)
{
    constexpr uint32_t kEven = 0x00FF00FF;
    const auto pair = [&](int shift) {
        return ((under >> shift & kEven) * (256 - weight) + (color >> shift & kEven) * weight) >> 8 & kEven;
    };
    return pair(0) | pair(8) << 8;
}

} // namespace

bool Rasterizer::ConvertToSpans()
{
    m_spans.clear();
    m_spanBounds = {};
    m_pen = {0, 0};
    Tracer tracer;
    tracer.Trace(m_path);
    if (tracer.crossings.size() >= kMaxCrossings)
        return false;

    std::ranges::sort(tracer.crossings, {}, [](const Crossing& c) { return (int64_t(c.y) << 32) + c.x; });
    int winding = 0;
    int left = 0;
    for (const Crossing& crossing : tracer.crossings) {
        if (winding == 0)
            left = crossing.x;
        winding += crossing.winding;
        if (winding == 0 && crossing.x > left) {
            m_spans.push_back({crossing.y, left, crossing.x});
            m_spanBounds |= QRect(left, crossing.y, crossing.x - left, 1);
        }
    }
    return true;
}

void Rasterizer::WidenSpans(int radiusX, int radiusY)
{
    m_pen = {std::clamp(radiusX, 0, kMaxPenRadius), std::clamp(radiusY, 0, kMaxPenRadius)};
}

std::vector<uint8_t> Rasterizer::Cover(QSize pen) const
{
    const size_t width = size_t(m_size.width());
    std::vector<uint64_t> samples(width * size_t(m_size.height()));
    for (int dy = -pen.height(); dy <= pen.height(); ++dy) {
        const double height = dy ? double(dy) / pen.height() : 0;
        const int reach = int(std::lround(pen.width() * std::sqrt(1 - height * height)));
        for (const Span& span : m_spans) {
            const int y = span.y + dy - m_offset.y();
            SetSamples(&samples[size_t(y / kSamples) * width], y % kSamples, span.left - reach - m_offset.x(),
                       span.right + reach - m_offset.x());
        }
    }
    std::vector<uint8_t> coverage(samples.size());
    std::ranges::transform(samples, coverage.begin(), [](uint64_t bits) { return uint8_t(std::popcount(bits)); });
    return coverage;
}

bool Rasterizer::RenderOverlay(int phaseX, int phaseY, int edgeBlurPasses, double gaussianRadius)
{
    m_size = {0, 0};
    m_body.clear();
    m_bordered.clear();
    const std::vector<float> kernel = BlurKernel(std::clamp(edgeBlurPasses, 0, kMaxEdgeBlurPasses),
                                                 gaussianRadius > 0 ? std::min(gaussianRadius, kMaxGaussianRadius) : 0);
    const int rim = int(kernel.size() / 2) * kSamples;
    const QPoint margin(m_pen.width() + rim, m_pen.height() + rim);
    // The overlay begins where the path, moved by the phase, meets the pixel grid.
    const QPoint phase(phaseX, phaseY);
    const QPoint corner = m_spanBounds.topLeft() - margin + phase;
    m_offset = QPoint(corner.x() & -kSamples, corner.y() & -kSamples) - phase;
    const QPoint extent = m_spanBounds.bottomRight() + QPoint(1, 1) + margin - m_offset;
    const QSize size(extent.x() / kSamples + 1, extent.y() / kSamples + 1);
    if (m_spans.empty() || int64_t(size.width()) * size.height() > kMaxOverlayPixels)
        return false;

    m_size = size;
    m_body = Cover({0, 0});
    if (!m_pen.isNull())
        m_bordered = Cover(m_pen);
    if (rim > 0) {
        std::vector<uint8_t>& outermost = m_bordered.empty() ? m_body : m_bordered;
        std::vector<float> plane(outermost.begin(), outermost.end());
        Convolve(plane, size.width(), kernel);
        std::ranges::transform(plane, outermost.begin(), [](float value) { return uint8_t(value + 0.5f); });
    }
    return true;
}

QRect Rasterizer::DrawOverlay(const SubPicBufferDesc& target, const QRect& clip, std::span<const uint8_t> mask,
                              QPoint position, std::span<const ColorRun> colors, OverlayPart part) const
{
    const auto toPixel = [](int64_t offset, int at) { return int((offset + at + kSamples / 2) >> 3); };
    const QPoint origin(toPixel(m_offset.x(), position.x()), toPixel(m_offset.y(), position.y()));
    const QRect area = QRect(origin, m_size) & clip & target.Bounds();
    if (area.isEmpty() || m_body.empty())
        return {};

    const std::vector<uint8_t>& shown = part == OverlayPart::Body || m_bordered.empty() ? m_body : m_bordered;
    const auto runStart = [&](size_t run) {
        const int64_t column = run < colors.size() ? colors[run].firstColumn : m_size.width();
        return int(std::clamp<int64_t>(origin.x() + column, area.left(), area.right() + 1));
    };
    for (size_t run = 0; run < colors.size(); ++run) {
        const uint32_t color = colors[run].color & 0xFFFFFF;
        const int opacity = int(colors[run].color >> 24) + int(colors[run].color >> 31);
        const int left = runStart(run);
        const int right = runStart(run + 1);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const ptrdiff_t row = ptrdiff_t(y - origin.y()) * m_size.width() - origin.x();
            uint32_t* pixels = target.Row(y);
            for (int x = left; x < right; ++x) {
                const int coverage = shown[row + x] - (part == OverlayPart::BorderRing ? m_body[row + x] : 0);
                if (coverage <= 0)
                    continue;
                const int masked = coverage * (mask.empty() ? kFullCoverage : mask[size_t(y) * target.width + x]);
                pixels[x] = BlendPixel(pixels[x], color, uint32_t(masked * opacity / (kFullCoverage * kFullCoverage)));
            }
        }
    }
    return area;
}
