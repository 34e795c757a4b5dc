#include "support/Comparison.h"

#include "support/Process.h"

#include <ctime>
#include <limits>
#include <stdexcept>

void CompareWithPeer(benchmark::State& state, double targetRatio, const Measure& ours, const Measure& peer)
{
    double oursBest = std::numeric_limits<double>::max();
    double peerBest = oursBest;
    for (auto _ : state) {
        oursBest = std::min(oursBest, ours());
        peerBest = std::min(peerBest, peer());
    }
    state.counters["ours_ms"] = oursBest * 1000;
    state.counters["peer_ms"] = peerBest * 1000;
    state.counters["ratio"] = oursBest / peerBest;
    state.counters["target"] = targetRatio;
}

Measure CpuTimeOfCommand(const QStringList& command)
{
    return [command] {
        const ProcessResult result = RunProcess(command);
        if (result.exitCode != 0)
            throw std::runtime_error(command.first().toStdString() + " failed: " + result.errors.toStdString());
        return result.cpuSeconds;
    };
}

Measure CpuTimeOfCall(std::function<void()> job)
{
    return [job = std::move(job)] {
        const std::clock_t start = std::clock();
        job();
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    };
}
