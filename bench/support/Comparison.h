#pragma once

#include <benchmark/benchmark.h>

#include <QStringList>

#include <functional>
#include <sys/types.h>

/// Does a job once and gives its cost in seconds.
using Measure = std::function<double()>;

/// Measures ours and the peer in turn, once for each iteration, and reports the best of each, their ratio, and the
/// ratio that we aim to stay under.
void CompareWithPeer(benchmark::State& state, double targetRatio, const Measure& ours, const Measure& peer);

/// User and system time of a running process and all its threads so far; throws when it has ended.
double CpuSecondsOf(pid_t id);

/// The CPU time of a program that must succeed.
Measure CpuTimeOfCommand(const QStringList& command);
/// The CPU time that this process spends in a function, on all its threads.
Measure CpuTimeOfCall(std::function<void()> job);
