/*
 * Measures how far the graph's reported position runs ahead of what the null sink has recorded,
 * once a minute of playing has let any drift build up. The film, whose tone starts at a known
 * second, plays through a fresh graph into a sink that keeps the samples. Position and recording
 * are then read one right after the other, and the length of tone recorded tells how much of it
 * has been heard.
 */
#include "platform/graph/FilterGraph.h"
#include "platform/stock/StockFilters.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSeconds = 60;

/// Plays a film that is silent until its 60th second, and compares the graph's position with the moment at which the
/// tone is heard. The listener's own delay of up to 10 ms counts against us.
void ClockAgainstSoundAfterAMinute(benchmark::State& state)
{
    const QString film =
        FfmpegFixture("late-tone.avi", QString("-f lavfi -i testsrc2=s=160x120:r=25:d=%2 -f lavfi -i "
                                               "'aevalsrc=0.5*gte(t\\,%1):s=44100:d=%2' -c:v libx264 -c:a pcm_s16le")
                                           .arg(kSeconds)
                                           .arg(kSeconds + 2));
    RegisterStockFilters();
    for (auto _ : state) {
        const NullSink sink;
        const auto graph = MakeCom<CFilterGraph>();
        graph->AddFilter(
            *MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Video, MEDIASUBTYPE_YV12}, CCaptureSink::Mode::Presented),
            "Pictures");
        if (graph->RenderFile(film) != S_OK || Failed(ComQuery<IMediaControl>(graph)->Run()))
            return state.SkipWithError("The film does not play");

        const auto position = [&] {
            return double(*ComQuery<IMediaSeeking>(graph)->GetCurrentPosition()) / kUnitsPerSecond;
        };
        const auto isTone = [](int16_t sample) { return sample > 8000; };
        // The film runs two seconds past the start of the tone, so at this point it is still
        // playing and the position still advances.
        WaitUntil([&] { return position() > kSeconds + 0.5; }, std::chrono::minutes(2));
        const double now = position();
        const std::vector<int16_t> heard = sink.Heard();
        // Samples from the first loud one to the end of the recording, turned into seconds. With
        // the position at 60.510 s and 0.498 s of tone recorded, the clock is 12 ms ahead.
        const double toneSeconds =
            double(heard.end() - std::ranges::find_if(heard, isTone)) / NullSink::kChannels / NullSink::kRate;
        state.counters["clock_ahead_ms"] = (now - kSeconds - toneSeconds) * 1000;
        state.counters["target_ms"] = 20;
    }
}
BENCHMARK(ClockAgainstSoundAfterAMinute)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
