#pragma once

#include "support/Process.h"

#include <QRect>

#include <optional>

/// A private X server, which becomes this process's display while it lives. Make it before the application object.
class XServer {
public:
    /// `screens` screens of that size side by side, the first of them the primary one, `depth` bits a pixel.
    explicit XServer(int width = 1366, int height = 768, int screens = 1, int depth = 24);
    XServer(const XServer&) = delete;
    /// Gives back the display that the process had before, so that what runs later is not sent to a server that is
    /// gone.
    ~XServer();

    /// Writes the whole screen to a picture file.
    void SaveScreenshot(const QString& path) const;

private:
    /// The variables as they were, empty where one was not set.
    std::optional<QByteArray> m_display;
    std::optional<QByteArray> m_platform;
    ChildProcess m_server;
};

/// ffmpeg's input options that grab `area` of this display `rate` times a second, each grab dated by the wall clock.
QStringList ScreenGrabInput(QRect area, int rate);

/// `xdotool search` with these criteria, on this display or on `display`. The search walks the window tree, and a
/// window that goes while it walks ends it with an X error and no answer at all: such a search is made again.
ProcessResult SearchWindows(const QStringList& criteria, const QString& display = {});

/// Moves the pointer to `at` on this display, in screen co-ordinates, and clicks the left button `clicks` times, as a
/// user's double-click does for two; false when xdotool failed.
bool ClickOnScreen(QPoint at, int clicks = 1);
