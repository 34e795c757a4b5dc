#include "e2e/Player.h"

#include "support/Fixtures.h"

#include <QDir>

#include <cmath>
#include <csignal>
#include <stdexcept>

PlayerProcess::PlayerProcess(const QStringList& arguments)
{
    // Without a session bus, the toolkit's accessibility would wait for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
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
    const ProcessResult found = RunProcess({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                            QString::number(m_program->Id()), "--name", "Melodra"});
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

std::optional<double> PlayerProcess::PictureAfterSoundMilliseconds(QPoint at, std::chrono::seconds length) const
{
    constexpr int kSide = 16;
    constexpr int kSampleRate = 48000;
    // The square is grabbed far more often than any picture changes, so that a change is dated to within 5 ms.
    constexpr int kGrabRate = 200;
    // The sound server's default fragment for a recording is long, and the recorder dates each one by an estimate of
    // the server's latency that is tens of milliseconds off; 10 ms fragments keep that estimate close.
    constexpr int kFragmentBytes = kSampleRate / 100 * 2 * NullSink::kChannels;
    const QString recording = ScratchPath("picture and sound.mkv");
    // With the clock's own times the recording cannot be given a length; it is interrupted instead.
    RunProcess(QStringList{"timeout", "-s", "INT", QString::number(length.count()), "ffmpeg", "-v", "error", "-y"} +
               ScreenGrabInput({at, QSize(kSide, kSide)}, kGrabRate) +
               QStringList{"-thread_queue_size",
                           "1024",
                           "-f",
                           "pulse",
                           "-fragment_size",
                           QString::number(kFragmentBytes),
                           "-i",
                           "out.monitor",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-c:v",
                           "rawvideo",
                           "-pix_fmt",
                           "gray",
                           "-c:a",
                           "pcm_s16le",
                           "-ar",
                           QString::number(kSampleRate),
                           "-ac",
                           "1",
                           "-copyts",
                           recording});

    const auto packets = [&](const char* stream) {
        return QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                           "packet=pts_time,size", "-of", "csv=p=0", recording}))
            .split('\n', Qt::SkipEmptyParts);
    };
    const QStringList frameTimes = packets("0");
    // Every grab is kept as it was taken, with its own time, not evened out to a constant rate.
    const QByteArray frames = OutputOf(
        {"ffmpeg", "-v", "error", "-i", recording, "-map", "0:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
    std::optional<double> flash;
    bool wasDark = false;
    for (qsizetype i = 0; i < std::min<qsizetype>(frames.size() / (kSide * kSide), frameTimes.size()); ++i) {
        int64_t sum = 0;
        for (int j = 0; j < kSide * kSide; ++j)
            sum += uint8_t(frames[i * kSide * kSide + j]);
        const int64_t mean = sum / (kSide * kSide);
        wasDark = wasDark || mean < 40;
        if (wasDark && mean > 128) {
            flash = frameTimes[i].section(',', 0, 0).toDouble();
            break;
        }
    }

    // Each fragment of sound is dated by itself: the recorder's estimate of the latency settles after the first few.
    const QByteArray sound = OutputOf({"ffmpeg", "-v", "error", "-i", recording, "-map", "0:1", "-f", "s16le", "-"});
    const auto* samples = reinterpret_cast<const int16_t*>(sound.constData());
    const qsizetype sampleCount = sound.size() / qsizetype(sizeof(int16_t));
    std::optional<double> beep;
    qsizetype first = 0;
    for (const QString& packet : packets("1")) {
        const qsizetype last = std::min(first + packet.section(',', 1, 1).toLongLong() / 2, sampleCount);
        for (qsizetype i = first; i < last && !beep; ++i) {
            if (std::abs(samples[i]) > 3000)
                beep = packet.section(',', 0, 0).toDouble() + double(i - first) / kSampleRate;
        }
        if (beep)
            break;
        first = last;
    }
    if (!flash || !beep)
        return std::nullopt;
    return (*flash - *beep) * 1000;
}

void PlayerProcess::Keys(const QStringList& keys) const
{
    // Typed as a user types them, into the active window: programs may ignore keys that are sent to them.
    RunProcess({"xdotool", "windowactivate", "--sync", CurrentWindow()});
    OutputOf(QStringList{"xdotool", "key"} + keys);
}

void PlayerProcess::Drag(QPoint from, QPoint to) const
{
    const QPoint origin = WindowRect().topLeft();
    const auto move = [&](QPoint at) {
        RunProcess(
            {"xdotool", "mousemove", QString::number(origin.x() + at.x()), QString::number(origin.y() + at.y())});
    };
    move(from);
    RunProcess({"xdotool", "mousedown", "1"});
    if (to != from) {
        move((from + to) / 2);
        move(to);
    }
    RunProcess({"xdotool", "mouseup", "1"});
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
