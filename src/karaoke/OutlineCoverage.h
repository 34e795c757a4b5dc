#pragma once

// The coverage of a filled outline over a grid of texels, by the area of each texel that lies inside it, as the
// painter's antialiased fill has it, but with curves cut finer. Sprites' planes are filled here: the painter's fill
// of a wide pen's outline grows with the outline's length times the picture's height, and took most of the time of
// making a long text's sprites.

#include <QPainterPath>

#include <cstdint>
#include <span>

/// A plane of `width` by `height` coverage bytes, rows `stride` apart.
struct CoveragePlane {
    std::span<uint8_t> texels;
    int width = 0;
    int height = 0;
    int stride = 0;
};

/// Writes into `plane` the coverage of `outline`, in the plane's texels, under its fill rule: 255 inside, the part of
/// the texel covered, in 256ths, along the edges. Curves are cut into lines no farther than a fiftieth of a texel from
/// them. What lies outside the plane is left out.
void FillCoverage(const QPainterPath& outline, CoveragePlane plane);

/// The same for the outline stroked with a pen of `width` texels, with round caps and joins.
void StrokeCoverage(const QPainterPath& outline, double width, CoveragePlane plane);
