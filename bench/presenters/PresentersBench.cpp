// The VMR-9 and EVR presenters against mpv on one 1080p H.264 clip at Zoom 100 %, which fits the picture into the
// skin's pane (mpv shows it in a window of its own size): the CPU time of 30 s of playback, beside mpv's software
// OpenGL output and, for the record, its X11 output; and one paint of a 1080p frame through the bicubic resizer.

#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/base/Paths.h"
#include "platform/graph/MemAllocator.h"
#include "settings/Settings.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Ports.h"
#include "support/XServer.h"

#include <QFile>
#include <QGuiApplication>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1440;
constexpr auto kStartAllowance = 8s;
constexpr auto kPlayback = 30s;
constexpr int kZoom100 = 833;

QString Clip()
{
    return FfmpegFixture("1080p 40s.mp4", "-f lavfi -i \"testsrc2=s=1920x1080:r=25:d=40\" -f lavfi -i "
                                          "\"sine=f=440:d=40:sample_rate=48000\" -ac 2 -c:v libx264 -pix_fmt yuv420p "
                                          "-c:a aac -b:a 128k");
}

/// The CPU time of `kPlayback` once the program had its start; `ready` runs after the start.
double PlaybackCpu(const QStringList& command, const std::function<void()>& ready = {})
{
    ChildProcess player(command);
    std::this_thread::sleep_for(kStartAllowance);
    if (ready)
        ready();
    const double before = CpuSecondsOf(player.Id());
    std::this_thread::sleep_for(kPlayback);
    const double cpu = CpuSecondsOf(player.Id()) - before;
    player.Signal(SIGKILL);
    player.Finish();
    return cpu;
}

struct Figures {
    double ours = 1e9;
    double evr = 1e9;
    double gpuSoftware = 1e9;
    double x11 = 1e9;
};

const Figures& Measured()
{
    static const Figures figures = [] {
        constexpr int kRuns = 2;
        const QString clip = Clip();
        XServer display(kScreenWidth, kScreenHeight);
        NullSink sound;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ChildProcess windowManager({"openbox"});
        const int port = FreeLocalPort();
        const auto useRenderer = [port](int renderer) {
            QFile ini(UserDataFolder() + "/Melodra.ini");
            if (!ini.open(QIODevice::WriteOnly))
                throw std::runtime_error("No settings file");
            ini.write(QString("[Settings]\nDSVidRen=%1\nEnableWebServer=1\nWebServerPort=%2\n")
                          .arg(renderer)
                          .arg(port)
                          .toUtf8());
        };
        const auto zoom = [port] {
            RunProcess({"curl", "--silent", "--max-time", "10",
                        QString("http://127.0.0.1:%1/command.html?wm_command=%2").arg(port).arg(kZoom100)});
        };
        const QStringList mpv{"mpv", "--no-config", "--no-terminal", "--autofit=100%", "--geometry=0:0"};
        Figures best;
        for (int i = 0; i < kRuns; ++i) {
            useRenderer(6);
            best.ours = std::min(best.ours, PlaybackCpu({"Melodra", clip}, zoom));
            useRenderer(11);
            best.evr = std::min(best.evr, PlaybackCpu({"Melodra", clip}, zoom));
            best.gpuSoftware = std::min(best.gpuSoftware, PlaybackCpu(mpv + QStringList{"--vo=gpu", "--gpu-sw", clip}));
            best.x11 = std::min(best.x11, PlaybackCpu(mpv + QStringList{"--vo=x11", clip}));
        }
        return best;
    }();
    return figures;
}

void CpuTimeOf30sPlayback1080pZoom100(benchmark::State& state)
{
    const Figures& figures = Measured();
    for (auto _ : state) {
    }
    state.counters["ours_ms"] = figures.ours * 1000;
    state.counters["peer_ms"] = figures.gpuSoftware * 1000;
    state.counters["mpv_x11_ms"] = figures.x11 * 1000;
    state.counters["ratio"] = figures.ours / figures.gpuSoftware;
    state.counters["evr_ms"] = figures.evr * 1000;
    state.counters["evr_ratio"] = figures.evr / figures.gpuSoftware;
    state.counters["target"] = 0.75;
}

/// For the record: a 1080p frame painted through the two-pass bicubic resizer into a 1080p pane.
void PaintOf1080pThroughBicubic(benchmark::State& state)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    CurrentSettings().APSurfaceUsage = SurfaceUsage::Texture3D;
    CurrentSettings().DX9Resizer = ResizerKind::Bicubic60;
    PublishSettings();
    HRESULT result = S_OK;
    const auto presenter = MakeCom<DSObjects::CVMR9AllocatorPresenter>(nullptr, result);
    const Result<ComPtr<IUnknown>> renderer = presenter->CreateRenderer();
    if (Failed(result) || !renderer) {
        state.SkipWithError("no render device");
        return;
    }
    const QSize size(1920, 1080);
    VideoFrame frame;
    frame.format.subtype = MEDIASUBTYPE_RGB32;
    frame.format.size = size;
    frame.format.storedSize = size;
    frame.format.aspect = size;
    frame.sample = MakeSample(std::vector<uint8_t>(size_t(size.width()) * size.height() * 4, 0x80));
    presenter->InitializeDevice(DSObjects::CVMR9AllocatorPresenter::kUserId, frame.format);
    // Scaled a little, so that the resizer draws.
    presenter->SetPosition(QRect(QPoint(), size), QRect(0, 0, 1900, 1070));
    presenter->PresentImage(DSObjects::CVMR9AllocatorPresenter::kUserId, frame);
    for (auto _ : state)
        presenter->Paint(true);
}

BENCHMARK(CpuTimeOf30sPlayback1080pZoom100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintOf1080pThroughBicubic)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
