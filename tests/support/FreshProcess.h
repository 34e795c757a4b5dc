#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct FreshProcessCost {
    int64_t peakBytes = -1; ///< Above what the process had before the work; -1 when it reported nothing.
    double seconds = 0;
    std::string failure; ///< Why nothing was reported, or empty.
};

/// What `work` costs when a fresh run of this test program does it alone, for the test that is running. The program
/// starts again with a filter for that test and an argument that names `name`; there, this same call does the work
/// and ends the process with what it took, while a call for another name does nothing and costs nothing. A run
/// that takes longer than `longest` is killed. The work never runs in a child of a process whose other threads may
/// hold a lock.
FreshProcessCost CostInFreshProcess(std::string_view name, const std::function<void()>& work,
                                    std::chrono::seconds longest = std::chrono::seconds(60));
