#pragma once

#include <QPoint>

#include <optional>
#include <span>
#include <vector>

/// Samples for each pixel and direction; also the path units of one sample.
inline constexpr int kSamplesPerPixel = 8;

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

/// Filled samples of one row, in eighths of a pixel; `right` is exclusive.
struct SampleSpan {
    int y;
    int left;
    int right;
};

/// The inside of an outline by non-zero winding, from the top down. Empty for an absurdly large outline.
std::optional<std::vector<SampleSpan>> ScanConvert(std::span<const PathPoint> path);
