#include "support/XServer.h"

#include <stdexcept>

XServer::XServer(int width, int height)
    : m_server({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
                QString("%1x%2x24").arg(width).arg(height)})
{
    // The server picks a free display and prints its number once it accepts clients.
    if (!WaitUntil([this] { return m_server.Output().endsWith('\n'); }))
        throw std::runtime_error("Xvfb did not start");
    qputenv("DISPLAY", ':' + m_server.Output().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void XServer::SaveScreenshot(const QString& path) const
{
    OutputOf({"import", "-window", "root", path});
}

QStringList ScreenGrabInput(QRect area, int rate)
{
    return {"-thread_queue_size",
            "1024",
            "-f",
            "x11grab",
            "-framerate",
            QString::number(rate),
            "-video_size",
            QString("%1x%2").arg(area.width()).arg(area.height()),
            "-i",
            QString("%1.0+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(area.x()).arg(area.y())};
}
