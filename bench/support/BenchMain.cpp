/*
 * Runs the registered benchmarks, calling IsolateProcess before the first of them.
 */
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    IsolateProcess();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
