#pragma once

// Check boxes in the skin's dark look: those of list and tree rows, and those beside their captions; and radio buttons.

class QColor;
class QPainter;
class QStyleOption;

/// The contrast ratio of two colours, 1 to 21, by their relative luminance.
double ColourContrast(const QColor& a, const QColor& b);

/// Draws a check box into `option.rect` in its state (checked, unchecked or partly, hovered, disabled, on a chosen row
/// or not): a box whose edge stands at least 3 times as bright as the field or row behind it, 4.5 while enabled, and a
/// mark that reads on its fill.
void DrawCheckBox(const QStyleOption& option, QPainter& painter);

/// Draws a radio button into `option.rect` in its state (on or off, hovered, disabled) on the window's ground: a ring
/// that stands as a check box's edge does, and on a filled disc a dot that reads.
void DrawRadioButton(const QStyleOption& option, QPainter& painter);
