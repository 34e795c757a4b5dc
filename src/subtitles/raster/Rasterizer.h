#pragma once

#include "subtitles/subpic/SubPicBuffer.h"

#include <span>
#include <vector>

/// How a point continues an outline. A Bézier curve has three points; a B-spline has three and any continuations.
enum class PathPointType : uint8_t {
    Line = 2,
    Bezier = 4,
    Move = 6,
    SplineContinuation = 250,
    Spline = 252,
    MoveWithoutClosing = 254,
};

struct PathPoint {
    PathPointType type;
    QPoint at; ///< In 64ths of a pixel.
};

/// A colour, 0xAARRGGBB with AA the opacity, that holds from a column of the overlay up to the next run's.
struct ColorRun {
    uint32_t color;
    int firstColumn = 0;
};

enum class OverlayPart { Body, BorderRing, BodyAndBorder };

/// Turns an outline into coverage, sampled 8 x 8 times a pixel, and blends that into subpictures.
class Rasterizer {
public:
    static constexpr int kFullCoverage = 64;

    virtual ~Rasterizer() = default;

    std::vector<PathPoint>& Path() { return m_path; }
    /// Fills the path by non-zero winding, dropping the old body and border. False for an absurdly large one.
    bool ConvertToSpans();
    /// Makes the border with an elliptic pen; radii in eighths of a pixel.
    void WidenSpans(int radiusX, int radiusY);
    /// Phases are eighths, 0 to 7. The blurs soften the border, or the body where there is none. False when there is
    /// nothing to show or it is absurdly large.
    bool RenderOverlay(int phaseX, int phaseY, int edgeBlurPasses, double gaussianRadius);
    /// `position` is in eighths. `mask` is empty, or has a byte of 0 to 64 for each pixel of the target. Returns the
    /// rectangle written.
    QRect DrawOverlay(const SubPicBufferDesc& target, const QRect& clip, std::span<const uint8_t> mask, QPoint position,
                      std::span<const ColorRun> colors, OverlayPart part) const;

    QSize OverlaySize() const { return m_size; }
    /// In eighths, from the origin of the path.
    QPoint OverlayOffset() const { return m_offset; }
    /// 0 to 64 for each pixel of the overlay.
    std::span<const uint8_t> BodyCoverage() const { return m_body; }

private:
    /// Samples of one row, in eighths; `right` is exclusive.
    struct Span {
        int y;
        int left;
        int right;
    };

    std::vector<uint8_t> Cover(QSize pen) const;

    std::vector<PathPoint> m_path;
    std::vector<Span> m_spans;
    QRect m_spanBounds;
    QSize m_pen{0, 0};
    QSize m_size{0, 0};
    QPoint m_offset;
    std::vector<uint8_t> m_body;
    std::vector<uint8_t> m_bordered; ///< Empty without a border.
};
