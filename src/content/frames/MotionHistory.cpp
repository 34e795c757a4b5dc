/*
 * A grid of time stamps, one per pixel, records when each last moved, and directions and moving
 * regions are read out of it. `UpdateMotionHistory` must run first for a given time;
 * `SegmentMotion` then grows regions from the pixels stamped with exactly that time.
 * `MotionGradient` turns the slope of the stamps into directions with a validity mask, which
 * `GlobalOrientation` condenses into one angle for an area. Throughout, a stamp of 0 means no
 * remembered motion.
 */
#include "content/frames/MotionHistory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kDegrees = 180 / std::numbers::pi;
constexpr int kOrientationBins = 12;
constexpr double kBinDegrees = 360.0 / kOrientationBins;

/// The difference of two directions, -180 to 180 degrees.
double AngleBetween(double to, double from)
{
    // `fmod` keeps the sign and stays within a turn, so one correction is enough: from 10 to 350
    // degrees gives 340, then -20.
    double difference = std::fmod(to - from, 360.0);
    if (difference > 180)
        difference -= 360;
    else if (difference < -180)
        difference += 360;
    return difference;
}

double Wrapped(double degrees)
{
    const double wrapped = std::fmod(degrees, 360.0);
    // `atan2` gives negative angles for half the circle; -90 becomes 270. A tiny negative angle
    // can still round up to 360 itself.
    return wrapped < 0 ? wrapped + 360 : wrapped;
}

} // namespace

// Both grids must have the same size, since they are walked by one index. With time 2 and duration
// 0.5, a still pixel stamped 1.4 is cleared, while one stamped 1.5 stays.
void UpdateMotionHistory(const Grid<uint8_t>& silhouette, Grid<float>& history, float time, float duration)
{
    const float forgotten = time - duration;
    for (size_t i = 0; i < history.cells.size(); ++i) {
        float& stamp = history.cells[i];
        if (silhouette.cells[i] != 0)
            stamp = time;
        else if (stamp < forgotten)
            stamp = 0;
    }
}

// Angles run from 0 along growing columns to 90 along growing rows, and point towards the newer
// stamps. Cells outside the area keep what the output grids held, unless a change of size resets
// them.
void MotionGradient(const Grid<float>& history, float delta1, float delta2, Grid<uint8_t>& valid,
                    Grid<float>& orientation, std::optional<QRect> area)
{
    const int width = history.size.width();
    const int height = history.size.height();
    if (valid.size != history.size)
        valid.Reset(history.size);
    if (orientation.size != history.size)
        orientation.Reset(history.size);
    const QRect cells = area.value_or(QRect(QPoint(0, 0), history.size)) & QRect(QPoint(0, 0), history.size);
    const float least = std::min(delta1, delta2);
    const float most = std::max(delta1, delta2);
    for (int y = cells.top(); y <= cells.bottom(); ++y) {
        // Outside the picture, its edge pixels repeat.
        const float* rows[3] = {&history.At(0, std::max(y - 1, 0)), &history.At(0, y),
                                &history.At(0, std::min(y + 1, height - 1))};
        uint8_t* validRow = &valid.At(0, y);
        float* orientationRow = &orientation.At(0, y);
        for (int x = cells.left(); x <= cells.right(); ++x) {
            // Cleared first, so that a cell skipped below doesn't keep the result of an earlier
            // call.
            validRow[x] = 0;
            orientationRow[x] = 0;
            const int left = std::max(x - 1, 0);
            const int right = std::min(x + 1, width - 1);
            float low = rows[0][left];
            float high = low;
            for (const float* row : rows)
                for (const int column : {left, x, right}) {
                    low = std::min(low, row[column]);
                    high = std::max(high, row[column]);
                }
            const float spread = high - low;
            // The lower limit drops nearly flat neighbourhoods. The upper one drops jumps too
            // large to be one movement, such as a stamp of 2 beside a 0 when the limit is 0.5.
            if (spread < least || spread > most)
                continue;
            // Sobel weights, with the middle row counting double: stamps of 1.0, 1.1 and 1.2
            // across the columns give dx 0.8 and dy 0, thus 0 degrees.
            const float dx = rows[0][right] + 2 * rows[1][right] + rows[2][right] -
                             (rows[0][left] + 2 * rows[1][left] + rows[2][left]);
            const float dy =
                rows[2][left] + 2 * rows[2][x] + rows[2][right] - (rows[0][left] + 2 * rows[0][x] + rows[0][right]);
            // A lone peak in the middle passes the spread test, yet its slopes cancel and leave no
            // direction.
            if (dx == 0 && dy == 0)
                continue;
            validRow[x] = 1;
            orientationRow[x] = float(Wrapped(std::atan2(dy, dx) * kDegrees));
        }
    }
}

// Returns the regions in the order found; the region at index n has label n + 1 in `labels`, and 0
// marks cells in none. The time must be the very value last given to `UpdateMotionHistory`,
// because seeds are found by exact comparison.
std::vector<MotionComponent> SegmentMotion(const Grid<float>& history, float time, float threshold, Grid<float>& labels)
{
    const int width = history.size.width();
    const int height = history.size.height();
    labels.Reset(history.size);
    std::vector<MotionComponent> components;
    // Cells by their index, with their column and row beside it.
    struct Cell {
        uint32_t at;
        int column;
        int line;
    };
    // An explicit stack instead of recursion, so a large region can't exhaust the call stack.
    std::vector<Cell> pending;
    const float* stamps = history.cells.data();
    float* marks = labels.cells.data();
    for (int y = 0; y < height; ++y) {
        const float* row = stamps + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            // Most of a picture did not move just now.
            x = int(std::find(row + x, row + width, time) - row);
            if (x == width)
                break;
            const auto first = uint32_t(y * width + x);
            if (marks[first] != 0)
                continue;
            const float label = float(components.size() + 1);
            MotionComponent component;
            int left = x, right = x, bottom = y, top = y;
            marks[first] = label;
            pending.assign(1, {first, x, y});
            const auto reach = [&](uint32_t next, int column, int line, float stamp) __attribute__((always_inline))
            {
                if (marks[next] != 0)
                    return;
                // The stamp is compared with the adjacent cell's, not the seed's, so a region can
                // follow a fading trail: with a threshold of 0.5, stamps 2.0, 1.6 and 1.2 in a row
                // all join.
                const float neighbour = stamps[next];
                if (neighbour == 0 || std::abs(neighbour - stamp) > threshold)
                    return;
                // Marking on push rather than on pop puts each cell on the stack once, which keeps
                // the pixel count right.
                marks[next] = label;
                pending.push_back({next, column, line});
            };
            while (!pending.empty()) {
                const auto [at, column, line] = pending.back();
                pending.pop_back();
                ++component.pixels;
                left = std::min(left, column);
                right = std::max(right, column);
                bottom = std::min(bottom, line);
                top = std::max(top, line);
                const float stamp = stamps[at];
                if (column + 1 < width)
                    reach(at + 1, column + 1, line, stamp);
                if (column > 0)
                    reach(at - 1, column - 1, line, stamp);
                if (line + 1 < height)
                    reach(at + uint32_t(width), column, line + 1, stamp);
                if (line > 0)
                    reach(at - uint32_t(width), column, line - 1, stamp);
            }
            component.rect = QRect(QPoint(left, bottom), QPoint(right, top));
            components.push_back(component);
        }
    }
    return components;
}

// Expects the orientation and mask that `MotionGradient` made from this history. Returns 0 when
// nothing in the area carries weight, which can't be told from a true direction of 0 degrees.
double GlobalOrientation(const Grid<float>& orientation, const Grid<uint8_t>& valid, const Grid<float>& history,
                         QRect area, float time, float duration)
{
    area &= QRect(QPoint(0, 0), history.size);
    const float oldest = time - duration;
    const auto weight = [&](int x, int y) {
        const float stamp = history.At(x, y);
        // Newer motion counts more: with time 2 and duration 1, a stamp of 1.5 weighs 0.5, and one
        // of 1 weighs nothing.
        return valid.At(x, y) != 0 && stamp > 0 && stamp >= oldest ? double(stamp - oldest) / duration : 0.0;
    };
    // The heaviest bin of directions, and then the weighted mean of the directions about it.
    std::array<double, kOrientationBins> bins{};
    // Bins are 30 degrees wide; the cap on the index puts an angle rounded up to 360 into the last
    // one.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const double w = weight(x, y); w > 0)
                bins[std::min(size_t(orientation.At(x, y) / kBinDegrees), bins.size() - 1)] += w;
    const auto heaviest = std::ranges::max_element(bins);
    if (*heaviest <= 0)
        return 0;
    // The middle of the bin, 15 degrees for the first.
    const double base = (double(heaviest - bins.begin()) + 0.5) * kBinDegrees;
    double shift = 0;
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (const double w = weight(x, y); w > 0) {
                // Averaging offsets from the base avoids the break at 360. Equal weights at 350
                // and 10 tie, the first bin wins with base 15, the offsets -25 and -5 average -15,
                // and the result is 0, where a plain mean would give 180.
                shift += w * AngleBetween(orientation.At(x, y), base);
                total += w;
            }
    return Wrapped(base + shift / total);
}
