#pragma once

// The screen capture's frames: the capture rectangle copied from the screen with the cursor effects drawn in, written
// into the screen recording, scaled into the screen source's frame while the virtual camera runs, and shown in the
// pane's preview.

#include "capture/ScreenCaptureState.h"
#include "content/frames/Frame.h"

#include <QImage>

/// A grab's size: each side at least 16, the width then rounded down to a multiple of 4 and the height to one of 2.
QSize RoundedGrabSize(QSize size);
/// The screen's rectangle from its top-left corner, of the rounded size, with the cursor effects of the capture state
/// unless `hideCursor`; black where it lies off the screen. Null for an empty rectangle or without a display. Without
/// `opaque`, the fourth byte of the pixels on the screen is the display server's.
QImage GrabScreenRect(QRect rect, bool hideCursor, bool opaque = true);
/// Draws the effects into a frame whose top-left pixel is the screen's `origin`, for the pointer at `pointer` on the
/// screen. `counter` is the caller's animation counter.
void DrawCursorEffects(QImage& frame, QPoint origin, QPoint pointer, const ScreenCaptureSnapshot& state,
                       bool buttonDown, uint64_t& counter);
/// One frame of the open capture area, with the pane's cursor settings: recorded while the screen recording runs (or
/// `recordNow`), scaled into `destination` while the virtual camera's graph runs, and shown in the preview. Nothing
/// while the area is closed.
void CaptureScreenFrame(Frame* destination, bool recordNow);
/// Whether the screen can be grabbed here.
bool CanGrabScreen();
