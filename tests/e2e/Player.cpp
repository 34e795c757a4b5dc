#include "e2e/Player.h"

#include "support/Fixtures.h"

#include <QDir>

#include <cmath>
#include <csignal>
#include <stdexcept>

PlayerProcess::PlayerProcess(const QStringList& arguments)
{
    m_windowManager.emplace(QStringList{"openbox"});
    m_program.emplace(QStringList{"Melodra"} + arguments);
}

PlayerProcess::~PlayerProcess()
{
    if (m_program)
        m_program->Signal(SIGKILL);
}

QString PlayerProcess::CurrentWindow() const
{
    const ProcessResult found = RunProcess(
        {"xdotool", "search", "--onlyvisible", "--pid", QString::number(m_program->Id()), "--name", "Melodra"});
    if (const QString window = QString::fromUtf8(found.output).split('\n', Qt::SkipEmptyParts).value(0);
        found.exitCode == 0 && !window.isEmpty())
        m_window = window;
    return m_window;
}

void PlayerProcess::WaitForWindow(std::chrono::milliseconds timeout)
{
    const bool shown = WaitUntil([this] { return !CurrentWindow().isEmpty(); }, timeout);
    if (!shown)
        throw std::runtime_error("The main window did not appear: " + m_program->Errors().toStdString());
}

QRect PlayerProcess::WindowRect() const
{
    QRect rect;
    for (const QString& line :
         QString::fromUtf8(OutputOf({"xdotool", "getwindowgeometry", "--shell", CurrentWindow()})).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            rect.moveLeft(value.toInt());
        else if (line.startsWith("Y="))
            rect.moveTop(value.toInt());
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value.toInt());
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value.toInt());
    }
    return rect;
}

QString PlayerProcess::WindowTitle() const
{
    return QString::fromUtf8(OutputOf({"xdotool", "getwindowname", CurrentWindow()})).trimmed();
}

QString PlayerProcess::WindowState() const
{
    // The window manager's frame may hold the client, so the state is asked of the client's id.
    return QString::fromUtf8(RunProcess({"xprop", "-id", CurrentWindow(), "_NET_WM_STATE"}).output);
}

QImage PlayerProcess::Screenshot() const
{
    const QString path = ScratchPath("screen.png");
    m_display.SaveScreenshot(path);
    return QImage(path);
}

QImage PlayerProcess::WindowPicture() const
{
    return Screenshot().copy(WindowRect());
}

bool PlayerProcess::WaitForPicture(const std::function<bool(const QImage&)>& test,
                                   std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return test(WindowPicture()); }, timeout);
}

QStringList PlayerProcess::Said() const
{
    QStringList said;
    for (const QString& line : QString::fromUtf8(m_program->Errors()).split('\n')) {
        if (line.startsWith("Melodra: "))
            said.push_back(line.mid(9));
    }
    return said;
}

bool PlayerProcess::WaitUntilSaid(const QString& text, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return Said().contains(text); }, timeout);
}

double PlayerProcess::LoudnessOfLast(int milliseconds) const
{
    const std::vector<int16_t> heard = Heard();
    const size_t frames = size_t(NullSink::kRate) * milliseconds / 1000;
    const size_t total = heard.size() / NullSink::kChannels;
    if (total < frames)
        return 0;
    double sum = 0;
    for (size_t i = total - frames; i < total; ++i)
        sum += double(heard[i * NullSink::kChannels]) * heard[i * NullSink::kChannels];
    return std::sqrt(sum / double(frames));
}

void PlayerProcess::Keys(const QStringList& keys) const
{
    // Typed as a user types them, into the active window: programs may ignore keys that are sent to them.
    RunProcess({"xdotool", "windowactivate", "--sync", CurrentWindow()});
    OutputOf(QStringList{"xdotool", "key"} + keys);
}

ProcessResult PlayerProcess::Close(std::chrono::milliseconds timeout)
{
    RunProcess({"xdotool", "windowactivate", "--sync", CurrentWindow()});
    RunProcess({"xdotool", "key", "alt+F4"});
    ProcessResult result = m_program->Finish(timeout);
    m_program.reset();
    return result;
}

bool IsNear(QRgb colour, QRgb expected, int tolerance)
{
    return std::abs(qRed(colour) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(colour) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(colour) - qBlue(expected)) <= tolerance;
}

double ShareNear(const QImage& picture, const QRect& area, QRgb expected, int tolerance)
{
    const QRect inside = area & picture.rect();
    if (inside.isEmpty())
        return 0;
    int64_t near = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            near += IsNear(picture.pixel(x, y), expected, tolerance) ? 1 : 0;
    }
    return double(near) / double(int64_t(inside.width()) * inside.height());
}
