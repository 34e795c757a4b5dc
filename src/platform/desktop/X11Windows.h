#pragma once

// What the capture frame asks of the X server about windows: shapes, see-through, and the windows under the pointer.
// Through the application's connection, on the UI thread. Each answers "nothing" without an X display.

#include <QMargins>
#include <QRect>
#include <QRegion>

#include <optional>

/// Whether a compositing manager runs on the first screen: only then does a window's opacity show.
bool IsCompositing();
/// Sets the window's input shape: clicks outside `region` (in the window's pixels) reach what lies below.
void SetInputShape(quintptr window, const QRegion& region);

/// A top-level window of another program, as its own client window.
struct PickedWindow {
    quintptr id = 0;
    /// The client area, on the screen.
    QRect client;
    /// What the window manager's frame adds around it.
    QMargins frame;
};
/// The top-level client under the screen point, if any: the window manager's frame there is asked for the client that
/// it holds.
std::optional<PickedWindow> TopLevelClientAt(QPoint point);
