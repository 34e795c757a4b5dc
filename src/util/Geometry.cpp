/*
 * Works out distances, angles and meeting points from dot and cross products. `IntersectLines`
 * builds on the other two public functions: its measure is a distance for parallel lines and an
 * angle otherwise.
 */
#include "util/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

FloatPoint operator-(FloatPoint a, FloatPoint b)
{
    return {a.x - b.x, a.y - b.y};
}

FloatPoint Middle(FloatPoint a, FloatPoint b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
}

float Dot(FloatPoint a, FloatPoint b)
{
    return a.x * b.x + a.y * b.y;
}

float Cross(FloatPoint a, FloatPoint b)
{
    return a.x * b.y - a.y * b.x;
}

float Length(FloatPoint vector)
{
    return std::sqrt(Dot(vector, vector));
}

} // namespace

float DistancePointToLine(FloatPoint point, FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4)
{
    constexpr float kFarthest = 2;
    const FloatPoint direction = Length(p2 - p1) != 0 ? p2 - p1 : p4 - p3;
    const float length = Length(direction);
    // The cross product is the area of a parallelogram, and dividing by its base leaves the
    // height. For the line (0,0)-(2,0) and the point (1,1) that is |-2| / 2 = 1.
    return length != 0 ? std::min(std::abs(Cross(direction, p1 - point)) / length, kFarthest) : 0;
}

float AngleBetweenVectors(FloatPoint origin, FloatPoint a, FloatPoint b)
{
    const float lengths = Length(a - origin) * Length(b - origin);
    // Rounding can push the cosine just past 1, where `acos` would give NaN.
    return lengths != 0 ? std::acos(std::clamp(Dot(a - origin, b - origin) / lengths, -1.0f, 1.0f)) : 0;
}

void IntersectLines(FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4, LineIntersection& result)
{
    const FloatPoint first = p2 - p1;
    const FloatPoint second = p4 - p3;
    result.determinant = Cross(first, second);
    if (result.determinant == 0) {
        result.measure = DistancePointToLine(p3, p1, p2, p3, p4);
        return;
    }
    // Cramer's rule. The diagonals (0,0)-(2,2) and (0,2)-(2,0) have determinant -8 and meet at x =
    // 2 * -4 / -8 = 1.
    result.x = (first.x * Cross(p3, p4) - second.x * Cross(p1, p2)) / result.determinant;
    result.y = (first.y * Cross(p3, p4) - second.y * Cross(p1, p2)) / result.determinant;
    result.measure = AngleBetweenVectors({result.x, result.y}, Middle(p1, p2), Middle(p3, p4));
}
