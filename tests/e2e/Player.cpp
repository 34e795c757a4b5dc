#include "e2e/Player.h"
#include "support/XServer.h"

#include "platform/base/Paths.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

/// The root window's property by which a window manager says that it runs.
constexpr char kWindowManagerCheck[] = "_NET_SUPPORTING_WM_CHECK";

} // namespace

PlayerProcess::PlayerProcess(const QStringList& arguments, int depth) : m_display(1366, 768, 1, depth)
{
    // Without a session bus, the toolkit's accessibility would wait for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    m_windowManager.emplace(QStringList{"openbox"});
    // The window manager takes its key bindings, alt+F4 among them, anew when it hears that the keyboard has changed,
    // and it hears that at the first key typed after it started. A key typed while it takes them reaches the program,
    // which never closes on it, instead of the window manager. So the first key is typed here, where nothing listens
    // for it, once the manager has taken the screen; it handles the change before it shows the program's window.
    if (!WaitUntil([] { return RunProcess({"xprop", "-root", kWindowManagerCheck}).output.contains("window id"); }))
        throw std::runtime_error("The window manager did not start");
    OutputOf({"xdotool", "key", "shift"});
    m_program.emplace(QStringList{"Melodra"} + arguments);
}

PlayerProcess::~PlayerProcess()
{
    if (m_program)
        m_program->Signal(SIGKILL);
}

QString PlayerProcess::CurrentWindow() const
{
    const ProcessResult found =
        SearchWindows({"--all", "--onlyvisible", "--pid", QString::number(m_program->Id()), "--name", "Melodra"});
    if (const QString window = QString::fromUtf8(found.output).split('\n', Qt::SkipEmptyParts).value(0);
        found.exitCode == 0 && !window.isEmpty())
        m_window = window;
    return m_window;
}

QStringList PlayerProcess::VisibleWindows(const QString& title) const
{
    QStringList criteria{"--all", "--onlyvisible", "--pid", QString::number(m_program->Id())};
    if (!title.isEmpty())
        criteria << "--name" << title;
    return QString(SearchWindows(criteria).output).split('\n', Qt::SkipEmptyParts);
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

PlayerProcess::PictureAndSound PlayerProcess::RecordPictureAndSound(QRect area, std::chrono::seconds length) const
{
    return RecordScreenAndSink(area, length);
}

PlayerProcess::PictureAndSound RecordScreenAndSink(QRect area, std::chrono::seconds length)
{
    // A small area is grabbed far more often than any picture changes, so that a change is dated to within a
    // millisecond or two, no more than the sound's own dating; a larger one as often as the server can keep up with on
    // a busy machine.
    constexpr int kSmallArea = 32 * 32;
    const int grabRate = area.width() * area.height() <= kSmallArea ? 1000 : 50;
    // The sound server's default fragment for a recording is long, and the recorder dates each one by an estimate of
    // the server's latency that is tens of milliseconds off; 10 ms fragments keep that estimate close.
    constexpr int kFragmentBytes = PlayerProcess::PictureAndSound::kSampleRate / 100 * int(sizeof(int16_t));
    const QString recording = ScratchPath("picture and sound.mkv");
    QFile::remove(recording);
    // With the clock's own times the recording cannot be given a length; it is interrupted instead.
    ChildProcess recorder(QStringList{"ffmpeg", "-v", "error", "-y"} + ScreenGrabInput(area, grabRate) +
                          QStringList{"-thread_queue_size",
                                      "1024",
                                      "-f",
                                      "pulse",
                                      "-sample_rate",
                                      QString::number(PlayerProcess::PictureAndSound::kSampleRate),
                                      "-channels",
                                      "1",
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
                                      "copy",
                                      "-copyts",
                                      recording});
    // The length counts from the recording's first bytes: a busy machine took the recorder up to 8 s to start, and a
    // recording of 10 s then held less than 2.
    constexpr auto kLongestStart = std::chrono::seconds(30);
    WaitUntil([&] { return QFileInfo(recording).size() > 0; }, kLongestStart);
    std::this_thread::sleep_for(length);
    recorder.Signal(SIGINT);
    recorder.Finish();

    PlayerProcess::PictureAndSound recorded;
    recorded.size = area.size();
    for (const QString& time :
         QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-select_streams", "0", "-show_entries",
                                     "frame=pts_time", "-of", "csv=p=0", recording}))
             .split('\n', Qt::SkipEmptyParts))
        recorded.frameTimes.push_back(time.toDouble());
    // The sound keeps the times at which the sink handed over each packet, so a beep is timed by its own packet and
    // not by the first one, which a busy machine can hand over late or early.
    size_t packetStart = 0;
    for (const QString& packet :
         QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-select_streams", "1", "-show_entries",
                                     "packet=pts_time,size", "-of", "csv=p=0", recording}))
             .split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = packet.split(',');
        if (fields.size() < 2)
            continue;
        recorded.soundPackets.push_back({packetStart, fields[0].toDouble()});
        packetStart += size_t(fields[1].toLongLong()) / sizeof(int16_t);
    }
    // Every grab is kept as it was taken, with its own time, not evened out to a constant rate.
    recorded.frames = OutputOf(
        {"ffmpeg", "-v", "error", "-i", recording, "-map", "0:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
    const QByteArray sound = OutputOf({"ffmpeg", "-v", "error", "-i", recording, "-map", "0:1", "-f", "s16le", "-"});
    recorded.sound.resize(size_t(sound.size()) / sizeof(int16_t));
    std::memcpy(recorded.sound.data(), sound.constData(), recorded.sound.size() * sizeof(int16_t));
    return recorded;
}

double PlayerProcess::PictureAndSound::SoundTime(size_t sample) const
{
    const auto after = std::ranges::upper_bound(soundPackets, sample, {}, &SoundPacket::firstSample);
    if (after == soundPackets.begin())
        return double(sample) / kSampleRate;
    const SoundPacket& packet = *std::prev(after);
    return packet.time + double(sample - packet.firstSample) / kSampleRate;
}

std::vector<double> PlayerProcess::PictureAndSound::LoudStarts(double quietSeconds) const
{
    constexpr int kLoud = 3000;
    std::vector<double> starts;
    const auto quietSamples = size_t(quietSeconds * kSampleRate);
    size_t quiet = quietSamples;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) <= kLoud) {
            ++quiet;
            continue;
        }
        if (quiet >= quietSamples)
            starts.push_back(SoundTime(i));
        quiet = 0;
    }
    return starts;
}

std::vector<double>
PlayerProcess::PictureAndSound::LitStarts(const std::function<bool(QByteArrayView frame)>& lit) const
{
    std::vector<double> starts;
    const qsizetype frameBytes = qsizetype(size.width()) * size.height();
    bool wasDark = false;
    for (qsizetype i = 0; i < std::min<qsizetype>(frames.size() / frameBytes, qsizetype(frameTimes.size())); ++i) {
        const bool isLit = lit(QByteArrayView(frames).sliced(i * frameBytes, frameBytes));
        if (isLit && wasDark)
            starts.push_back(frameTimes[size_t(i)]);
        wasDark = !isLit;
    }
    return starts;
}

std::optional<double> PlayerProcess::PictureAfterSoundMilliseconds(QPoint at, std::chrono::seconds length) const
{
    constexpr int kSide = 16;
    const PictureAndSound recorded = RecordPictureAndSound(QRect(at, QSize(kSide, kSide)), length);
    // Dark below a mean of 40, bright above 128.
    std::optional<bool> bright;
    const std::vector<double> flashes = recorded.LitStarts([&bright](QByteArrayView frame) {
        int64_t sum = 0;
        for (const char byte : frame)
            sum += uint8_t(byte);
        const int64_t mean = sum / frame.size();
        if (mean < 40)
            bright = false;
        else if (mean > 128)
            bright = true;
        return bright.value_or(true);
    });
    // The first beep with a flash near it: the recording may start late enough, on a loaded machine, to cut the
    // first pair or miss it.
    constexpr double kFarthestPairing = 0.5;
    for (const double beep : recorded.LoudStarts(0.1)) {
        const auto nearest = std::ranges::min_element(
            flashes, [beep](double a, double b) { return std::abs(a - beep) < std::abs(b - beep); });
        if (nearest != flashes.end() && std::abs(*nearest - beep) <= kFarthestPairing)
            return (*nearest - beep) * 1000;
    }
    return std::nullopt;
}

void PlayerProcess::Keys(const QStringList& keys) const
{
    // Typed as a user types them, into the active window: programs may ignore keys that are sent to them.
    RunProcess({"xdotool", "windowactivate", "--sync", CurrentWindow()});
    OutputOf(QStringList{"xdotool", "key"} + keys);
}

QString PlayerProcess::ChooseFromMenu(const QString& menuKey, const QString& itemKey, const QString& window) const
{
    QString found;
    for (int attempt = 0; attempt < 3 && found.isEmpty(); ++attempt) {
        if (attempt > 0)
            OutputOf({"xdotool", "key", "Escape", "Escape"});
        Keys({menuKey});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        OutputOf({"xdotool", "key", itemKey});
        WaitUntil([&] { return !(found = VisibleWindow(window)).isEmpty(); }, std::chrono::seconds(10));
    }
    return found;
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

QByteArray HeadlessChromium(const QString& profile, const QStringList& more, const QString& address)
{
    QStringList command = {"chromium",
                           "--headless",
                           "--disable-gpu",
                           "--disable-quic",
                           "--no-first-run",
                           "--disable-sync",
                           "--disable-background-networking",
                           "--disable-component-update",
                           "--user-data-dir=" + ScratchPath(profile),
                           "--virtual-time-budget=4000"};
    // Chromium will not start as root with its sandbox; a user's run keeps it.
    if (geteuid() == 0)
        command << "--no-sandbox";
    return RunProcess(command + more + QStringList{address}).output;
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

std::function<bool(const QImage&)> ShowsColour(QRgb colour, int tolerance)
{
    return
        [colour, tolerance](const QImage& window) { return ShareNear(window, window.rect(), colour, tolerance) > 0.2; };
}

void ChooseLanguage(const PlayerProcess& player, int choice)
{
    player.Keys({"alt+v"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QStringList keys{"xdotool", "key", "--delay", "100", "l"};
    for (int i = 0; i < choice; ++i)
        keys << "Down";
    OutputOf(keys << "Return");
}

void ForgetStoredState()
{
    if (!QDir(UserDataFolder()).removeRecursively())
        throw std::runtime_error("Cannot empty the data folder");
    // Made again, as the program finds it.
    UserDataFolder();
}

void StartWithSettings(const QString& lines)
{
    ForgetStoredState();
    QFile ini(UserDataFolder() + "/Melodra.ini");
    if (!ini.open(QIODevice::WriteOnly) || ini.write(("[Settings]\n" + lines).toUtf8()) < 0)
        throw std::runtime_error("Cannot write the settings");
}

void SendWebCommand(int port, int command)
{
    RunProcess({"curl", "--silent", "--max-time", "20",
                QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(port).arg(command)});
}

bool DropOntoPlayer(const PlayerProcess& player, const QString& file)
{
    using namespace std::chrono_literals;
    ChildProcess source({"drag-files", file});
    QString window;
    const auto find = [&] {
        const QStringList found = QString(SearchWindows({"--all", "--onlyvisible", "--pid",
                                                         QString::number(source.Id()), "--name", "^drag-files$"})
                                              .output)
                                      .split('\n', Qt::SkipEmptyParts);
        window = found.value(0);
        return !window.isEmpty();
    };
    if (!WaitUntil(find, 20s))
        return false;
    RunProcess({"xdotool", "windowactivate", "--sync", window});
    RunProcess({"xdotool", "mousemove", "--window", window, "40", "40"});
    RunProcess({"xdotool", "mousedown", "1"});
    // The drag needs moves to begin and to find the window under it.
    const QPoint centre = player.WindowRect().center();
    for (int step = 1; step <= 8; ++step) {
        std::this_thread::sleep_for(100ms);
        RunProcess(
            {"xdotool", "mousemove", QString::number(centre.x() * step / 8), QString::number(centre.y() * step / 8)});
    }
    std::this_thread::sleep_for(300ms);
    RunProcess({"xdotool", "mouseup", "1"});
    return source.Finish(20s).exitCode == 0;
}
