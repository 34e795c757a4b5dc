#pragma once

#include "subtitles/raster/Coverage.h"
#include "subtitles/subpic/SubPicBuffer.h"

#include <memory>

/// The coverage of a rendered shape.
struct CoverageOverlay {
    QSize size;
    QPoint offset;   ///< Of the top left corner from the origin of the path, in eighths.
    int blurRim = 0; ///< The pixels on each side that only the blur reaches.
    std::vector<uint8_t> body;
    std::vector<uint8_t> bordered; ///< Body and border; empty without a border.

    /// The pixels that it covers when the origin of the path lies at that position, which is in eighths.
    QRect PlacedAt(QPoint position) const;
};

/// A colour, 0xAARRGGBB with AA the opacity, that holds up to the next run. The first run starts at the very edge.
struct ColorRun {
    uint32_t color;
    int firstColumn = 0; ///< From the left edge of the overlay, leaving out the rim of the blur.
};

enum class OverlayPart { Body, BorderRing, BodyAndBorder };

/// Where overlays are drawn.
struct DrawTarget {
    SubPicBufferDesc buffer;
    QRect clip;
    std::span<const uint8_t> mask; ///< Empty, or a coverage byte for each pixel of the buffer.
};

/// Turns an outline into coverage and blends that into subpictures.
class Rasterizer {
public:
    virtual ~Rasterizer() = default;

    /// Fills the path by non-zero winding, dropping the old body and border. False for an absurdly large one.
    bool ConvertToSpans(std::span<const PathPoint> path);
    /// Makes the border with an elliptic pen; radii in eighths of a pixel.
    void WidenSpans(int radiusX, int radiusY);
    /// What the shape will cover with its border and that blur, in eighths.
    QRect SpanBounds(Blur blur) const;
    /// The phase is in eighths, 0 to 7. The blur softens the border, or the body where there is none. `work` is what
    /// may still be spent, in passes over one pixel (its 64 samples, or its coverage at one tap of the blur); what the
    /// overlay takes is subtracted from it. False when there is nothing to show, or the overlay would have more than
    /// `mostPixels` or take more than `work`.
    bool RenderOverlay(QPoint phase, Blur blur, int64_t& work, int64_t mostPixels = kMostOverlayPixels);
    /// What making the overlay of that size takes, in the units of `RenderOverlay`'s work.
    int64_t OverlayWork(QSize size, Blur blur) const;

    /// Larger overlays are not made at all.
    static constexpr int64_t kMostOverlayPixels = 1 << 24;
    /// Nor those that take more than half a second or so.
    static constexpr int64_t kMostOverlayWork = int64_t(1) << 31;
    /// `position` is in eighths. Returns the rectangle written.
    QRect DrawOverlay(const DrawTarget& target, QPoint position, std::span<const ColorRun> colors,
                      OverlayPart part) const;

    /// What the outline takes while it is kept for rendering again.
    size_t SpanBytes() const { return m_spans.size() * sizeof(SampleSpan); }

    /// Null until something is rendered. Equal shapes may share one.
    const std::shared_ptr<const CoverageOverlay>& Overlay() const { return m_overlay; }
    void SetOverlay(std::shared_ptr<const CoverageOverlay> overlay) { m_overlay = std::move(overlay); }

private:
    std::vector<SampleSpan> m_spans;
    QRect m_bodyBounds;
    QSize m_pen{0, 0};
    std::shared_ptr<const CoverageOverlay> m_overlay;
};
