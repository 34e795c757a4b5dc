#pragma once

// Where a picture moves, from a history of silhouettes: each pixel remembers when it last differed from an earlier
// picture, so that the history falls off behind whatever moves, in the direction it came from.

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

/// A picture of values, one for each pixel, rows in the order of memory.
template <class T>
struct Grid {
    QSize size;
    std::vector<T> cells;

    void Reset(QSize newSize)
    {
        size = newSize;
        cells.assign(size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())), T{});
    }
    T& At(int x, int y) { return cells[size_t(y) * size_t(size.width()) + size_t(x)]; }
    const T& At(int x, int y) const { return cells[size_t(y) * size_t(size.width()) + size_t(x)]; }
};

/// A region of the history that moved together.
struct MotionComponent {
    QRect rect;     ///< x from the left, y in the order of memory.
    int pixels = 0; ///< How many pixels it holds.
};

/// Stamps `time` where the silhouette is set and clears what is older than `duration` (seconds). A history of 0 has
/// not moved. The grids have one size.
void UpdateMotionHistory(const Grid<uint8_t>& silhouette, Grid<float>& history, float time, float duration);

/// The direction in which the history grows, in degrees from the x axis towards y (0 to 360), and whether it is
/// valid: the history within the 3 x 3 neighbourhood spans between the two deltas, so that neither a still region
/// nor the border of one that has never moved counts. Orientation is 0 where it is not valid. Only the cells in
/// `area` (all by default) are computed; the grids take the history's size.
void MotionGradient(const Grid<float>& history, float delta1, float delta2, Grid<uint8_t>& valid,
                    Grid<float>& orientation, std::optional<QRect> area = std::nullopt);

/// The regions that moved at `time`: each grows from the pixels stamped then over neighbours whose history differs
/// by at most `threshold`. `labels` gets each pixel's region, counted from 1; 0 for none.
std::vector<MotionComponent> SegmentMotion(const Grid<float>& history, float time, float threshold,
                                           Grid<float>& labels);

/// The mean direction of the valid gradients in `area`, weighted by how recent their history is, in degrees 0 to
/// 360; 0 when nothing there moved within `duration`.
double GlobalOrientation(const Grid<float>& orientation, const Grid<uint8_t>& valid, const Grid<float>& history,
                         QRect area, float time, float duration);
