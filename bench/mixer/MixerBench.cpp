#include "engine/FGManagerKinds.h"
#include "platform/stock/StockFilters.h"
#include "preview/MultigraphSession.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/XServer.h"

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 250;
constexpr auto kPeriod = 40ms;

/// Plays the film in real time and mixes it 25 times a second. Gives how long after its turn each frame was ready.
std::vector<Clock::duration> PlayThroughMixer(const QString& path)
{
    EffectSelection effects;
    const MixerPreviewParams params{kWidth, kHeight, 25, &effects};
    CMultiPlayerSession session;
    const auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    const auto graph = MakeCom<CFGManagerCustom>();
    const auto control = ComQuery<IMediaControl>(graph);
    Bytes frame(kWidth * kHeight * sizeof(uint32_t));
    if (Failed(session.Initialize(params)) || !session.AttachGraph(record, *graph) || Failed(graph->RenderFile(path)))
        throw std::runtime_error("The film does not open");

    // The first frame, for which the shaders are compiled, is made while the film waits.
    control->Pause();
    control->GetState(10s);
    session.RenderFrame(frame);
    control->Run();

    std::vector<Clock::duration> delays;
    for (auto turn = Clock::now() + kPeriod / 2; delays.size() < kFrames; turn += kPeriod) {
        std::this_thread::sleep_until(turn);
        if (Failed(session.RenderFrame(frame)))
            throw std::runtime_error("A frame was not mixed");
        delays.push_back(Clock::now() - turn);
    }
    if (ComQuery<IMediaEventEx>(graph)->WaitForCompletion(10s) != S_OK || record->nPresentedFrames != kFrames)
        throw std::runtime_error("Pictures were lost");
    return delays;
}

void Mix1080LinesTo720(benchmark::State& state)
{
    const QString path = FfmpegFixture(
        "1080.mkv",
        QString("-f lavfi -i testsrc2=s=1920x1080:r=25 -frames:v %1 -c:v libx264 -preset veryfast").arg(kFrames));
    RegisterStockFilters();
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    const XServer display;

    std::vector<Clock::duration> delays;
    const auto ours = [&] { std::ranges::copy(PlayThroughMixer(path), std::back_inserter(delays)); };
    CompareWithPeer(state, 1.0, CpuTimeOfCall(ours),
                    CpuTimeOfCommand({"mpv", "--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--framedrop=no",
                                      QString("--geometry=%1x%2").arg(kWidth).arg(kHeight), path}));

    std::ranges::sort(delays);
    state.counters["late_frames"] = double(delays.end() - std::ranges::upper_bound(delays, kPeriod));
    state.counters["median_ms"] = delays[delays.size() / 2] / 1.0ms;
    state.counters["slowest_ms"] = delays.back() / 1.0ms;
}

BENCHMARK(Mix1080LinesTo720)->Iterations(2);

} // namespace
