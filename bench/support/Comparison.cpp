/*
 * Builds measures of CPU time and compares two of them by their lowest costs, so that one
 * disturbed run does not set the result. A measure is a closure that does its job anew at each
 * call, and the benchmark's iteration count decides how often both sides run. A command that fails
 * throws out of the comparison.
 */
#include "support/Comparison.h"

#include "support/Process.h"

#include <QFile>

#include <ctime>
#include <limits>
#include <stdexcept>
#include <unistd.h>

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
    // The two bests may come from different iterations.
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

double CpuSecondsOf(pid_t id)
{
    QFile stat(QString("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        throw std::runtime_error("The program ended early");
    // The fields after the command's name, which is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    // The last parenthesis is sought because the name may hold one too. Skipping it and the blank
    // makes the process state field 0, which puts user time at 11 and system time at 12, both in
    // clock ticks.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int kUserTime = 11;
    constexpr int kSystemTime = 12;
    return double(fields.value(kUserTime).toLongLong() + fields.value(kSystemTime).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}
