#include "support/XServer.h"

#include <stdexcept>

namespace {

std::optional<QByteArray> Variable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void Restore(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

namespace {

QStringList ServerArguments(int width, int height, int screens, int depth)
{
    // Without auto-repeat ("-r"): on a busy machine a key's release can come late enough for the server to repeat it
    // into the window that opens next, where a second Return answered a question before the test had seen it.
    QStringList arguments = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-r"};
    for (int screen = 0; screen < screens; ++screen)
        arguments << "-screen" << QString::number(screen) << QString("%1x%2x%3").arg(width).arg(height).arg(depth);
    return arguments;
}

} // namespace

XServer::XServer(int width, int height, int screens, int depth)
    : m_display(Variable("DISPLAY")),
      m_platform(Variable("QT_QPA_PLATFORM")),
      m_server(ServerArguments(width, height, screens, depth))
{
    // The server picks a free display and prints its number once it accepts clients.
    if (!WaitUntil([this] { return m_server.Output().endsWith('\n'); }))
        throw std::runtime_error("Xvfb did not start");
    qputenv("DISPLAY", ':' + m_server.Output().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XServer::~XServer()
{
    Restore("DISPLAY", m_display);
    Restore("QT_QPA_PLATFORM", m_platform);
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

ProcessResult SearchWindows(const QStringList& criteria, const QString& display)
{
    QStringList command{"xdotool", "search"};
    if (!display.isEmpty())
        command = QStringList{"env", "DISPLAY=" + display} + command;
    command += criteria;
    constexpr int kTries = 20;
    ProcessResult result;
    for (int tried = 0; tried < kTries; ++tried) {
        result = RunProcess(command);
        if (!result.errors.contains("X Error"))
            break;
    }
    return result;
}

bool ClickOnScreen(QPoint at, int clicks)
{
    // Clicks closer together than the toolkit's double-click time make one double-click.
    constexpr int kClickGapMs = 80;
    return RunProcess({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                       QString::number(clicks), "--delay", QString::number(kClickGapMs), "1"})
               .exitCode == 0;
}
