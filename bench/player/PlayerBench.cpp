// The player against mpv on a 720p and a 1080p H.264 clip at default settings, each started as a user starts it, on the
// same X server and sound server: how soon the first picture is on the screen, the CPU time of 20 s of playback and
// the peak memory; and on the 720p clip, how soon the first sound is at the sound server. mpv shows the picture two
// ways: on software OpenGL, as we do, and through plain X images, the lightest that it has. Our playback rows are
// measured with every vector routine and again with those of SSE2 only.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/XServer.h"

#include <QFile>

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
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

/// A clip of `lines` lines, 16:9, with the mark in the middle of its picture.
QString Clip(int lines)
{
    const int width = lines * 16 / 9;
    return FfmpegFixture(
        QString("%1p.mp4").arg(lines),
        QString("-f lavfi -i \"testsrc2=s=%1x%2:r=25:d=40,drawbox=x=%3:y=%4:w=%5:h=%6:c=0xff00ff:t=fill\" "
                "-f lavfi -i \"sine=f=440:d=40:sample_rate=48000\" -ac 2 -c:v libx264 -pix_fmt yuv420p "
                "-c:a aac -b:a 128k")
            .arg(width)
            .arg(lines)
            .arg(width * 3 / 8)
            .arg(lines / 3)
            .arg(width / 4)
            .arg(lines / 3));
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

/// The players compared; ours also with its vector routines held to SSE2.
enum class Player {
    Ours,
    OursSse2,
    MpvSoftwareGl,
    MpvX11,
};
constexpr std::array kPlayers{Player::Ours, Player::OursSse2, Player::MpvSoftwareGl, Player::MpvX11};

QStringList CommandOf(Player player, const QString& clip)
{
    switch (player) {
    case Player::Ours:
    case Player::OursSse2:
        return {"Melodra", clip};
    case Player::MpvSoftwareGl:
        return {"mpv", "--no-config", "--vo=gpu", "--gpu-sw", "--no-terminal", clip};
    case Player::MpvX11:
        return {"mpv", "--no-config", "--vo=x11", "--no-terminal", clip};
    }
    return {};
}

/// Starts the player, with the vector cap that it is measured at.
std::unique_ptr<ChildProcess> Start(Player player, const QString& clip)
{
    if (player == Player::OursSse2)
        qputenv("MELODRA_CPU", "sse2");
    auto process = std::make_unique<ChildProcess>(CommandOf(player, clip));
    qunsetenv("MELODRA_CPU");
    return process;
}

Run Play(Player which, const QString& clip)
{
    ScreenRecording screen;
    const double started = WallSeconds();
    const std::unique_ptr<ChildProcess> process = Start(which, clip);
    ChildProcess& player = *process;
    const QStringList command = CommandOf(which, clip);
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

using Figures = std::map<Player, Run>;

/// The best of two runs of each player, taken in turn, for every row of a clip.
const Figures& Measured(int lines)
{
    static std::map<int, Figures> measured;
    if (const auto known = measured.find(lines); known != measured.end())
        return known->second;
    constexpr int kRuns = 2;
    const QString clip = Clip(lines);
    XServer display(kScreenWidth, kScreenHeight);
    NullSink sound;
    // Without a session bus, the toolkit's accessibility would wait for one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    ChildProcess windowManager({"openbox"});
    Figures best;
    for (const Player player : kPlayers)
        best[player] = {1e9, 1e9, 1e9};
    for (int i = 0; i < kRuns; ++i) {
        for (const Player player : kPlayers) {
            const Run run = Play(player, clip);
            Run& kept = best[player];
            kept = {std::min(kept.firstPicture, run.firstPicture), std::min(kept.cpu, run.cpu),
                    std::min(kept.memory, run.memory)};
        }
    }
    return measured[lines] = best;
}

struct StartTimes {
    double firstPicture = 1e9; ///< Seconds from the exec of the program.
    double firstSound = 1e9;
};

/// The seconds from the exec of the program until its first picture is on the screen, and until its first sound is
/// at the null sink's monitor, which plays out in real time: a frame heard is as late as its place in what was heard.
StartTimes StartOf(const QStringList& command, const NullSink& sound)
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

/// The fastest and the slowest of a player's starts.
struct StartSpread {
    StartTimes best;
    StartTimes worst{0, 0};
    void Keep(const StartTimes& run)
    {
        best = {std::min(best.firstPicture, run.firstPicture), std::min(best.firstSound, run.firstSound)};
        worst = {std::max(worst.firstPicture, run.firstPicture), std::max(worst.firstSound, run.firstSound)};
    }
};

/// Five starts each, taken in turn, against mpv's lightest output that shows the same picture.
const std::pair<StartSpread, StartSpread>& MeasuredStarts()
{
    static const std::pair<StartSpread, StartSpread> starts = [] {
        constexpr int kRuns = 5;
        const QString clip = Clip(720);
        XServer display(kScreenWidth, kScreenHeight);
        NullSink sound;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ChildProcess windowManager({"openbox"});
        std::pair<StartSpread, StartSpread> spread;
        for (int i = 0; i < kRuns; ++i) {
            spread.first.Keep(StartOf({"Melodra", clip}, sound));
            spread.second.Keep(StartOf({"mpv", "--no-config", "--vo=x11", "--ao=pulse", "--no-terminal", clip}, sound));
        }
        return spread;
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

Player OursAt(benchmark::State& state)
{
    return state.range(1) ? Player::OursSse2 : Player::Ours;
}

/// The fastest starts against each other, and beside them the slowest of each, which show how far starts spread.
void StartToFirstPicture720p(benchmark::State& state)
{
    const auto& [ours, peer] = MeasuredStarts();
    Report(state, "ms", ours.best.firstPicture * 1000, peer.best.firstPicture * 1000, 1);
    state.counters["slowest_ours_ms"] = ours.worst.firstPicture * 1000;
    state.counters["slowest_peer_ms"] = peer.worst.firstPicture * 1000;
}

void StartToFirstSound720p(benchmark::State& state)
{
    const auto& [ours, peer] = MeasuredStarts();
    Report(state, "ms", ours.best.firstSound * 1000, peer.best.firstSound * 1000, 1);
    state.counters["slowest_ours_ms"] = ours.worst.firstSound * 1000;
    state.counters["slowest_peer_ms"] = peer.worst.firstSound * 1000;
}

/// Against mpv on software OpenGL, which draws as we do.
void CpuTimeOf20sPlaybackBesideSoftwareGl(benchmark::State& state)
{
    const Figures& figures = Measured(int(state.range(0)));
    Report(state, "ms", figures.at(OursAt(state)).cpu * 1000, figures.at(Player::MpvSoftwareGl).cpu * 1000, 1);
}

void PeakMemoryBesideSoftwareGl(benchmark::State& state)
{
    const Figures& figures = Measured(int(state.range(0)));
    Report(state, "MiB", figures.at(OursAt(state)).memory, figures.at(Player::MpvSoftwareGl).memory, 1.5);
}

/// Against mpv through X images, the lightest player that shows the same picture.
void CpuTimeOf20sPlaybackBesideX11(benchmark::State& state)
{
    const Figures& figures = Measured(int(state.range(0)));
    Report(state, "ms", figures.at(OursAt(state)).cpu * 1000, figures.at(Player::MpvX11).cpu * 1000, 0.8);
}

void PeakMemoryBesideX11(benchmark::State& state)
{
    const Figures& figures = Measured(int(state.range(0)));
    Report(state, "MiB", figures.at(OursAt(state)).memory, figures.at(Player::MpvX11).memory, 1.0);
}

/// Lines of the clip, and whether our vector routines are held to SSE2.
void EachClip(benchmark::internal::Benchmark* row)
{
    row->ArgNames({"lines", "sse2"});
    for (const int lines : {720, 1080}) {
        for (const int sse2 : {0, 1})
            row->Args({lines, sse2});
    }
    row->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(StartToFirstPicture720p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StartToFirstSound720p)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CpuTimeOf20sPlaybackBesideSoftwareGl)->Apply(EachClip);
BENCHMARK(PeakMemoryBesideSoftwareGl)->Apply(EachClip);
BENCHMARK(CpuTimeOf20sPlaybackBesideX11)->Apply(EachClip);
BENCHMARK(PeakMemoryBesideX11)->Apply(EachClip);

} // namespace
