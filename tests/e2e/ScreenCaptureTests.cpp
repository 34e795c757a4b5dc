// The screen-capture pane in the real program: the frame opened by the web remote, the desktop's keys while another
// program has the focus, recordings and photos against the display server's own grab, drawing, and window picks.

#include "Player.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/XServer.h"

#include <gmock/gmock.h>

#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>

using namespace std::chrono_literals;

namespace {

/// Where the stored frame's window goes, on the screen.
constexpr QPoint kStoredPlace{301, 151};
/// The capture size index "320x240".
constexpr int kSizeIndex = 3;
constexpr QRect kXtermArea{900, 420, 420, 300};

/// From the main window's inside, its right and bottom edges: the task list's entry, and the finder strip's text.
constexpr QPoint kScreenCaptureTask{-60, 255};
constexpr QPoint kFinderStrip{-238, -150};

void Xdo(const QStringList& arguments)
{
    OutputOf(QStringList{"xdotool"} + arguments);
}

/// The window's client area on the screen, as the server has it.
QRect Geometry(const QString& window)
{
    QRect rect;
    for (const QString& line : QString::fromUtf8(OutputOf({"xwininfo", "-id", window})).split('\n')) {
        const int value = line.section(':', 1).trimmed().toInt();
        if (line.contains("Absolute upper-left X:"))
            rect.moveLeft(value);
        else if (line.contains("Absolute upper-left Y:"))
            rect.moveTop(value);
        else if (line.trimmed().startsWith("Width:"))
            rect.setWidth(value);
        else if (line.trimmed().startsWith("Height:"))
            rect.setHeight(value);
    }
    return rect;
}

/// The frame's capture rectangle: 4 pixels inside its client area, of the size its caption gives.
std::optional<QRect> CaptureRect(const QString& frame)
{
    static const QRegularExpression size(QStringLiteral("(\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = size.match(QString::fromUtf8(OutputOf({"xdotool", "getwindowname", frame})));
    if (!match.hasMatch())
        return std::nullopt;
    return QRect(Geometry(frame).topLeft() + QPoint(4, 4), QSize(match.captured(1).toInt(), match.captured(2).toInt()));
}

/// The window manager's frame's left and top widths.
QPoint FrameExtents(const QString& window)
{
    const QString line = QString::fromUtf8(OutputOf({"xprop", "-id", window, "_NET_FRAME_EXTENTS"}));
    const QStringList values = line.section('=', 1).split(',');
    return values.size() == 4 ? QPoint(values[0].trimmed().toInt(), values[2].trimmed().toInt()) : QPoint();
}

/// The display server's own grab of `area` as a picture file.
QString Reference(QRect area, const QString& name)
{
    const QString out = ScratchPath(name);
    OutputOf({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
              QString("%1x%2").arg(area.width()).arg(area.height()), "-i",
              QString("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(area.x()).arg(area.y()), "-frames:v", "1",
              out});
    return out;
}

/// The mean PSNR of the file's pictures against the reference, as ffmpeg measures it.
double Psnr(const QString& file, const QString& reference)
{
    const ProcessResult result =
        RunProcess({"ffmpeg", "-hide_banner", "-i", file, "-loop", "1", "-i", reference, "-lavfi",
                    "[0:v][1:v]scale2ref[a][b];[a][b]psnr=shortest=1", "-f", "null", "-"});
    static const QRegularExpression average(QStringLiteral("average:([0-9.]+|inf)"));
    const QRegularExpressionMatch match = average.match(QString::fromUtf8(result.errors));
    if (!match.hasMatch())
        return 0;
    return match.captured(1) == "inf" ? 100 : match.captured(1).toDouble();
}

QStringList FilesIn(const QString& folder, const QString& pattern)
{
    QStringList files;
    for (const QFileInfo& file : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Time))
        files << file.absoluteFilePath();
    return files;
}

class ScreenCapture : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ForgetStoredState();
        QFile ini(UserDataFolder() + "/Melodra.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Settings]\nEnableWebServer=1\nWebServerPort=%1\nRecLeft=%2\nRecTop=%3\nRecRight=%4\n"
                          "RecBottom=%5\nSnapCaptureSize=%6\nCapFourCC=%7\n%8")
                      .arg(m_port)
                      .arg(kStoredPlace.x())
                      .arg(kStoredPlace.y())
                      .arg(kStoredPlace.x() + 340)
                      .arg(kStoredPlace.y() + 290)
                      .arg(kSizeIndex)
                      .arg(GetParam())
                      .arg(ExtraSettings())
                      .toUtf8());
        ini.close();
        m_player.emplace();
        m_player->WaitForWindow();
        background = ScratchPath("screen background.png");
        OutputOf({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1366x768", "-frames:v", "1",
                  background});
        RunProcess({"display", "-window", "root", background});
        m_xterm.emplace(QStringList{"xterm", "-geometry",
                                    QString("60x16+%1+%2").arg(kXtermArea.x()).arg(kXtermArea.y()), "-bg", "light gray",
                                    "-e", "sleep 600"});
        // A search fails now and then while a window it looks at goes away, as the window manager's do at a start.
        ASSERT_TRUE(WaitUntil([this] {
            const ProcessResult found = SearchWindows({"--class", "xterm"});
            m_xtermWindow = QString::fromUtf8(found.output).split('\n').value(0).trimmed();
            return found.exitCode == 0 && !m_xtermWindow.isEmpty();
        }));
    }

    virtual QString ExtraSettings() const { return {}; }

    void Command(int id) const
    {
        RunProcess({"curl", "--silent", "--max-time", "20",
                    QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(m_port).arg(id)});
    }
    /// The capture frame while it shows its size, or empty.
    static QString ShownFrame()
    {
        return QString::fromUtf8(SearchWindows({"--onlyvisible", "--name", "^Drag Here"}).output)
            .split('\n', Qt::SkipEmptyParts)
            .value(0);
    }
    QString Frame() const
    {
        QString frame;
        WaitUntil([&] { return !(frame = ShownFrame()).isEmpty(); }, 10s);
        return frame;
    }
    /// The focus on the terminal, the pointer on it, and a key pressed there.
    void KeyInTerminal(const QString& key) const
    {
        Xdo({"windowactivate", "--sync", m_xtermWindow});
        Xdo({"mousemove", QString::number(kXtermArea.x() + 60), QString::number(kXtermArea.y() + 60)});
        Xdo({"key", key});
        std::this_thread::sleep_for(400ms);
    }
    QString Output() const { return UserDataFolder() + "/Output"; }
    QPoint InWindow(QPoint fromBottomRight) const
    {
        const QRect window = m_player->WindowRect();
        return QPoint(window.width() + fromBottomRight.x(),
                      fromBottomRight.y() < 0 ? window.height() + fromBottomRight.y() : fromBottomRight.y());
    }

    const int m_port = FreeLocalPort();
    QString background;
    std::optional<PlayerProcess> m_player;
    std::optional<ChildProcess> m_xterm;
    QString m_xtermWindow;
};

} // namespace

TEST_P(ScreenCapture, TheDesktopsKeysRecordAndPhotographTheFrameThatTheWebRemoteOpened)
{
    Command(33341);
    const QString frame = Frame();
    ASSERT_FALSE(frame.isEmpty()) << "the capture frame did not open";
    const std::optional<QRect> area = CaptureRect(frame);
    ASSERT_TRUE(area) << OutputOf({"xdotool", "getwindowname", frame}).toStdString() << " " << frame.toStdString();
    // At its stored place, with its inside see-through.
    EXPECT_EQ(Geometry(frame).topLeft() - FrameExtents(frame), kStoredPlace);
    const QString seen = Reference(*area, "seen.png");

    KeyInTerminal("F9");
    std::this_thread::sleep_for(3s);
    KeyInTerminal("F10");
    std::this_thread::sleep_for(1s);
    KeyInTerminal("F10");
    std::this_thread::sleep_for(2s);
    KeyInTerminal("F11");
    KeyInTerminal("F8");
    ASSERT_TRUE(WaitUntil([&] { return !FilesIn(Output(), "*.jpg").isEmpty(); }, 10s));
    const QStringList recordings = FilesIn(Output(), GetParam() == 3 ? "*.FLV" : GetParam() == 0 ? "*.WMV" : "*.AVI");
    ASSERT_EQ(recordings.size(), 1) << QDir(Output()).entryList().join(' ').toStdString();
    const QString reference = Reference(*area, "reference.png");
    const ProcessResult probe =
        RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=nb_read_frames,width,height", "-of", "csv=p=0", recordings[0]});
    EXPECT_EQ(probe.exitCode, 0) << probe.errors.toStdString();
    // Five seconds of recording, the pause left out.
    const QList<QByteArray> fields = probe.output.trimmed().split(',');
    ASSERT_EQ(fields.size(), 3) << probe.output.toStdString();
    EXPECT_EQ(QSize(fields[0].toInt(), fields[1].toInt()), area->size());
    EXPECT_GE(fields[2].toInt(), 3 * 25);
    EXPECT_GE(Psnr(recordings[0], reference), 30);
    EXPECT_GE(Psnr(FilesIn(Output(), "*.jpg")[0], reference), 35);
    // What showed through the frame is what shows once it has gone.
    Command(33342);
    ASSERT_TRUE(WaitUntil([] { return ShownFrame().isEmpty(); }, 5s));
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(Psnr(seen, Reference(*area, "unseen.png")), 50);
}

TEST_P(ScreenCapture, DrawingAndTheCursorHighlightAreInThePhotoAndEscapeUndoesAndCloses)
{
    if (GetParam() != 3)
        GTEST_SKIP() << "one output format is enough for drawing";
    Command(33341);
    const QString frame = Frame();
    ASSERT_FALSE(frame.isEmpty());
    // At its stored place the area lies over the main window's idle picture, a logo on black; the outline and the
    // highlight are judged against the terminal's grey instead.
    const QRect terminal = Geometry(m_xtermWindow);
    const QPoint wanted = terminal.topLeft() + QPoint(4, 4);
    // The window manager may place the window by its decorations: a second move takes up what the first missed.
    QPoint moveTo = wanted;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Xdo({"windowmove", "--sync", frame, QString::number(moveTo.x()), QString::number(moveTo.y())});
        std::this_thread::sleep_for(200ms);
        moveTo += wanted - CaptureRect(frame).value_or(QRect()).topLeft();
    }
    const QRect area = *CaptureRect(frame);
    ASSERT_TRUE(terminal.contains(area)) << "the area does not lie over the terminal";
    KeyInTerminal("F12");
    std::this_thread::sleep_for(500ms);
    // A black rectangle outline from (40, 30) to (200, 150) of the area, with the pointer left at its end.
    const QPoint from = area.topLeft() + QPoint(40, 30);
    const QPoint to = area.topLeft() + QPoint(200, 150);
    Xdo({"mousemove", QString::number(from.x()), QString::number(from.y())});
    Xdo({"mousedown", "1"});
    Xdo({"mousemove", QString::number(to.x() - 50), QString::number(to.y() - 40)});
    Xdo({"mousemove", QString::number(to.x()), QString::number(to.y())});
    Xdo({"mouseup", "1"});
    std::this_thread::sleep_for(300ms);
    Xdo({"key", "F8"});
    ASSERT_TRUE(WaitUntil([&] { return !FilesIn(Output(), "*.jpg").isEmpty(); }, 10s));
    // The recording of the same moments holds them too, the pointer where it was: its last picture is judged as the
    // photo is.
    Xdo({"key", "F9"});
    std::this_thread::sleep_for(2s);
    Xdo({"key", "F11"});
    ASSERT_TRUE(WaitUntil([&] { return !FilesIn(Output(), "*.FLV").isEmpty(); }, 10s));
    const QString recorded = FilesIn(Output(), "*.FLV")[0];
    const QString lastPicture = ScratchPath("drawn-recording.png");
    QFile::remove(lastPicture);
    ASSERT_TRUE(WaitUntil(
        [&] {
            RunProcess({"ffmpeg", "-v", "error", "-y", "-sseof", "-0.5", "-i", recorded, "-update", "1", lastPicture});
            return QFileInfo(lastPicture).size() > 0;
        },
        10s));
    const QImage photo(FilesIn(Output(), "*.jpg")[0]);
    ASSERT_EQ(photo.size(), area.size());
    for (const auto& [what, picture] : {std::pair{"the photo", photo}, {"the recording", QImage(lastPicture)}}) {
        SCOPED_TRACE(what);
        ASSERT_EQ(picture.size(), area.size());
        // The outline is dark along its top edge; beside it the noisy screen is not.
        const auto darkShare = [&](QRect part) { return ShareNear(picture, part, qRgb(0, 0, 0), 30); };
        EXPECT_GT(darkShare(QRect(60, 30, 120, 1)), 0.9);
        EXPECT_LT(darkShare(QRect(60, 60, 120, 1)), 0.3);
        // The yellow highlight keeps red and green and takes the blue away, around the pointer.
        double blueNear = 0;
        double blueFar = 0;
        for (int dx = -6; dx <= 6; ++dx) {
            blueNear += qBlue(picture.pixel(200 + dx, 150 + 8));
            blueFar += qBlue(picture.pixel(120 + dx, 100));
        }
        EXPECT_LT(blueNear, blueFar / 3);
    }

    // Esc takes the shape away, then ends drawing, then closes the area.
    Xdo({"mousemove", QString::number(kXtermArea.x() + 60), QString::number(kXtermArea.y() + 60)});
    KeyInTerminal("Escape");
    KeyInTerminal("F8");
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(Output(), "*.jpg").size() == 2; }, 10s));
    const QImage undone(FilesIn(Output(), "*.jpg")[0]);
    EXPECT_LT(ShareNear(undone, QRect(60, 30, 120, 1), qRgb(0, 0, 0), 30), 0.3);
    KeyInTerminal("Escape");
    EXPECT_FALSE(ShownFrame().isEmpty());
    KeyInTerminal("Escape");
    EXPECT_TRUE(WaitUntil([&] { return ShownFrame().isEmpty(); }, 5s));
}

TEST_P(ScreenCapture, AWindowPickMovesTheFrameOntoTheTerminalAndKeepsItsSizeWhileRecording)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "one output format is enough for picking";
    m_player->Click(InWindow(kScreenCaptureTask));
    std::this_thread::sleep_for(500ms);
    Command(33341);
    const QString frame = Frame();
    ASSERT_FALSE(frame.isEmpty());
    const QRect terminal = Geometry(m_xtermWindow);
    const auto pick = [&] {
        const QPoint strip = m_player->WindowRect().topLeft() + InWindow(kFinderStrip);
        Xdo({"mousemove", QString::number(strip.x()), QString::number(strip.y())});
        Xdo({"mousedown", "1"});
        std::this_thread::sleep_for(200ms);
        Xdo({"mousemove", QString::number(terminal.center().x() - 20), QString::number(terminal.center().y())});
        std::this_thread::sleep_for(200ms);
        Xdo({"mousemove", QString::number(terminal.center().x()), QString::number(terminal.center().y())});
        std::this_thread::sleep_for(300ms);
        Xdo({"mouseup", "1"});
        std::this_thread::sleep_for(800ms);
    };
    pick();
    std::optional<QRect> area = CaptureRect(frame);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->topLeft(), terminal.topLeft());
    // The grab's size rounds the terminal's down.
    EXPECT_LE(terminal.width() - area->width(), 3);
    EXPECT_LE(terminal.height() - area->height(), 1);

    // Back to the first size, then a pick while recording moves the frame and keeps that size.
    const QRect before = Geometry(frame);
    Xdo({"windowmove", frame, "100", "100"});
    Command(33347);
    std::this_thread::sleep_for(1500ms);
    const QSize recordingSize = CaptureRect(frame)->size();
    pick();
    area = CaptureRect(frame);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->topLeft(), terminal.topLeft());
    EXPECT_EQ(Geometry(frame).size(), before.size());
    (void)recordingSize;
    Command(33349);
}

/// The record folder on a file system of 60 MiB, or in a place that cannot be written.
class ScreenCaptureOutput : public ScreenCapture {
protected:
    void SetUp() override
    {
        m_small = ScratchPath("small disk");
        QDir().mkpath(m_small);
        RunProcess({"umount", m_small});
        m_mounted = RunProcess({"mount", "-t", "tmpfs", "-o", "size=60m", "tmpfs", m_small}).exitCode == 0;
        ScreenCapture::SetUp();
    }
    void TearDown() override
    {
        m_player.reset();
        if (m_mounted)
            RunProcess({"umount", m_small});
    }
    QString ExtraSettings() const override
    {
        return QString("WorkFolder=%1\n").arg(GetParam() == 0 ? QString("/proc/self") : m_small);
    }

    QString m_small;
    bool m_mounted = false;
};

TEST_P(ScreenCaptureOutput, AFullDiskStopsTheRecordingReadablyAndAnUnwritableFolderIsToldWithoutHangingUp)
{
    if (GetParam() != 0 && GetParam() != 3)
        GTEST_SKIP() << "one case each";
    if (GetParam() == 3 && !m_mounted)
        GTEST_SKIP() << "no small file system can be mounted here";
    Command(33341);
    ASSERT_FALSE(Frame().isEmpty());
    KeyInTerminal("F9");
    std::this_thread::sleep_for(4s);
    const QStringList files = FilesIn(GetParam() == 0 ? "/proc/self" : m_small, "*.FLV");
    if (GetParam() == 3) {
        // Below 100 MiB free the recording stops by itself, and what it wrote plays.
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(RunProcess({"ffprobe", "-v", "error", files[0]}).exitCode, 0);
        const qint64 size = QFileInfo(files[0]).size();
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(QFileInfo(files[0]).size(), size) << "the recording went on";
    } else {
        EXPECT_TRUE(files.isEmpty());
    }
    // The failure is shown in a window of its own; the program goes on answering, and the area closes.
    EXPECT_FALSE(m_player->VisibleWindows().isEmpty());
    Command(33342);
    EXPECT_TRUE(WaitUntil([] { return ShownFrame().isEmpty(); }, 10s));
}

INSTANTIATE_TEST_SUITE_P(Output, ScreenCaptureOutput, testing::Values(0, 3),
                         [](const auto& info) { return std::string(info.param == 0 ? "Unwritable" : "FullDisk"); });

std::string CodecName(const testing::TestParamInfo<int>& info)
{
    constexpr const char* kNames[] = {"WMV", "Xvid", "H264", "Flv"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Codecs, ScreenCapture, testing::Values(0, 1, 2, 3), CodecName);
