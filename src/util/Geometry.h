#pragma once

// Plane geometry for the perspective effects, in single precision as their shaders are.

struct FloatPoint {
    float x = 0;
    float y = 0;
};

/// The distance, up to 2, from the line through `p1` and `p2`. When those coincide, the line through `p1` runs as from
/// `p3` to `p4`; when those do too, the result is 0.
float DistancePointToLine(FloatPoint point, FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4);

/// In radians, 0 to pi; 0 when either point lies at the origin.
float AngleBetweenVectors(FloatPoint origin, FloatPoint a, FloatPoint b);

struct LineIntersection {
    float x = 0;
    float y = 0;
    /// The angle under which the middles of the two segments are seen from there, or the distance of parallel lines.
    float measure = 0;
    float determinant = 0; ///< 0 for parallel lines.
};

/// Where the line through `p1` and `p2` meets that through `p3` and `p4`. Parallel lines leave `x` and `y` as they are.
void IntersectLines(FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4, LineIntersection& result);
