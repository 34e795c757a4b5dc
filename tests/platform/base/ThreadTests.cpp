#include "platform/base/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

/// Keeps the calling thread on the first processor that it may use.
void KeepToOneProcessor()
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
}

} // namespace

TEST(TimeScheduled, CountsRunningAndWaitingForAProcessorButNotSleeping)
{
    // Two threads share one processor, each busy for a while, so each waits about half the time for it; a third
    // sleeps as long. Each is measured while it still lives.
    struct Measured {
        bool busy;
        std::atomic<int> id = 0;
    };
    Measured threads[] = {{true}, {true}, {false}};
    std::atomic<bool> done = false;
    std::vector<std::jthread> running;
    const auto until = std::chrono::steady_clock::now() + 300ms;
    for (Measured& measured : threads)
        running.emplace_back([&] {
            KeepToOneProcessor();
            measured.id = CurrentThreadId();
            if (measured.busy)
                while (std::chrono::steady_clock::now() < until) {
                }
            else
                std::this_thread::sleep_until(until);
            done.wait(false);
        });
    std::this_thread::sleep_until(until + 100ms);
    for (const Measured& measured : threads) {
        SCOPED_TRACE(measured.busy ? "busy" : "sleeping");
        ASSERT_NE(measured.id, 0);
        const std::optional<std::chrono::nanoseconds> scheduled = TimeScheduled(measured.id);
        ASSERT_TRUE(scheduled.has_value());
        if (measured.busy)
            EXPECT_GE(*scheduled, 290ms);
        else
            EXPECT_LT(*scheduled, 100ms);
    }
    done = true;
    done.notify_all();
}
