/*
 * Appends time-stamped lines to a file chosen through the environment, which the first call from
 * anywhere opens for the rest of the process.
 */
#include "capture/RecordTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

/// The open trace, or null when none is asked for; opened once.
FILE* TraceFile()
{
    static FILE* const file = [] {
        const char* path = std::getenv("MELODRA_RECORD_TRACE");
        // An empty name counts as unset, and a file that cannot be opened also leaves the trace
        // off.
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

} // namespace

bool RecordTraceOn()
{
    return TraceFile() != nullptr;
}

long long TraceMicros(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

void RecordTrace(const char* format, ...)
{
    FILE* file = TraceFile();
    if (!file)
        return;
    static std::mutex lock;
    // Held before the clock is read, so that lines from several threads stay whole and in time
    // order.
    std::lock_guard hold(lock);
    std::fprintf(file, "%lld ", TraceMicros(std::chrono::steady_clock::now()));
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    // Keeps the lines written so far if the process dies.
    std::fflush(file);
}
