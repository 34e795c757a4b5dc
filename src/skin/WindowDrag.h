#pragma once

class QMouseEvent;
class QWidget;

/// Lets a press on a skinned bar drag the main window, as a press on a caption would. Nothing happens while the window
/// is full screen or maximised. Returns whether a drag began.
///
/// The window manager moves the window where it can; otherwise the bar follows the mouse itself until the button is
/// released.
bool BeginWindowDrag(QWidget& bar, const QMouseEvent& press);
