#pragma once

// The pictures that the screen capture draws for the pointer: twelve animated cursors and the drawing tools' cursors.

#include <QImage>
#include <QPoint>

/// Styles 1 to 12.
inline constexpr int kAnimatedCursorCount = 12;
/// The drawing tools 0 to 5.
inline constexpr int kDrawingToolCount = 6;

struct AnimatedCursorInfo {
    QPoint hotSpot;
    int steps;
};

/// The hot spot and the step count of style 1 to 12.
AnimatedCursorInfo AnimatedCursor(int style);
/// One step of an animated cursor, 32 x 32, premultiplied.
const QImage& AnimatedCursorStep(int style, int step);
/// The step that an animated cursor of `steps` steps shows now: the first for a still one, the last while the button
/// is held, else the counter's turn among the others; the counter then advances.
int AnimationStep(int steps, bool buttonDown, uint64_t& counter);

/// The drawing tool's cursor, 32 x 32, whose hot spot is (0, 31).
const QImage& DrawingToolCursor(int tool);
inline constexpr QPoint kDrawingCursorHotSpot{0, 31};
