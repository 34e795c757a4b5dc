#pragma once

#include "support/Process.h"

#include <QRect>

/// A private X server, which becomes this process's display. Make it before the application object.
class XServer {
public:
    explicit XServer(int width = 1366, int height = 768);

    /// Writes the whole screen to a picture file.
    void SaveScreenshot(const QString& path) const;

private:
    ChildProcess m_server;
};

/// ffmpeg's input options that grab `area` of this display `rate` times a second, each grab dated by the wall clock.
QStringList ScreenGrabInput(QRect area, int rate);
