#pragma once

// Layout is in eighths of an output pixel, outlines in 64ths. Scripts may ask for any size, so single lengths are
// limited and their sums are 64 bits wide.

#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdint>

using Eighths = int64_t;

inline constexpr int kEighthsPerPixel = 8;
inline constexpr int kPathUnitsPerEighth = 8;
inline constexpr int kPathUnitsPerPixel = kEighthsPerPixel * kPathUnitsPerEighth;

/// Toward zero, within a range in which a few such numbers can still be added.
inline int Truncate(double value)
{
    constexpr double kLimit = 1 << 27;
    return std::isnan(value) ? 0 : int(std::clamp(value, -kLimit, kLimit));
}

inline int RoundHalfUp(double value)
{
    return Truncate(value + 0.5);
}

inline int PathUnitsToEighths(double units)
{
    return (Truncate(units) + kPathUnitsPerEighth / 2) >> 3;
}

/// A rectangle whose right and bottom edges are exclusive.
struct Box {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    bool operator==(const Box&) const = default;
    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    Box MovedTo(int64_t x, int64_t y) const { return {x, y, x + Width(), y + Height()}; }
    Box operator&(const Box& other) const
    {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }

    QRect ToRect() const
    {
        const QPoint corner(Truncate(double(left)), Truncate(double(top)));
        return IsEmpty() ? QRect() : QRect(corner, QPoint(Truncate(double(right - 1)), Truncate(double(bottom - 1))));
    }
};

/// A place as on a numeric keypad: 1 is bottom left, 9 top right.
struct Alignment {
    int key = 2;

    /// How many halves of a box lie left of its anchor, and above it.
    int HalvesLeft() const { return (key % 3 + 2) % 3; }
    int HalvesAbove() const { return key <= 3 ? 2 : key <= 6 ? 1 : 0; }
};

/// The subpicture and the place of the video in it, in eighths.
struct SubtitleFrame {
    Box picture;
    Box video;

    bool operator==(const SubtitleFrame&) const = default;
    QSize Pixels() const { return {int(picture.right / kEighthsPerPixel), int(picture.bottom / kEighthsPerPixel)}; }
    const Box& Area(bool relativeToVideo) const { return relativeToVideo ? video : picture; }
};
