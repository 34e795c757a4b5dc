/*
 * Paints the pointer pictures in code and keeps them for the life of the process. The first
 * request for an animated step paints the steps of all styles, and the first request for a tool
 * cursor paints all tools; later calls only look up a reference. AnimationStep holds no state of
 * its own: the caller keeps the counter and passes the resulting step to AnimatedCursorStep.
 */
#include "capture/ScreenCursors.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int kCursorSide = 32;

// Hot spot and step count, indexed by style - 1; kStyleColours runs in the same order. DrawStep
// reaches 10 pixels right of the hot spot and 14 below it, so a hot spot much further right or
// down would have its arrow cut off by the 32-pixel image.
constexpr AnimatedCursorInfo kAnimatedCursors[kAnimatedCursorCount] = {
    {{16, 16}, 6}, {{2, 1}, 12}, {{1, 1}, 9}, {{7, 7}, 7}, {{0, 0}, 11}, {{8, 6}, 8},
    {{2, 0}, 2},   {{19, 0}, 2}, {{6, 5}, 2}, {{0, 0}, 2}, {{0, 0}, 2},  {{2, 1}, 2},
};

constexpr QRgb kStyleColours[kAnimatedCursorCount] = {
    0xFFE04040, 0xFF40A0E0, 0xFF40C060, 0xFFE0A020, 0xFFA060E0, 0xFF20C0C0,
    0xFFE06090, 0xFF8080FF, 0xFFC0C040, 0xFFFF8040, 0xFF60E0A0, 0xFFE0E0E0,
};

/// An arrow from the hot spot, with a ring of `steps` dots beside it of which the step's one is lit.
QImage DrawStep(int style, int step)
{
    const AnimatedCursorInfo& info = kAnimatedCursors[style - 1];
    QImage image(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(kStyleColours[style - 1]);
    const QPointF tip = info.hotSpot;
    QPainterPath arrow(tip);
    arrow.lineTo(tip + QPointF(0, 14));
    arrow.lineTo(tip + QPointF(4, 10));
    arrow.lineTo(tip + QPointF(10, 10));
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colour);
    painter.drawPath(arrow);
    // The ring's centre is (23, 23). With a radius of 6 and dots of 1.8, its fill ends at 30.8,
    // inside the image.
    const QPointF centre(kCursorSide - 9, kCursorSide - 9);
    for (int i = 0; i < info.steps; ++i) {
        // Dots are spread evenly from the right-hand side: with 6 steps, dot 1 lies at 60 degrees,
        // which is clockwise on screen since y grows downwards.
        const double angle = 2 * std::numbers::pi * i / info.steps;
        const QPointF dot = centre + 6 * QPointF(std::cos(angle), std::sin(angle));
        painter.setBrush(i == step ? colour : QColor(Qt::gray));
        painter.drawEllipse(dot, 1.8, 1.8);
    }
    return image;
}

/// A pencil whose point is the hot spot, with the tool's mark in the top-right corner.
QImage DrawToolCursor(int tool)
{
    QImage image(kCursorSide, kCursorSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0xF0, 0xC0, 0x40));
    // The first point is the pencil's tip and must agree with kDrawingCursorHotSpot, by which the
    // picture is placed.
    const QPointF points[] = {{0, 31}, {3, 22}, {17, 8}, {23, 14}, {9, 28}};
    painter.drawPolygon(points, 5);
    const QRectF mark(20, 1, 10, 8);
    painter.setBrush(Qt::NoBrush);
    switch (tool) {
    case 0:
        painter.drawRect(mark);
        break;
    case 1:
        painter.setBrush(Qt::black);
        painter.drawRect(mark);
        break;
    case 2:
        painter.drawEllipse(mark);
        break;
    case 3:
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse.
        painter.drawArc(mark, 0, 180 * 16);
        break;
    case 4:
        painter.drawLine(mark.bottomLeft(), mark.topRight());
        break;
    // The line of tool 4 with two short strokes at its upper end, making an arrow.
    default:
        painter.drawLine(mark.bottomLeft(), mark.topRight());
        painter.drawLine(mark.topRight(), mark.topRight() + QPointF(-4, 0));
        painter.drawLine(mark.topRight(), mark.topRight() + QPointF(0, 4));
        break;
    }
    return image;
}

} // namespace

AnimatedCursorInfo AnimatedCursor(int style)
{
    // Styles out of range take the nearest one: 0 gives style 1 and 20 gives style 12.
    return kAnimatedCursors[std::clamp(style, 1, kAnimatedCursorCount) - 1];
}

const QImage& AnimatedCursorStep(int style, int step)
{
    // The static is initialised once, even when threads arrive together, and is not changed
    // afterwards, so the returned references stay valid.
    static const auto steps = [] {
        std::array<std::vector<QImage>, kAnimatedCursorCount> all;
        for (int s = 1; s <= kAnimatedCursorCount; ++s)
            for (int i = 0; i < kAnimatedCursors[s - 1].steps; ++i)
                all[size_t(s - 1)].push_back(DrawStep(s, i));
        return all;
    }();
    const std::vector<QImage>& frames = steps[size_t(std::clamp(style, 1, kAnimatedCursorCount) - 1)];
    return frames[size_t(std::clamp(step, 0, int(frames.size()) - 1))];
}

int AnimationStep(int steps, bool buttonDown, uint64_t& counter)
{
    // Also keeps the modulo below from dividing by zero when there is one step.
    if (steps < 2)
        return 0;
    // The counter stays as it is, so the animation goes on from the same place after the release.
    if (buttonDown)
        return steps - 1;
    // The last step is left out of the cycle: with 6 steps the counter runs through 0 to 4, and 5
    // gives 0 again. With 2 steps this is 0 at each call, so the picture changes only with the
    // button.
    const int step = int(counter % uint64_t(steps - 1));
    ++counter;
    return step;
}

const QImage& DrawingToolCursor(int tool)
{
    static const auto cursors = [] {
        std::array<QImage, kDrawingToolCount> all;
        for (int i = 0; i < kDrawingToolCount; ++i)
            all[size_t(i)] = DrawToolCursor(i);
        return all;
    }();
    return cursors[size_t(std::clamp(tool, 0, kDrawingToolCount - 1))];
}
