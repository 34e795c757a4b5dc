#include "musicbox/JoinedThreads.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(JoinedThreads, FreesEachThreadOnceItHasEnded)
{
    // A thread's stack is given back when it is joined, and the next thread then takes it again; the stack of one that
    // is never joined stays, and each later thread gets a new one.
    CJoinedThreads threads;
    std::set<uintptr_t> stacks;
    constexpr int kThreads = 64;
    for (int i = 0; i < kThreads; ++i) {
        std::atomic<bool> ran = false;
        threads.Start([&](const std::stop_token&) {
            constexpr int kStackAlignmentBits = 20;
            stacks.insert(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) >> kStackAlignmentBits);
            ran = true;
        });
        while (!ran)
            std::this_thread::yield();
    }
    threads.JoinAll();
    EXPECT_LT(stacks.size(), size_t(kThreads / 4));
}

TEST(JoinedThreads, StopsAndWaitsForEveryThreadAndThoseTheyStart)
{
    CJoinedThreads threads;
    std::atomic<int> ended = 0;
    const auto waitForStop = [&ended](const std::stop_token& stop) {
        while (!stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ended;
    };
    for (int i = 0; i < 3; ++i)
        threads.Start(waitForStop);
    threads.Start([&](const std::stop_token&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        threads.Start([&ended](const std::stop_token&) { ++ended; });
    });
    threads.RequestStop();
    threads.JoinAll();
    EXPECT_EQ(ended, 4);
}

} // namespace
