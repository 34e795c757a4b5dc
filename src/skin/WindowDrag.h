#pragma once

class QMouseEvent;
class QWidget;

/// Lets a press on a skinned bar drag the main window, as a press on a caption would. Nothing happens while the window
/// is full screen or maximised. Returns whether the press was taken as the start of a possible drag.
///
/// The move begins only once the pointer has gone the platform's drag distance with the left button held, so that a
/// quick click stays a click. The window then follows the mouse, keeping the point pressed under the pointer, until the
/// button is released.
bool BeginWindowDrag(QWidget& bar, const QMouseEvent& press);
