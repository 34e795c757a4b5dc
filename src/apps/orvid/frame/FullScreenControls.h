#pragma once

// When the caption, the menus and the player bar show in full screen: "Show controls in fullscreen for N sec(s)".

#include <optional>

/// What the controls do after an event of full screen.
struct ControlsShowing {
    bool shown = false;
    /// How long until they hide again, in milliseconds; empty when nothing hides them.
    std::optional<int> hideAfterMs;

    bool operator==(const ControlsShowing&) const = default;
};

/// The settings `FullScreenCtrls` and `FullScreenCtrlsTimeOut` (seconds; 0 shows the controls only while the pointer
/// lies on them, -1 never hides them).
class FullScreenControls {
public:
    FullScreenControls(bool enabled, int timeOutSeconds) : m_enabled(enabled), m_timeOut(timeOutSeconds) {}

    /// The window has gone full screen.
    ControlsShowing Entered() const;
    /// The pointer moved, onto the controls' place or elsewhere.
    ControlsShowing PointerMoved(bool onControls) const;
    /// The time that `hideAfterMs` gave has passed; the pointer lies on the controls' place or elsewhere.
    ControlsShowing TimedOut(bool onControls) const;

private:
    ControlsShowing ForAWhile() const;

    bool m_enabled;
    int m_timeOut;
};
