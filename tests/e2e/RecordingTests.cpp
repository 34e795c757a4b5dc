// Recording the performance from the real program, through the record pane as a user drives it: the film that plays,
// heard through the system mix, and a second tone from a microphone. Outside tools judge the files.
//
// MELODRA_RECORD_SECONDS lengthens the recordings (a minute by default), e.g. to 600. MELODRA_KEEP_RECORDINGS names a
// folder that keeps each recording in the formats, with the program's trace of how it placed pictures and sound and a
// table of its flashes and beeps.

#include "e2e/Player.h"
#include "e2e/RecordingJudge.h"
#include "platform/base/File.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr double kBeepHertz = 1000;
constexpr double kMicrophoneHertz = 440;
/// A band where neither tone lies, for what the encoder adds.
constexpr double kQuietHertz = 3100;
constexpr double kLeastPsnr = 35;

int RecordSeconds()
{
    return std::max(10, qEnvironmentVariableIntValue("MELODRA_RECORD_SECONDS") ?: 61);
}

/// The pictures of each flash.
constexpr int kFlashPictures = 3;

/// Colour bars at the virtual camera's size, turning white for three frames every two seconds with a beep of 120 ms,
/// for so long.
QString FlashAndBeepClip(int seconds)
{
    return FfmpegFixture(QString("flash and beep %1.mp4").arg(seconds),
                         QString("-f lavfi -i smptebars=s=352x288:r=25:d=%1 "
                                 "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*%2*t)*lt(mod(t,2),0.12)':s=48000:d=%1\" "
                                 "-vf \"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,2),0.12)'\" "
                                 "-c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -g 50 -c:a aac -b:a 192k")
                             .arg(seconds)
                             .arg(kBeepHertz));
}

/// The clip's two pictures, as they are between the flashes and in a flash.
std::vector<QString> ClipPictures(const QString& clip)
{
    return {FfmpegFixture("bars.png", "-ss 1 -i " + Quoted(clip) + " -frames:v 1"),
            FfmpegFixture("flash.png", "-ss 0 -i " + Quoted(clip) + " -frames:v 1")};
}

void Xdo(const QStringList& arguments)
{
    OutputOf(QStringList{"xdotool"} + arguments);
}

/// A second null sink whose monitor is the default input, with a steady tone playing into it.
class Microphone {
public:
    Microphone()
    {
        OutputOf(
            {"pactl", "load-module", "module-null-sink", "sink_name=mic", "rate=48000", "channels=2", "norewinds=1"});
        OutputOf({"pactl", "set-default-sink", "out"});
        OutputOf({"pactl", "set-default-source", "mic.monitor"});
        m_tone.emplace(QStringList{"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
                                   QString("sine=f=%1:sample_rate=48000").arg(kMicrophoneHertz), "-af", "volume=0.5",
                                   "-ac", "2", "-f", "pulse", "-buffer_duration", "20", "-device", "mic", "singer"});
    }

private:
    std::optional<ChildProcess> m_tone;
};

/// The record pane's places, from the window's right and bottom edges: the pane and its tool bar sit there.
struct PanePlaces {
    static constexpr QPoint kVideoRecordTask{-72, 230};
    static constexpr QPoint kSettingsCategory{-262, 99};
    /// Under its caption, over the pane's width.
    static constexpr QPoint kCodecList{-190, 163};
    /// With the settings closed.
    static constexpr QPoint kFirstListEntry{-289, 305};
    static constexpr QPoint kRecordFolder{-295, 456};
    /// The tool bar's buttons, from the right and the bottom: the ones with captions on its lower row.
    static constexpr QPoint kPlay{-325, 60};
    static constexpr QPoint kDelete{-295, 60};
    static constexpr QPoint kPhoto{-264, 60};
    static constexpr QPoint kRecord{-309, 26};
    static constexpr QPoint kPause{-243, 26};
    static constexpr QPoint kStop{-184, 26};
};

class Recording : public testing::Test {
protected:
    /// Starts the program on the clip; `soundSource`, when given, is the only sound input the program may open.
    void Start(const QString& clip, const QByteArray& soundSource = {})
    {
        // Each test has a data folder and a trash of its own.
        const QString name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const QString home = ScratchPath("home " + QString(name).replace('/', ' '));
        QDir().mkpath(home);
        qputenv("MELODRA_HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + " data").toUtf8());
        if (!soundSource.isEmpty())
            qputenv("PULSE_SOURCE", soundSource);
        player.emplace(QStringList{clip});
        qunsetenv("PULSE_SOURCE");
        microphone.emplace();
        player->WaitForWindow();
        if (!player->WaitForPicture(
                [](const QImage& picture) { return ShareNear(picture, picture.rect(), qRgb(191, 191, 0), 20) > 0.03; }))
            throw std::runtime_error("The film does not show");
        ClickAt(PanePlaces::kVideoRecordTask);
        ClickAt(PanePlaces::kSettingsCategory);
    }

    /// A place given from the right edge and the top of the window, in the window's own coordinates.
    QPoint Place(QPoint fromRight) const { return {player->WindowRect().width() + fromRight.x(), fromRight.y()}; }
    QPoint ToolButton(QPoint fromRightAndBottom) const
    {
        const QRect window = player->WindowRect();
        return {window.width() + fromRightAndBottom.x(), window.height() - fromRightAndBottom.y()};
    }
    void ClickAt(QPoint fromRight) const { ClickWindow(Place(fromRight)); }
    /// Gives when the click was made.
    std::chrono::steady_clock::time_point ClickWindow(QPoint at) const
    {
        const QPoint screen = player->WindowRect().topLeft() + at;
        Xdo({"mousemove", QString::number(screen.x()), QString::number(screen.y())});
        std::this_thread::sleep_for(100ms);
        Xdo({"click", "1"});
        const auto clicked = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(700ms);
        return clicked;
    }
    std::chrono::steady_clock::time_point Press(QPoint button) const { return ClickWindow(ToolButton(button)); }

    /// Types a folder into the pane's "Record Folder" field.
    void ChooseRecordFolder(const QString& folder) const
    {
        ClickAt(PanePlaces::kRecordFolder);
        Xdo({"key", "ctrl+a"});
        Xdo({"type", "--delay", "20", folder});
        Xdo({"key", "Return"});
        std::this_thread::sleep_for(500ms);
    }

    /// Picks an entry of the pane's "Video Codec" list, counted from the top.
    void ChooseCodec(int index) const
    {
        ClickAt(PanePlaces::kCodecList);
        QStringList keys{"Home"};
        for (int i = 0; i < index; ++i)
            keys << "Down";
        Xdo(QStringList{"key", "--delay", "100"} + keys + QStringList{"Return"});
        std::this_thread::sleep_for(500ms);
    }

    QString OutputFolder() const { return qEnvironmentVariable("MELODRA_HOME") + "/Output"; }
    /// The newest file of the folder with that extension.
    static QString Newest(const QString& folder, const QString& extension)
    {
        const QFileInfoList files = QDir(folder).entryInfoList({"*." + extension}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : files.first().absoluteFilePath();
    }
    QString Recorded(const QString& extension) const { return Newest(OutputFolder(), extension); }
    /// The record pane's message box, by its title.
    bool MessageShown() const
    {
        return SearchWindows(
                   {"--all", "--onlyvisible", "--pid", QString::number(player->Id()), "--name", "^Recording$"})
                   .exitCode == 0;
    }

    /// The record pane's last message, as it also says it on its standard error.
    QString MessageText() const
    {
        const QStringList said = player->Said();
        for (auto line = said.rbegin(); line != said.rend(); ++line)
            if (line->contains("record", Qt::CaseInsensitive))
                return *line;
        return {};
    }

    /// Answers the message box with its default button.
    void DismissMessage() const
    {
        const QString box = QString::fromUtf8(SearchWindows({"--all", "--onlyvisible", "--pid",
                                                             QString::number(player->Id()), "--name", "^Recording$"})
                                                  .output)
                                .section('\n', 0, 0);
        Xdo({"windowactivate", "--sync", box});
        Xdo({"key", "Return"});
        std::this_thread::sleep_for(500ms);
    }

    std::optional<PlayerProcess> player;
    std::optional<Microphone> microphone;
};

struct Format {
    const char* name;
    int index;
    const char* extension;
    const char* video;
    const char* audio;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

class Mounted;

class RecordingEachFormat : public Recording, public testing::WithParamInterface<Format> {
protected:
    void RecordUntilTheDiskIsFull(const Mounted& disk, const std::function<void()>& fill);
    /// Where this run's recording is kept, without the extension; empty when none is kept.
    QString KeptPath() const
    {
        const QString folder = qEnvironmentVariable("MELODRA_KEEP_RECORDINGS");
        if (folder.isEmpty())
            return {};
        QDir().mkpath(folder);
        return QString("%1/%2-%3-%4")
            .arg(folder, GetParam().name, QDateTime::currentDateTime().toString("MMdd-hhmmss"))
            .arg(getpid());
    }
};

/// Each flash beside its nearest beep, in seconds, and how far it moved from where flash and beep stood.
void WriteFlashTable(const QString& path, const std::vector<Flash>& flashes, const std::vector<double>& beeps,
                     double start)
{
    QFile table(path);
    if (!table.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    table.write(
        QString("# start %1 ms; flash first, soonest, beep, lag (ms), moved (ms)\n").arg(start * 1000).toUtf8());
    const std::vector<Flash> lags = FlashAfterBeep(flashes, beeps);
    for (size_t i = 0; i < lags.size(); ++i) {
        const double off = std::max({lags[i].soonest - start, start - lags[i].first, 0.0});
        table.write(QString("%1 %2 %3 %4 %5 %6\n")
                        .arg(i)
                        .arg(flashes[i].first, 0, 'f', 3)
                        .arg(flashes[i].soonest, 0, 'f', 3)
                        .arg(flashes[i].first - lags[i].first, 0, 'f', 4)
                        .arg(lags[i].first * 1000, 0, 'f', 1)
                        .arg(off * 1000, 0, 'f', 1)
                        .toUtf8());
    }
    table.write("# beeps:");
    for (const double beep : beeps)
        table.write(' ' + QByteArray::number(beep, 'f', 4));
    table.write("\n");
}

TEST(RecordingJudge, LeavesOutOnlyTheFlashesWhoseBeepTheRecordingCut)
{
    // As a recording that stopped 37 ms after its last flash began, before its beep could be heard: that flash was
    // paired with the beep two seconds before it. One in the middle without its beep stays, to be judged.
    const std::vector<double> beeps{1.883, 3.883, 7.883, 9.883};
    const std::vector<Flash> all{{0.1, 0.1},     {1.863, 1.863}, {3.863, 3.863},
                                 {5.863, 5.823}, {9.863, 9.863}, {11.863, 11.863}};
    EXPECT_NEAR(FlashAfterBeep(all, beeps).back().first, 1.98, 0.001) << "the last flash, by the beep before it";
    std::vector<double> kept;
    for (const Flash& flash : FlashesWithTheirBeeps(all, beeps))
        kept.push_back(flash.first);
    EXPECT_EQ(kept, (std::vector<double>{1.863, 3.863, 5.863, 9.863}));
    EXPECT_TRUE(FlashesWithTheirBeeps(all, {}).empty());
}

TEST_P(RecordingEachFormat, KeepsPictureToneAndBeepInStepAcrossAPause)
{
    const Format format = GetParam();
    const int seconds = RecordSeconds();
    const QString clip = FlashAndBeepClip(seconds + 40);
    const QString kept = KeptPath();
    if (!kept.isEmpty())
        qputenv("MELODRA_RECORD_TRACE", (kept + ".trace").toUtf8());
    Start(clip);
    qunsetenv("MELODRA_RECORD_TRACE");
    ChooseCodec(format.index);
    player->Screenshot().save(QString("recording-%1-settings.png").arg(format.name));

    const auto recorded = Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(std::chrono::seconds(seconds / 2));
    const auto paused = Press(PanePlaces::kPause);
    std::this_thread::sleep_for(3s);
    const auto resumed = Press(PanePlaces::kPause);
    std::this_thread::sleep_for(std::chrono::seconds(seconds - seconds / 2));
    player->Screenshot().save(QString("recording-%1.png").arg(format.name));
    const auto stopped = Press(PanePlaces::kStop);
    const double running = std::chrono::duration<double>((paused - recorded) + (stopped - resumed)).count();
    std::this_thread::sleep_for(2s);
    player->Screenshot().save(QString("recording-%1-stopped.png").arg(format.name));

    const QString file = Recorded(format.extension);
    ASSERT_FALSE(file.isEmpty()) << "nothing was recorded";
    if (!kept.isEmpty())
        QFile::copy(file, kept + '.' + format.extension);
    const RecordedStreams streams = StreamsOf(file);
    EXPECT_EQ(streams.videoCodec, format.video);
    EXPECT_EQ(streams.audioCodec, format.audio);
    EXPECT_EQ(streams.size, QSize(352, 288));
    // The pause leaves no gap: the file is as long as the recording ran, give or take how long the program takes to
    // answer a click.
    EXPECT_NEAR(streams.seconds, running, 1.5);
    EXPECT_EQ(DecodingErrors(file), "");
    if (QString(format.extension) == "FLV") {
        const ProcessResult checked = RunProcess({"flvmeta", "--check", file});
        EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    }

    // The sound is the clock: the time line of the picture is as long as the sound, and has a picture in each of its
    // frame times but those that the clock rule skipped for pictures that came late. Each picture kept decodes.
    const VideoTimeline timeline = VideoTimelineOf(file, streams.frameSeconds);
    const double sound = SoundSeconds(file);
    EXPECT_EQ(DecodedFrameCount(file), timeline.pictures);
    EXPECT_NEAR(double(timeline.slots) * streams.frameSeconds, sound, streams.frameSeconds + 0.1);
    std::fprintf(stderr, "%s: %lld pictures in %lld frame times, %.2f s of sound\n", format.name,
                 (long long)timeline.pictures, (long long)timeline.slots, sound);
    // The preview keeps the recording's pace: a frame time stays empty only where it missed its tick, or as the sound
    // resumes after the pause.
    EXPECT_LE(timeline.slots - timeline.pictures, timeline.slots / 100 + 4);
    // Picture and sound begin again at one moment: the resume leaves at most one frame time empty, where the pause's
    // length is no whole number of frames. The nearest gap to where the file resumes is its own, if it left one.
    const double resumedAt = std::chrono::duration<double>(paused - recorded).count();
    const auto nearest = std::ranges::min_element(
        timeline.gaps, {}, [&](const std::pair<double, int64_t>& gap) { return std::abs(gap.first - resumedAt); });
    if (nearest != timeline.gaps.end() && std::abs(nearest->first - resumedAt) < 1.5) {
        EXPECT_LE(nearest->second, 1) << "empty frame times at " << nearest->first << " s, resumed at about "
                                      << resumedAt << " s";
    }

    const double quiet = BandLevel(file, kQuietHertz);
    for (const double hertz : {kMicrophoneHertz, kBeepHertz}) {
        const double level = BandLevel(file, hertz);
        EXPECT_GT(level, quiet + 12) << hertz << " Hz is missing, at " << level << " dB beside " << quiet << " dB";
        std::fprintf(stderr, "%s: %.0f Hz at %.1f dB, %.0f Hz at %.1f dB\n", format.name, hertz, level, kQuietHertz,
                     quiet);
    }

    const std::vector<double> psnr = FramePsnr(file, ClipPictures(clip), streams.size);
    ASSERT_FALSE(psnr.empty());
    const auto poor = std::count_if(psnr.begin(), psnr.end(), [](double value) { return value < kLeastPsnr; });
    EXPECT_EQ(poor, 0) << "of " << psnr.size() << " frames; the worst at "
                       << *std::min_element(psnr.begin(), psnr.end()) << " dB";

    // A flash every two seconds of the time that was recorded; the first and the last may be cut. Each is timed by
    // its first bright picture. Where the preview missed some of its pictures, or an encoder dimmed the first, it
    // started somewhere from the soonest its last picture allows to its first, and is judged by that span.
    const std::vector<double> beeps = BeepTimes(file, kBeepHertz);
    const std::vector<Flash> flashes =
        FlashesWithTheirBeeps(Flashes(file, kFlashPictures, streams.frameSeconds), beeps);
    const std::vector<Flash> lags = FlashAfterBeep(flashes, beeps);
    ASSERT_GE(double(lags.size()), running / 2 - 2) << "flashes are missing";
    // Where flash and beep stand at the start is the median of the first flashes, since the preview samples the film
    // on a clock of its own and any one flash may fall up to a frame late. Every flash stays within a frame and an
    // audio block of that.
    std::vector<double> first;
    for (size_t i = 0; i < std::min<size_t>(5, lags.size()); ++i)
        first.push_back(lags[i].first);
    std::nth_element(first.begin(), first.begin() + ptrdiff_t(first.size() / 2), first.end());
    const double start = first[first.size() / 2];
    const double allowed = streams.frameSeconds + streams.audioBlockSeconds;
    std::string seen;
    int partial = 0;
    for (const Flash& lag : lags) {
        seen += std::to_string(int(std::lround(lag.first * 1000)));
        if (lag.first - lag.soonest > 0.001) {
            seen += '/' + std::to_string(int(std::lround(lag.soonest * 1000)));
            ++partial;
        }
        seen += ' ';
    }
    double worst = 0;
    std::string moved;
    for (size_t i = 0; i < lags.size(); ++i) {
        // How far the nearest time that the flash can have started lies from where flash and beep stood.
        const double off = std::max({lags[i].soonest - start, start - lags[i].first, 0.0});
        worst = std::max(worst, off);
        if (off > allowed)
            moved += std::to_string(i) + ' ';
    }
    EXPECT_EQ(moved, "") << "these flashes moved from " << start * 1000 << " ms by more than " << allowed * 1000
                         << " ms; flash after beep, in ms: " << seen;
    if (!moved.empty())
        QFile::copy(file, QString("recording-%1.%2").arg(format.name, format.extension));
    if (!kept.isEmpty())
        WriteFlashTable(kept + ".flashes", flashes, beeps, start);
    std::fprintf(
        stderr,
        "%s: %.0f s, %d frames (%.1f %% of the frame times), worst %.1f dB; flash after beep starts at %.0f ms, moves "
        "by %.0f ms at most beyond it; %zu flashes, %d with pictures missing (first/soonest); in ms: %s\n",
        format.name, streams.seconds, streams.frames, 100 * streams.frames * streams.frameSeconds / streams.seconds,
        *std::min_element(psnr.begin(), psnr.end()), start * 1000, worst * 1000, lags.size(), partial, seen.c_str());
}

constexpr Format kFormats[] = {
    {"WindowsMedia", 0, "WMV", "wmv2", "wmav2"},
    {"XvidAvi", 1, "AVI", "mpeg4", "mp3"},
    {"H264Avi", 2, "AVI", "h264", "mp3"},
    {"Flash", 3, "FLV", "h264", "aac"},
};

INSTANTIATE_TEST_SUITE_P(Formats, RecordingEachFormat, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

/// A file system of its own for one test, mounted with these options; not mounted when this process may not mount.
/// A tmpfs can set room aside for a file; an ext2 image, as exFAT and network file systems, cannot.
class Mounted {
public:
    enum Kind { kTmpfs, kExt2 };
    explicit Mounted(const QString& options, Kind kind = kTmpfs) : m_path(ScratchPath("disk " + options))
    {
        QDir().mkpath(m_path);
        if (kind == kTmpfs) {
            m_mounted = RunProcess({"mount", "-t", "tmpfs", "-o", options, "tmpfs", m_path}).exitCode == 0;
            return;
        }
        // The image lies beside the mount point, and goes with the test.
        m_image = m_path + ".img";
        m_mounted = RunProcess({"truncate", "-s", options, m_image}).exitCode == 0 &&
                    RunProcess({"mkfs.ext2", "-q", "-F", "-m", "0", m_image}).exitCode == 0 &&
                    RunProcess({"mount", "-o", "loop", m_image, m_path}).exitCode == 0;
    }
    ~Mounted()
    {
        if (m_mounted)
            RunProcess({"umount", "-d", m_path});
        if (!m_image.isEmpty())
            QFile::remove(m_image);
    }
    bool IsMounted() const { return m_mounted; }
    QString Path() const { return m_path; }

private:
    QString m_path;
    QString m_image;
    bool m_mounted = false;
};

/// What a stopped or killed Flash recording must still be: a film whose pictures decode up to `seconds`.
void ExpectPlaysTo(const QString& file, double seconds)
{
    ASSERT_FALSE(file.isEmpty()) << "nothing was recorded";
    const std::optional<double> last = LastFrameTime(file);
    ASSERT_TRUE(last) << "no picture decodes";
    EXPECT_GE(*last, seconds) << file.toStdString();
    EXPECT_FALSE(FlashTimes(file).empty()) << "the flashes are missing";
}

constexpr auto kShortRecording = 9s;

/// When the first picture of the recording was taken, by the steady clock, as the program's record trace tells.
std::optional<std::chrono::steady_clock::time_point> FirstRecordedPicture(const QString& trace)
{
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    static const QRegularExpression frame(R"(frame at (\d+))");
    while (!file.atEnd())
        if (const QRegularExpressionMatch match = frame.match(QString::fromUtf8(file.readLine())); match.hasMatch())
            return std::chrono::steady_clock::time_point(std::chrono::microseconds(match.captured(1).toLongLong()));
    return std::nullopt;
}

TEST_F(Recording, AFlashRecordingOfAKilledProgramPlaysToItsLastSecond)
{
    // The recording's first picture can come seconds after the click on a loaded machine: the time counts from it.
    const QString trace = ScratchPath("killed recording.trace");
    QFile::remove(trace);
    qputenv("MELODRA_RECORD_TRACE", trace.toUtf8());
    Start(FlashAndBeepClip(40));
    qunsetenv("MELODRA_RECORD_TRACE");
    Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(kShortRecording);
    ::kill(player->Id(), SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    player.reset();
    const std::optional<std::chrono::steady_clock::time_point> first = FirstRecordedPicture(trace);
    ASSERT_TRUE(first) << "the recording took no picture";
    // Only the last second may be lost.
    const QString file = Recorded("FLV");
    ExpectPlaysTo(file, std::chrono::duration<double>(killed - *first).count() - 1);

    // The room that it had set aside on the disk past its end is given back by the next recording in the folder,
    // once nothing has written to the file for a while.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    // Up to a tag and a step of room, depending on where the kill came.
    RecordProperty("KeptPastTheEnd", std::to_string(int64_t(status.st_blocks) * kStatBlockBytes - status.st_size));
    // What a file system rounds a file's last block up to.
    constexpr int64_t kSlack = 8 << 10;
    std::this_thread::sleep_until(std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) + 12s);
    Start(FlashAndBeepClip(40));
    Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(2s);
    Press(PanePlaces::kStop);
    EXPECT_EQ(player->Close().exitCode, 0);
    player.reset();
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_LE(int64_t(status.st_blocks) * kStatBlockBytes, status.st_size + kSlack);
}

/// A Flash recording that the program finished as it closed plays to its end, without an error.
void ExpectFinishedFlash(const QString& file, double recorded)
{
    ExpectPlaysTo(file, recorded - 2);
    EXPECT_EQ(DecodingErrors(file), "");
    const ProcessResult checked = RunProcess({"flvmeta", "--check", file});
    EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
}

TEST_F(Recording, ClosingTheProgramWhileRecordingFinishesTheFile)
{
    Start(FlashAndBeepClip(40));
    const auto started = Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(kShortRecording);
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(player->Close().exitCode, 0);
    player.reset();
    const QString file = Recorded("FLV");
    ExpectFinishedFlash(file, recorded);
    // Closing takes a moment, during which the recording goes on.
    const double length = StreamsOf(file).seconds;
    EXPECT_GE(length, recorded - 1);
    EXPECT_LE(length, recorded + 4);
}

TEST_F(Recording, ClosingTheProgramWhileTheSoundServerIsStuckEndsWithinSecondsAndTheFilePlays)
{
    Start(FlashAndBeepClip(40));
    const auto started = Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(kShortRecording);
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    {
        const ProcessFreeze freeze(player->SoundServerId());
        // The microphone's close is waited for a second, the sound calls still held up a second and a half more.
        const auto closing = std::chrono::steady_clock::now();
        EXPECT_EQ(player->Close().exitCode, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    }
    player.reset();
    ExpectFinishedFlash(Recorded("FLV"), recorded);
}

/// Waits until the process has ended (and is only waiting to be reaped).
bool WaitForEnd(pid_t process, std::chrono::seconds timeout)
{
    return WaitUntil(
        [process] {
            QFile stat(QString("/proc/%1/stat").arg(process));
            if (!stat.open(QIODevice::ReadOnly))
                return true;
            // The state follows the name, which is in parentheses.
            const QByteArray line = stat.readAll();
            return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
        },
        timeout);
}

TEST_F(Recording, EndingTheProgramBySignalFinishesAnAviRecording)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Start(FlashAndBeepClip(40));
        ChooseCodec(1);
        const auto started = Press(PanePlaces::kRecord);
        std::this_thread::sleep_for(kShortRecording);
        const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ::kill(player->Id(), signal);
        EXPECT_TRUE(WaitForEnd(player->Id(), 20s)) << "the program did not end";
        microphone.reset();
        player.reset();
        const QString file = Recorded("AVI");
        ExpectPlaysTo(file, recorded - 2);
        EXPECT_EQ(DecodingErrors(file), "");
        // The file was completed: its index is written, and ffprobe finds the whole length in it.
        QFile avi(file);
        ASSERT_TRUE(avi.open(QIODevice::ReadOnly));
        EXPECT_TRUE(avi.readAll().contains("idx1")) << "the file has no index";
        const double length = StreamsOf(file).seconds;
        EXPECT_GE(length, recorded - 2);
        EXPECT_LE(length, recorded + 4);
        QFile::remove(file);
    }
}

/// Records onto `disk`, fills it up with `fill` after a few seconds, and judges the message and the file.
void RecordingEachFormat::RecordUntilTheDiskIsFull(const Mounted& disk, const std::function<void()>& fill)
{
    Start(FlashAndBeepClip(60));
    ChooseCodec(GetParam().index);
    ChooseRecordFolder(disk.Path());
    Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(4s);
    fill();
    EXPECT_TRUE(WaitUntil([this] { return MessageShown(); }, 30s)) << "no message came";
    EXPECT_TRUE(MessageText().contains("What was recorded is kept.")) << MessageText().toStdString();
    player->Screenshot().save(QString("recording-full-disk-%1.png").arg(GetParam().name));
    const QString file = Newest(disk.Path(), GetParam().extension);
    ExpectPlaysTo(file, 3);
    player.reset();
    // The file was finished where the disk filled up: it decodes without an error, and its header gives the length of
    // what decodes.
    EXPECT_EQ(DecodingErrors(file).toStdString(), "");
    const QString length =
        QString::fromUtf8(
            RunProcess({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file}).output)
            .trimmed();
    const RecordedStreams streams = StreamsOf(file);
    bool known = false;
    EXPECT_NEAR(length.toDouble(&known), streams.frames * streams.frameSeconds, 1) << file.toStdString();
    EXPECT_TRUE(known) << "the header's length: " << length.toStdString();
    if (QString(GetParam().extension) == "FLV") {
        const ProcessResult checked = RunProcess({"flvmeta", "--check", file});
        EXPECT_EQ(checked.exitCode, 0) << checked.output.toStdString();
    }
}

TEST_P(RecordingEachFormat, AFullDiskStopsTheRecordingWithAMessageAndLeavesAFinishedFile)
{
    // Room enough for the program's own margin at first; then the disk fills up under the recording.
    const Mounted disk("size=160m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "this process may not mount a file system";
    RecordUntilTheDiskIsFull(disk, [&] {
        const qint64 free = QStorageInfo(disk.Path()).bytesAvailable();
        OutputOf({"fallocate", "-l", QString::number(free - (64 << 10)), disk.Path() + "/filler"});
    });
}

TEST_P(RecordingEachFormat, AFullDiskThatCannotSetRoomAsideStillLeavesAFinishedFile)
{
    const Mounted disk("160M", Mounted::kExt2);
    if (!disk.IsMounted())
        GTEST_SKIP() << "this process may not mount a disk image";
    // Filled to the last block, while the recording writes.
    RecordUntilTheDiskIsFull(disk, [&] {
        RunProcess({"dd", "if=/dev/zero", "of=" + disk.Path() + "/filler", "bs=64k", "status=none"});
    });
}

TEST_F(Recording, AnUnwritableFolderGivesAMessageAndNoRecording)
{
    const Mounted disk(geteuid() == 0 ? "ro,size=1m" : "size=1m");
    if (!disk.IsMounted() && geteuid() == 0)
        GTEST_SKIP() << "this process may not mount a file system";
    if (geteuid() != 0)
        QFile::setPermissions(disk.Path(), QFile::ReadOwner | QFile::ExeOwner);
    Start(FlashAndBeepClip(40));
    ChooseRecordFolder(disk.Path());
    Press(PanePlaces::kRecord);
    EXPECT_TRUE(WaitUntil([this] { return MessageShown(); }, 10s)) << "no message came";
    player->Screenshot().save("recording-unwritable.png");
    // The message names the recording's file in that folder, and why it cannot be written.
    const QString text = MessageText();
    EXPECT_TRUE(text.contains("The recording cannot be written to " + disk.Path() + '/')) << text.toStdString();
    EXPECT_TRUE(text.contains("ermission denied") || text.contains("ead-only")) << text.toStdString();
    EXPECT_TRUE(QDir(disk.Path()).isEmpty());
}

TEST_F(Recording, AMissingSoundDeviceGivesAMessageAndThePictureIsRecorded)
{
    // The device is listed, but the sound server has no such source behind it.
    Start(FlashAndBeepClip(40), "unplugged");
    Press(PanePlaces::kRecord);
    EXPECT_TRUE(WaitUntil([this] { return MessageShown(); }, 10s)) << "no message came";
    player->Screenshot().save("recording-missing-device.png");
    std::this_thread::sleep_for(5s);
    DismissMessage();
    Press(PanePlaces::kStop);
    const QString file = Recorded("FLV");
    ExpectPlaysTo(file, 3);
    EXPECT_EQ(DecodingErrors(file), "");
}

TEST_F(Recording, ASoundDeviceLostWhileRecordingStopsItWithAMessageAndWhatWasRecordedPlays)
{
    Start(FlashAndBeepClip(40));
    Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(6s);
    // The sound server goes, and with it the microphone and the system mix.
    player->StopSoundServer();
    EXPECT_TRUE(WaitUntil([this] { return MessageShown(); }, 10s)) << "no message came";
    player->Screenshot().save("recording-device-lost.png");
    const QString file = Recorded("FLV");
    ExpectPlaysTo(file, 4);
    EXPECT_EQ(DecodingErrors(file), "");
    DismissMessage();
    // The pane is idle again: Record starts a new recording, of the picture alone, and says why.
    Press(PanePlaces::kRecord);
    EXPECT_TRUE(WaitUntil([this] { return MessageShown(); }, 10s)) << "no message came";
    DismissMessage();
    std::this_thread::sleep_for(3s);
    Press(PanePlaces::kStop);
    EXPECT_EQ(QDir(OutputFolder()).entryList({"*.FLV"}, QDir::Files).size(), 2);
}

/// The share of a picture's pixels that differ from another's, of the same size, by more than `tolerance`.
double ShareDifferent(const QImage& picture, const QImage& other, int tolerance = 48)
{
    int64_t different = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            different += IsNear(picture.pixel(x, y), other.pixel(x, y), tolerance) ? 0 : 1;
    }
    return double(different) / double(int64_t(picture.width()) * picture.height());
}

/// Where the middle of the black box across the top of a picture is, as a share of the picture's width; empty without
/// one.
std::optional<double> BoxAt(const QImage& picture)
{
    double sum = 0;
    int columns = 0;
    const int rows = picture.height() / 4;
    for (int x = 0; x < picture.width(); ++x) {
        int dark = 0;
        for (int y = 0; y < rows; ++y)
            dark += IsNear(picture.pixel(x, y), qRgb(0, 0, 0), 60) ? 1 : 0;
        if (dark * 5 >= rows * 4) {
            sum += x + 0.5;
            ++columns;
        }
    }
    if (columns == 0)
        return std::nullopt;
    return sum / columns / picture.width();
}

TEST_F(Recording, ThePhotoIsThePictureOnScreenAndTheListShowsPlaysAndDeletes)
{
    // A film that changes slowly: the photo, the screen and the recording's own thumbnail, each taken at a moment of
    // its own, show nearly the same picture, and a photo of a frame that the screen showed a while ago shows its box
    // further back.
    constexpr int kFilmWidth = 352;
    constexpr double kBoxSpeed = 10; // film pixels a second
    constexpr double kFrameRate = 25;
    Start(FfmpegFixture("moving box 60.mp4",
                        "-f lavfi -i smptebars=s=352x288:r=25:d=60 -f lavfi -i sine=f=440:d=60 "
                        "-f lavfi -i color=c=black:s=8x96:r=25:d=60 "
                        "-filter_complex \"[0:v][2:v]overlay=x='mod(t*10,336)':y=0[v]\" -map \"[v]\" -map 1:a "
                        "-c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p -c:a aac"));
    // The list has the pane's height below the settings once they are closed.
    ClickAt(PanePlaces::kSettingsCategory);
    // The picture is where the preview shows the film: in its picture pane below the banner and above the strip,
    // with bars beside it, since the pane is wider than the camera's picture.
    const QRect picture(37, 90, 640, 524);
    const QImage before = player->WindowPicture().copy(picture);
    Press(PanePlaces::kPhoto);
    QString photo;
    ASSERT_TRUE(WaitUntil([&] { return !(photo = Recorded("jpg")).isEmpty(); }, 10s)) << "no photo was saved";
    const QImage photographed = QImage(photo).convertToFormat(QImage::Format_RGB32);
    const QImage shown = player->WindowPicture().copy(picture).scaled(photographed.size(), Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
    EXPECT_LT(ShareDifferent(photographed, shown), 0.05);
    // The photo's frame lies between the frames shown before the press and after the photo was saved, give or take
    // a few frames and the box's whole-pixel steps.
    const std::optional<double> from = BoxAt(before);
    const std::optional<double> taken = BoxAt(photographed);
    const std::optional<double> to = BoxAt(shown);
    ASSERT_TRUE(from && taken && to) << "the box is not in every picture";
    ASSERT_LE(*from, *to) << "the box started again from the left meanwhile";
    constexpr double kTolerance = (4 * kBoxSpeed / kFrameRate + 1) / kFilmWidth;
    EXPECT_GE(*taken, *from - kTolerance) << "the photo is of a frame older than the one on screen at the press";
    EXPECT_LE(*taken, *to + kTolerance);

    Press(PanePlaces::kRecord);
    std::this_thread::sleep_for(7s);
    Press(PanePlaces::kStop);
    const QString recording = Recorded("FLV");
    ASSERT_FALSE(recording.isEmpty());

    // Both entries show their pictures: the bars' yellow.
    const QRect list(player->WindowRect().width() - 340, 270, 200, 270);
    const bool thumbnails = player->WaitForPicture(
        [&](const QImage& window) { return ShareNear(window, list, qRgb(191, 191, 0), 24) > 0.01; });
    player->Screenshot().save("recording-list.png");
    ASSERT_TRUE(thumbnails) << "the list shows no thumbnails";

    ClickAt(PanePlaces::kFirstListEntry);
    Press(PanePlaces::kPlay);
    const QStringList recorded = QDir(OutputFolder()).entryList(QDir::Files);
    QString name;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QString title = player->WindowTitle();
            for (const QString& file : recorded)
                if (title.startsWith(file))
                    name = file;
            return !name.isEmpty();
        },
        20s))
        << player->WindowTitle().toStdString() << " plays none of " << recorded.join(' ').toStdString();
    ASSERT_FALSE(name.isEmpty());

    Press(PanePlaces::kDelete);
    EXPECT_TRUE(WaitUntil([&] { return !QFileInfo::exists(OutputFolder() + '/' + name); }, 10s));
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + name))
        << name.toStdString() << " is not in the trash";
}

/// The levels of the 50 ms pieces of the last `milliseconds` heard, both channels together, in dBFS, in the order
/// heard.
std::vector<double> LevelsHeard(const PlayerProcess& player, int milliseconds)
{
    const std::vector<int16_t> heard = player.Heard();
    const size_t piece = NullSink::kRate / 20 * NullSink::kChannels;
    const size_t span = size_t(NullSink::kRate) * milliseconds / 1000 * NullSink::kChannels;
    std::vector<double> levels;
    for (size_t at = heard.size() - std::min(span, heard.size()); at + piece <= heard.size(); at += piece) {
        double sum = 0;
        for (size_t i = at; i < at + piece; ++i)
            sum += double(heard[i]) * heard[i];
        levels.push_back(10 * std::log10(std::max(sum / double(piece), 1e-3) / (32768.0 * 32768.0)));
    }
    return levels;
}

/// The loudest of the pieces between the beeps: a piece louder than -25 dBFS is a beep, and its neighbours within
/// 100 ms are its edges. None between them gives -inf.
double LoudestBetweenBeeps(const std::vector<double>& levels)
{
    constexpr double kBeep = -25;
    constexpr ptrdiff_t kEdge = 2;
    double loudest = -std::numeric_limits<double>::infinity();
    const ptrdiff_t count = ptrdiff_t(levels.size());
    for (ptrdiff_t i = 0; i < count; ++i) {
        bool nearBeep = false;
        for (ptrdiff_t j = std::max<ptrdiff_t>(0, i - kEdge); j <= std::min(count - 1, i + kEdge); ++j)
            nearBeep = nearBeep || levels[size_t(j)] > kBeep;
        if (!nearBeep)
            loudest = std::max(loudest, levels[size_t(i)]);
    }
    return loudest;
}

/// What ffmpeg finds of a file's loudest sound and its length.
QString LoudestInFile(const QString& path)
{
    const ProcessResult result =
        RunProcess({"ffmpeg", "-nostdin", "-i", path, "-map", "0:a", "-af", "volumedetect", "-f", "null", "-"});
    const QString errors = QString::fromUtf8(result.errors);
    const qsizetype at = errors.indexOf("max_volume:");
    const qsizetype time = errors.lastIndexOf("time=");
    return (at < 0 ? QString("max volume unknown") : errors.mid(at, 24).trimmed()) + ", " +
           (time < 0 ? QString() : errors.mid(time, 16));
}

TEST_F(Recording, EachRecordingPlaysCleanFromTheListRightAfterItWasMade)
{
    // No microphone of its own: the recording takes the system mix twice, the film's beeps and silence between them.
    const QString home = ScratchPath("home record then play");
    QDir().mkpath(home);
    qputenv("MELODRA_HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + " data").toUtf8());
    const QString film = FlashAndBeepClip(60);
    player.emplace(QStringList{film});
    player->WaitForWindow();
    ASSERT_TRUE(player->WaitForPicture([](const QImage& picture) {
        return ShareNear(picture, picture.rect(), qRgb(191, 191, 0), 20) > 0.03;
    })) << "the film does not show";
    ClickAt(PanePlaces::kVideoRecordTask);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            // Each round records the film, not the last recording as it plays on, which is over before a busy
            // machine's next recording has begun.
            EXPECT_EQ(ChildProcess({"Melodra", film}).Finish().exitCode, 0);
            ASSERT_TRUE(WaitUntil([&] { return player->WindowTitle().startsWith(QFileInfo(film).fileName()); }, 20s))
                << player->WindowTitle().toStdString() << " is not the film";
        }
        const QString before = Recorded("FLV");
        Press(PanePlaces::kRecord);
        // The file is made once the sound has come, which a loaded machine can hold up for seconds: the recording's
        // two and a half seconds count from then, so that each holds two beeps.
        ASSERT_TRUE(WaitUntil([&] { return Recorded("FLV") != before; }, 20s)) << "no recording was made";
        std::this_thread::sleep_for(2500ms);
        Press(PanePlaces::kStop);
        // The newest recording is the list's last.
        ClickAt(PanePlaces::kFirstListEntry);
        Xdo({"key", "End"});
        Press(PanePlaces::kPlay);
        const QString recording = QFileInfo(Recorded("FLV")).fileName();
        ASSERT_TRUE(WaitUntil([&] { return player->WindowTitle().startsWith(recording); }, 10s))
            << player->WindowTitle().toStdString() << " is not " << recording.toStdString();
        // Under load the sound comes a second or two after the title.
        std::vector<double> levels;
        const bool heard = WaitUntil(
            [&] {
                levels = LevelsHeard(*player, 2000);
                return !levels.empty() && std::ranges::max(levels) > -20;
            },
            8s);
        ASSERT_TRUE(heard) << "no beep heard: " << (levels.empty() ? 0 : std::ranges::max(levels))
                           << " dB; the recording's " << LoudestInFile(Recorded("FLV")).toStdString();
        // The second around the beep, as the recording plays on: every piece of it between the beeps is quiet,
        // not only most of them.
        std::this_thread::sleep_for(1s);
        levels = LevelsHeard(*player, 2000);
        const double between = LoudestBetweenBeeps(levels);
        std::printf("round %d: %.1f dB at most between the beeps\n", round, between);
        EXPECT_LT(between, -60) << "noise between the beeps";
    }
}

} // namespace
