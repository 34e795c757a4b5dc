#pragma once

#include "support/Process.h"

/// A private X server, which becomes this process's display. Make it before the application object.
class XServer {
public:
    explicit XServer(int width = 1366, int height = 768);

    /// Writes the whole screen to a picture file.
    void SaveScreenshot(const QString& path) const;

private:
    ChildProcess m_server;
};
