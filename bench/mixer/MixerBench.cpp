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

struct Tally {
    /// How long after its turn each mixed frame was ready.
    std::vector<Clock::duration> delays;
    /// The pictures that the decoder left out in order to catch up.
    int64_t dropped = 0;
    int captures = 0;
};

/// Plays the film in real time and mixes it 25 times a second.
void PlayThroughMixer(const QString& path, Tally& tally)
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

    auto turn = Clock::now() + kPeriod / 2;
    for (int i = 0; i < kFrames; ++i, turn += kPeriod) {
        std::this_thread::sleep_until(turn);
        if (Failed(session.RenderFrame(frame)))
            throw std::runtime_error("A frame was not mixed");
        tally.delays.push_back(Clock::now() - turn);
    }
    if (ComQuery<IMediaEventEx>(graph)->WaitForCompletion(60s) != S_OK)
        throw std::runtime_error("The film did not end");
    tally.dropped += kFrames - record->nPresentedFrames;
    tally.captures += record->nCaptures;
}

void Mix1080LinesTo720(benchmark::State& state)
{
    // Flat colours would count as a dark picture, which is drawn twice while the mixer looks for a thumbnail.
    const QString path = FfmpegFixture(
        "1080.mkv", QString("-f lavfi -i testsrc2=s=1920x1080:r=25,vignette -frames:v %1 -c:v libx264 -preset veryfast")
                        .arg(kFrames));
    RegisterStockFilters();
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    const XServer display;

    Tally tally;
    const auto ours = [&] { PlayThroughMixer(path, tally); };
    CompareWithPeer(state, 1.0, CpuTimeOfCall(ours),
                    CpuTimeOfCommand({"mpv", "--no-config", "--really-quiet", "--vo=gpu", "--gpu-sw", "--framedrop=no",
                                      QString("--geometry=%1x%2").arg(kWidth).arg(kHeight), path}));

    std::vector<Clock::duration>& delays = tally.delays;
    std::ranges::sort(delays);
    state.counters["captures"] = tally.captures;
    state.counters["dropped"] = double(tally.dropped);
    state.counters["late_frames"] = double(delays.end() - std::ranges::upper_bound(delays, kPeriod));
    state.counters["median_ms"] = delays[delays.size() / 2] / 1.0ms;
    state.counters["slowest_ms"] = delays.back() / 1.0ms;
}

BENCHMARK(Mix1080LinesTo720)->Iterations(2);

} // namespace
