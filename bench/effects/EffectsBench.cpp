// The mixer's 45 full-picture effects and six karaoke scenes on one clip at the preview's default output size: a
// contact sheet of them all, tiled by ffmpeg, with the least mean difference between any two of them and the plain
// picture, at 5 s and a second later; and for each, the processor time of 250 mixed frames beside mpv's software
// OpenGL output showing the same clip's 250 frames.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDir>

#include <chrono>
#include <iostream>
#include <limits>

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kFrames = 250;
constexpr double kOutputRate = 25;
/// The second time of the animated ones: a second on.
constexpr int kLaterFrame = 26;

QString Clip()
{
    return FfmpegFixture("effects 352x288.mp4",
                         "-f lavfi -i testsrc2=s=352x288:r=25:d=12 -c:v libx264 -pix_fmt yuv420p");
}

struct Look {
    QString name;
    QStringList options;
};

std::vector<Look> Looks()
{
    std::vector<Look> looks{{"plain", {}}};
    for (int effect = 1; effect <= 45; ++effect)
        looks.push_back({QString("effect %1").arg(effect), {"--effect", QString::number(effect)}});
    for (int scene = 1; scene <= 6; ++scene)
        looks.push_back({QString("scene %1").arg(scene), {"--scene", QString::number(scene)}});
    return looks;
}

QStringList Probe(const Look& look, const QString& out, int frames)
{
    return QStringList{"graph-probe", Clip(), "mix", out, "--seek", "5", "--frames", QString::number(frames)} +
           look.options;
}

/// The frames of each look, as the probe wrote them.
std::vector<QByteArray> Frames(const std::vector<Look>& looks, int frameNumber)
{
    std::vector<QByteArray> frames;
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    for (const Look& look : looks) {
        const QString out = ScratchPath("look.bgra");
        OutputOf(Probe(look, out, frameNumber));
        const QByteArray all = ToByteArray(FileContents(out));
        frames.push_back(all.right(qsizetype(frameBytes)));
    }
    return frames;
}

double MeanDifference(const QByteArray& a, const QByteArray& b)
{
    int64_t sum = 0;
    int64_t count = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 == 3)
            continue;
        sum += std::abs(uint8_t(a[i]) - uint8_t(b[i]));
        ++count;
    }
    return count ? double(sum) / double(count) : 0;
}

/// The least mean difference between two of the frames, and which they are; pairs closer than 3 levels are told.
std::tuple<double, size_t, size_t> LeastDifference(const std::vector<Look>& looks,
                                                   const std::vector<QByteArray>& frames)
{
    std::tuple<double, size_t, size_t> least{std::numeric_limits<double>::max(), 0, 0};
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t j = i + 1; j < frames.size(); ++j) {
            const double difference = MeanDifference(frames[i], frames[j]);
            if (difference < 3) {
                std::cerr << "  " << looks[i].name.toStdString() << " and " << looks[j].name.toStdString() << ": "
                          << difference << '\n';
            }
            if (difference < std::get<0>(least))
                least = {difference, i, j};
        }
    }
    return least;
}

/// Tiles the frames with ffmpeg, eight to a row, into a PNG in the working folder.
QString ContactSheet(const std::vector<QByteArray>& frames, const QString& name)
{
    QByteArray all;
    for (const QByteArray& frame : frames)
        all += frame;
    const QString in = ScratchFile(name + ".bgra", AsBytes(all));
    const QString sheet = QDir::current().filePath(name + ".png");
    RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                QString("%1x%2").arg(kWidth).arg(kHeight), "-i", in, "-vf", "tile=8x7", "-frames:v", "1", sheet});
    return sheet;
}

void ContactSheetOfEffectsAndScenes(benchmark::State& state)
{
    const std::vector<Look> looks = Looks();
    std::tuple<double, size_t, size_t> atFive;
    std::tuple<double, size_t, size_t> later;
    for (auto _ : state) {
        const std::vector<QByteArray> first = Frames(looks, 1);
        const std::vector<QByteArray> second = Frames(looks, kLaterFrame);
        std::cerr << "closer than 3 levels at 5 s:\n";
        atFive = LeastDifference(looks, first);
        std::cerr << "closer than 3 levels a second later:\n";
        later = LeastDifference(looks, second);
        std::cerr << "contact sheets: " << ContactSheet(first, "effects at 5 s").toStdString() << ", "
                  << ContactSheet(second, "effects a second later").toStdString() << '\n';
    }
    const auto report = [&](const char* what, const std::tuple<double, size_t, size_t>& least) {
        std::cerr << what << ": least difference " << std::get<0>(least) << ", between "
                  << looks[std::get<1>(least)].name.toStdString() << " and "
                  << looks[std::get<2>(least)].name.toStdString() << '\n';
    };
    report("at 5 s", atFive);
    report("a second later", later);
    state.counters["least_level"] = std::get<0>(atFive);
    state.counters["least_level_later"] = std::get<0>(later);
    state.counters["target"] = 3;
}

struct Display {
    Display() : server(1366, 768) { qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:"); }
    XServer server;
};

/// 250 mixed frames of one look beside mpv showing 250 frames; the frame rate is ours, by the clock.
void CpuTimeOf250Frames(benchmark::State& state, const Look& look)
{
    static Display display;
    const Measure ours = CpuTimeOfCommand(Probe(look, "/dev/null", kFrames));
    const Measure peer = CpuTimeOfCommand({"mpv", "--no-config", "--no-terminal", "--vo=gpu", "--gpu-sw", "--untimed",
                                           "--ao=null", "--frames=" + QString::number(kFrames), Clip()});
    double rate = 0;
    const Measure timed = [&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ours();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rate = std::max(rate, kFrames / seconds);
        return cpu;
    };
    CompareWithPeer(state, 2.0, timed, peer);
    state.counters["frames_per_second"] = rate;
    state.counters["output_rate"] = kOutputRate;
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("ContactSheetOfEffectsAndScenes", ContactSheetOfEffectsAndScenes)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const Look& look : Looks()) {
        if (look.options.isEmpty())
            continue;
        benchmark::RegisterBenchmark(("CpuTimeOf250Frames/" + look.name).toStdString().c_str(),
                                     [look](benchmark::State& state) { CpuTimeOf250Frames(state, look); })
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
