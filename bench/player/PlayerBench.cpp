// The player against mpv on one 720p H.264 clip at default settings, each started as a user starts it, on the same X
// server and sound server: how soon the first picture is on the screen and the first sound at the sound server, the CPU
// time of 20 s of playback, and the peak memory.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/XServer.h"

#include <QFile>

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 1366;
constexpr int kScreenHeight = 768;
/// The screen is watched at this rate, shrunk by this factor.
constexpr int kWatchRate = 50;
constexpr int kWatchScale = 4;
/// The first picture must come within this; the playback that is measured starts then.
constexpr auto kStartAllowance = 6s;
constexpr auto kPlayback = 20s;
/// The clip carries a box of this colour in its middle, which neither program shows of its own.
constexpr std::array<int, 3> kMark{255, 0, 255};
constexpr int kMarkTolerance = 60;
constexpr int kMarkPixels = 40;
/// The first sound is the first sample above -40 dBFS.
constexpr int kHeardLevel = 328;

QString Clip()
{
    return FfmpegFixture(
        "720p.mp4",
        "-f lavfi -i \"testsrc2=s=1280x720:r=25:d=40,drawbox=x=480:y=240:w=320:h=240:c=0xff00ff:t=fill\" "
        "-f lavfi -i \"sine=f=440:d=40:sample_rate=48000\" -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k");
}

double WallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// Records the whole screen, shrunk, with the wall clock's times, until it is destroyed.
class ScreenRecording {
public:
    ScreenRecording()
        : m_path(ScratchPath("screen.nut")),
          m_grabber(QStringList{"ffmpeg", "-v", "error", "-y"} +
                    ScreenGrabInput({0, 0, kScreenWidth, kScreenHeight}, kWatchRate) +
                    QStringList{"-vf",
                                QString("scale=%1:%2:flags=neighbor")
                                    .arg(kScreenWidth / kWatchScale)
                                    .arg(kScreenHeight / kWatchScale),
                                "-c:v", "rawvideo", "-pix_fmt", "rgb24", "-copyts", m_path})
    {
        // It has begun once it writes.
        if (!WaitUntil([&] { return QFile(m_path).size() > 0; }, 10s))
            throw std::runtime_error("The screen cannot be recorded");
    }

    /// Ends the recording and gives the wall time of its first frame that shows the mark.
    std::optional<double> FirstMarked()
    {
        m_grabber.Signal(SIGINT);
        m_grabber.Finish(10s);
        const QStringList times = QString::fromUtf8(OutputOf({"ffprobe", "-v", "error", "-show_entries",
                                                              "frame=pts_time", "-of", "csv=p=0", m_path}))
                                      .split('\n', Qt::SkipEmptyParts);
        const QByteArray frames =
            OutputOf({"ffmpeg", "-v", "error", "-i", m_path, "-fps_mode", "passthrough", "-f", "rawvideo", "-"});
        const qsizetype frameBytes = qsizetype(kScreenWidth / kWatchScale) * (kScreenHeight / kWatchScale) * 3;
        for (qsizetype i = 0; i < std::min<qsizetype>(frames.size() / frameBytes, times.size()); ++i) {
            const auto* pixel = reinterpret_cast<const uint8_t*>(frames.constData()) + i * frameBytes;
            int marked = 0;
            for (qsizetype j = 0; j < frameBytes; j += 3) {
                marked += std::abs(pixel[j] - kMark[0]) <= kMarkTolerance &&
                          std::abs(pixel[j + 1] - kMark[1]) <= kMarkTolerance &&
                          std::abs(pixel[j + 2] - kMark[2]) <= kMarkTolerance;
            }
            if (marked >= kMarkPixels)
                return times[i].toDouble();
        }
        return std::nullopt;
    }

private:
    QString m_path;
    ChildProcess m_grabber;
};

struct Run {
    double firstPicture = 0; ///< Seconds from the start.
    double cpu = 0;          ///< Seconds, over the playback.
    double memory = 0;       ///< Peak, in MiB.
};

Run Play(const QStringList& command)
{
    ScreenRecording screen;
    const double started = WallSeconds();
    ChildProcess player(command);
    std::this_thread::sleep_for(kStartAllowance);
    const double cpuBefore = CpuSecondsOf(player.Id());
    const std::optional<double> first = screen.FirstMarked();
    std::this_thread::sleep_for(kPlayback);
    const double cpu = CpuSecondsOf(player.Id()) - cpuBefore;
    player.Signal(SIGKILL);
    const ProcessResult ended = player.Finish();
    if (!first) {
        throw std::runtime_error(command.first().toStdString() +
                                 " showed no picture within the allowance: " + ended.errors.toStdString());
    }
    return {*first - started, cpu, double(ended.peakMemoryBytes) / (1 << 20)};
}

struct Figures {
    Run ours;
    Run peer;
};

/// The best of three runs each, taken in turn, for every row.
const Figures& Measured()
{
    static const Figures figures = [] {
        constexpr int kRuns = 3;
        const QString clip = Clip();
        XServer display(kScreenWidth, kScreenHeight);
        NullSink sound;
        // Without a session bus, the toolkit's accessibility would wait for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ChildProcess windowManager({"openbox"});
        Figures best{{1e9, 1e9, 1e9}, {1e9, 1e9, 1e9}};
        const auto keep = [](Run& best, const Run& run) {
            best = {std::min(best.firstPicture, run.firstPicture), std::min(best.cpu, run.cpu),
                    std::min(best.memory, run.memory)};
        };
        for (int i = 0; i < kRuns; ++i) {
            keep(best.ours, Play({"Melodra", clip}));
            keep(best.peer, Play({"mpv", "--no-config", "--vo=gpu", "--gpu-sw", "--no-terminal", clip}));
        }
        return best;
    }();
    return figures;
}

struct Start {
    double firstPicture = 1e9; ///< Seconds from the exec of the program.
    double firstSound = 1e9;
};

/// The seconds from the exec of the program until its first picture is on the screen, and until its first sound is
/// at the null sink's monitor, which plays out in real time: a frame heard is as late as its place in what was heard.
Start StartOf(const QStringList& command, const NullSink& sound)
{
    // The last program's sound has to have died away first.
    constexpr size_t kQuietFrames = NullSink::kRate / 10;
    const auto quiet = [&] {
        const std::vector<int16_t> heard = sound.Heard();
        const auto tail = heard.end() - ptrdiff_t(std::min(heard.size(), kQuietFrames * NullSink::kChannels));
        return std::all_of(tail, heard.end(), [](int16_t sample) { return std::abs(int(sample)) <= kHeardLevel; });
    };
    if (!WaitUntil(quiet, 10s))
        throw std::runtime_error("The sound server does not fall silent");
    ScreenRecording screen;
    const size_t heardBefore = sound.Heard().size() / NullSink::kChannels;
    const double started = WallSeconds();
    ChildProcess player(command);
    std::this_thread::sleep_for(kStartAllowance);
    const std::optional<double> first = screen.FirstMarked();
    const std::vector<int16_t> heard = sound.Heard();
    player.Signal(SIGKILL);
    const ProcessResult ended = player.Finish();
    const auto loud = std::find_if(heard.begin() + ptrdiff_t(heardBefore * NullSink::kChannels), heard.end(),
                                   [](int16_t sample) { return std::abs(int(sample)) > kHeardLevel; });
    if (!first || loud == heard.end()) {
        throw std::runtime_error(command.first().toStdString() + " showed no picture or made no sound within the " +
                                 "allowance: " + ended.errors.toStdString());
    }
    const auto frame = size_t(loud - heard.begin()) / NullSink::kChannels;
    return {*first - started, double(frame - heardBefore) / NullSink::kRate};
}

/// The best of five starts each, taken in turn, against mpv's lightest output that shows the same picture.
const std::pair<Start, Start>& MeasuredStarts()
{
    static const std::pair<Start, Start> starts = [] {
        constexpr int kRuns = 5;
        const QString clip = Clip();
        XServer display(kScreenWidth, kScreenHeight);
        NullSink sound;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ChildProcess windowManager({"openbox"});
        std::pair<Start, Start> best;
        const auto keep = [](Start& best, const Start& run) {
            best = {std::min(best.firstPicture, run.firstPicture), std::min(best.firstSound, run.firstSound)};
        };
        for (int i = 0; i < kRuns; ++i) {
            keep(best.first, StartOf({"Melodra", clip}, sound));
            keep(best.second, StartOf({"mpv", "--no-config", "--vo=x11", "--ao=pulse", "--no-terminal", clip}, sound));
        }
        return best;
    }();
    return starts;
}

void Report(benchmark::State& state, const char* unit, double ours, double peer, double target)
{
    for (auto _ : state) {
    }
    state.counters[std::string("ours_") + unit] = ours;
    state.counters[std::string("peer_") + unit] = peer;
    state.counters["ratio"] = ours / peer;
    state.counters["target"] = target;
}

void StartToFirstPicture720p(benchmark::State& state)
{
    const auto& [ours, peer] = MeasuredStarts();
    Report(state, "ms", ours.firstPicture * 1000, peer.firstPicture * 1000, 1);
}

void StartToFirstSound720p(benchmark::State& state)
{
    const auto& [ours, peer] = MeasuredStarts();
    Report(state, "ms", ours.firstSound * 1000, peer.firstSound * 1000, 1);
}

void CpuTimeOf20sPlayback720p(benchmark::State& state)
{
    const Figures& figures = Measured();
    Report(state, "ms", figures.ours.cpu * 1000, figures.peer.cpu * 1000, 1);
}

void PeakMemory720p(benchmark::State& state)
{
    const Figures& figures = Measured();
    Report(state, "MiB", figures.ours.memory, figures.peer.memory, 1.5);
}

BENCHMARK(StartToFirstPicture720p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StartToFirstSound720p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuTimeOf20sPlayback720p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakMemory720p)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
