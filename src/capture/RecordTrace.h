#pragma once

// A trace of how a recording places its pictures and its sound, for finding out why they moved apart. Lines go to the
// file that MELODRA_RECORD_TRACE names, each after the steady clock's microseconds; without it a line costs a test.

#include <chrono>

/// Whether lines are written.
bool RecordTraceOn();
/// Writes one line, printf-style.
void RecordTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// The steady clock's microseconds at `at`, as the lines count them.
long long TraceMicros(std::chrono::steady_clock::time_point at);
