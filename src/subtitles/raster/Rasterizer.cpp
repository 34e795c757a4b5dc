/*
 * Holds one outline as spans, renders it into an overlay and draws that overlay. ConvertToSpans
 * resets the pen, so WidenSpans has to follow it, and merely notes the radii; the widening and the
 * blur take place in RenderOverlay. DrawOverlay takes its shape from the overlay alone, which may
 * also have come from SetOverlay. Lengths are in samples, eighths of a pixel, until PlacedAt
 * rounds them to pixels.
 */
#include "subtitles/raster/Rasterizer.h"

namespace {

constexpr int kMaxPenRadius = 1024 * kSamplesPerPixel;
/// Clearing the grid and counting its coverage.
constexpr int64_t kGridPasses = 2;

} // namespace

QRect CoverageOverlay::PlacedAt(QPoint position) const
{
    // Adding half a pixel before the shift picks the nearest pixel, also below zero: 13 + 4 = 17
    // gives 2. At a position with the phase used for rendering, offset and position already add up
    // to whole pixels.
    const QPoint corner = offset + position + QPoint(kSamplesPerPixel, kSamplesPerPixel) / 2;
    return {QPoint(corner.x() >> 3, corner.y() >> 3), size};
}

bool Rasterizer::ConvertToSpans(std::span<const PathPoint> path)
{
    std::optional<std::vector<SampleSpan>> spans = ScanConvert(path);
    m_spans = spans ? std::move(*spans) : std::vector<SampleSpan>();
    m_pen = {0, 0};
    m_bodyBounds = {};
    if (!m_spans.empty()) {
        // Spans come sorted by row, so the first and last give the height. `right` is exclusive
        // but QRect's coordinates are inclusive.
        m_bodyBounds.setCoords(std::ranges::min(m_spans, {}, &SampleSpan::left).left, m_spans.front().y,
                               std::ranges::max(m_spans, {}, &SampleSpan::right).right - 1, m_spans.back().y);
    }
    return spans.has_value();
}

void Rasterizer::WidenSpans(int radiusX, int radiusY)
{
    m_pen = {std::clamp(radiusX, 0, kMaxPenRadius), std::clamp(radiusY, 0, kMaxPenRadius)};
}

QRect Rasterizer::SpanBounds(Blur blur) const
{
    const int x = m_pen.width() + blur.Reach() * kSamplesPerPixel;
    const int y = m_pen.height() + blur.Reach() * kSamplesPerPixel;
    return m_spans.empty() ? QRect() : m_bodyBounds.adjusted(-x, -y, x, y);
}

int64_t Rasterizer::OverlayWork(QSize size, Blur blur) const
{
    // The blur passes over each pixel once for each tap of its kernel in both directions, and once more on the way
    // in and out; the pen over the words of the rows that the body fills, a pixel's samples to a word.
    const int64_t pixels = int64_t(size.width()) * size.height();
    const int64_t blurPasses = blur.Reach() > 0 ? 2 * (2 * blur.Reach() + 1) + kGridPasses : 0;
    const int64_t filledWords = int64_t(size.width()) * m_bodyBounds.height() / kSamplesPerPixel;
    const int64_t widening = m_pen.isNull() ? 0 : filledWords * SampleGrid::WideningPasses(m_pen);
    return pixels * (kGridPasses + blurPasses) + widening;
}

bool Rasterizer::RenderOverlay(QPoint phase, Blur blur, int64_t& work, int64_t mostPixels)
{
    // Cleared first, so that after a refusal DrawOverlay draws nothing rather than the previous
    // shape.
    m_overlay = nullptr;
    if (m_spans.empty())
        return false;

    // The overlay begins where the shape, moved by the phase, meets the pixel grid.
    const QRect bounds = SpanBounds(blur).translated(phase);
    // Rounds down to a multiple of 8, also for negative values: -3 becomes -8.
    const QPoint corner(bounds.left() & -kSamplesPerPixel, bounds.top() & -kSamplesPerPixel);
    // Rounded up to 8 pixels, since a grid row must fill whole words: a right edge 100 samples
    // from the corner gives 100 / 8 / 8 + 1 = 2 steps, or 16 pixels.
    const int steps = (bounds.right() - corner.x()) / kSamplesPerPixel / SampleGrid::kWidthStep + 1;
    const QSize size(steps * SampleGrid::kWidthStep, (bounds.bottom() - corner.y()) / kSamplesPerPixel + 1);
    const int64_t pixels = int64_t(size.width()) * size.height();
    const int64_t needed = OverlayWork(size, blur);
    if (pixels > std::min(mostPixels, kMostOverlayPixels) || needed > std::min(work, kMostOverlayWork))
        return false;
    work -= needed;

    // Moving the grid's corner back by the phase moves the shape forward by it. Without pen or
    // blur, a shape starting at 3 with phase 5 has corner 8 and offset 3, so it starts at sample
    // 0.
    CoverageOverlay overlay{size, corner - phase, blur.Reach()};
    SampleGrid grid(size, m_spans, overlay.offset);
    // The body must be counted before Widen, which draws the border into the same grid.
    overlay.body = grid.Coverage();
    if (!m_pen.isNull()) {
        grid.Widen(m_pen);
        overlay.bordered = grid.Coverage();
    }
    if (overlay.blurRim > 0)
        BlurCoverage(overlay.bordered.empty() ? overlay.body : overlay.bordered, size.width(), blur);
    m_overlay = std::make_shared<CoverageOverlay>(std::move(overlay));
    return true;
}

QRect Rasterizer::DrawOverlay(const DrawTarget& target, QPoint position, std::span<const ColorRun> colors,
                              OverlayPart part) const
{
    const QRect placed = m_overlay ? m_overlay->PlacedAt(position) : QRect();
    const QRect area = placed & target.clip & target.buffer.Bounds();
    if (area.isEmpty())
        return {};

    const CoverageOverlay& overlay = *m_overlay;
    const int width = area.width();
    const auto runStart = [&](size_t run) {
        if (run == 0 || run == colors.size())
            return run == 0 ? 0 : width;
        // For a first column of 10 behind a rim of 2, in an overlay at 100 clipped to start at
        // 105, this gives 7. Runs clipped away shrink to zero width.
        return std::clamp(placed.x() + overlay.blurRim + colors[run].firstColumn - area.x(), 0, width);
    };
    // Without a border the ring is the body less itself, so nothing shows.
    const bool bodyOnly = part == OverlayPart::Body || overlay.bordered.empty();
    std::vector<uint8_t> scratch(static_cast<size_t>(width));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const size_t at = size_t(y - placed.y()) * size_t(placed.width()) + size_t(area.x() - placed.x());
        const uint8_t* coverage = bodyOnly ? &overlay.body[at] : &overlay.bordered[at];
        if (part == OverlayPart::BorderRing) {
            SubtractCoverage(coverage, &overlay.body[at], scratch.data(), width);
            coverage = scratch.data();
        }
        if (!target.mask.empty()) {
            MaskCoverage(coverage, &target.mask[size_t(y) * target.buffer.width + area.x()], scratch.data(), width);
            coverage = scratch.data();
        }
        for (size_t run = 0; run < colors.size(); ++run) {
            const int left = runStart(run);
            BlendCoverage(target.buffer.Row(y) + area.x() + left, coverage + left, runStart(run + 1) - left,
                          colors[run].color);
        }
    }
    return area;
}
