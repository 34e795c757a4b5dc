#include "platform/base/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

TEST(TimeScheduled, CountsRunningButNotSleeping)
{
    // One thread keeps a processor busy for a while, another sleeps as long; each says its id, and is measured while
    // it still lives.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "sleeping");
        std::atomic<int> id = 0;
        std::atomic<bool> measured = false;
        std::jthread thread([&] {
            id = CurrentThreadId();
            const auto until = std::chrono::steady_clock::now() + 300ms;
            if (busy)
                while (std::chrono::steady_clock::now() < until) {
                }
            else
                std::this_thread::sleep_until(until);
            measured.wait(false);
        });
        while (id == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(400ms);
        const std::optional<std::chrono::nanoseconds> scheduled = TimeScheduled(id);
        measured = true;
        measured.notify_all();
        ASSERT_TRUE(scheduled.has_value());
        if (busy)
            EXPECT_GE(*scheduled, 290ms);
        else
            EXPECT_LT(*scheduled, 100ms);
    }
    // A thread that is no longer there has no account.
    int gone = 0;
    std::thread([&] { gone = CurrentThreadId(); }).join();
    EXPECT_EQ(TimeScheduled(gone), std::nullopt);
}
