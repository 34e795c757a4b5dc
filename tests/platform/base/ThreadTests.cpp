#include "platform/base/Thread.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <memory>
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
    // Two threads share one processor, each busy for a while of its own, so that each waits for it about half the
    // time; a third sleeps as long. Each is measured while it still lives.
    constexpr auto kWhile = 300ms;
    struct Measured {
        bool busy;
        std::atomic<int> id = 0;
        /// Its account as its while began: before that it waited for the processor that the others hold.
        std::optional<std::chrono::nanoseconds> atStart;
        /// When its while ends: from then on a sleeping thread waits for the processor again, as long as the
        /// machine's load decides, and that wait counts.
        std::chrono::steady_clock::time_point until;
    };
    Measured threads[] = {{true}, {true}, {false}};
    std::latch over(std::size(threads));
    std::atomic<bool> measured = false;
    std::vector<std::jthread> running;
    // Let go before the threads are joined, also when a check below ends the test.
    const auto release = qScopeGuard([&] {
        measured = true;
        measured.notify_all();
    });
    for (Measured& thread : threads)
        running.emplace_back([&] {
            KeepToOneProcessor();
            thread.id = CurrentThreadId();
            thread.atStart = TimeScheduled(thread.id);
            thread.until = std::chrono::steady_clock::now() + kWhile;
            if (thread.busy)
                while (std::chrono::steady_clock::now() < thread.until) {
                }
            else
                std::this_thread::sleep_until(thread.until);
            over.count_down();
            measured.wait(false);
        });
    over.wait();
    for (const Measured& thread : threads) {
        SCOPED_TRACE(thread.busy ? "busy" : "sleeping");
        const std::optional<std::chrono::nanoseconds> scheduled = TimeScheduled(thread.id);
        const auto read = std::chrono::steady_clock::now();
        ASSERT_TRUE(scheduled.has_value() && thread.atStart.has_value());
        // The kernel's clock leaves out what the host of a virtual machine takes, so a busy thread's account may fall
        // a little short of the time that passed; one that left out the waits would be about half of it. A sleeping
        // thread's account holds no more than its own short runs and its wait to run again once woken: never its
        // sleep, which would be all of the while.
        if (thread.busy)
            EXPECT_GE(*scheduled - *thread.atStart, kWhile * 9 / 10);
        else
            EXPECT_LT(*scheduled - *thread.atStart, kWhile / 3 + (read - thread.until));
    }
}

TEST(RunUnjoined, TheProgramsEndWaitsForAThreadWhoseWorkHasReturnedToEnd)
{
    // A thread still ending while the program's exit runs is one that the exit's own work (the checkers' leak scan
    // above all) may find half torn down. Its thread-local objects go last: the exit must not come before they are
    // gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static std::atomic<bool> tearingDown = false;
    struct Slow {
        ~Slow()
        {
            tearingDown = true;
            std::this_thread::sleep_for(300ms);
            std::fputs("torn down\n", stderr);
        }
        void Touch() {}
    };
    const auto runAndExit = [] {
        RunUnjoined("slow end", [] {
            thread_local Slow slow;
            slow.Touch();
        });
        while (!tearingDown)
            std::this_thread::sleep_for(1ms);
        std::exit(0);
    };
    EXPECT_EXIT(runAndExit(), testing::ExitedWithCode(0), "torn down");
}

TEST(RunUnjoined, RunsWorkThatCanOnlyBeMovedAndLetsGoOfItBeforeItCountsAsDone)
{
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    std::latch ran(1);
    int seen = 0;
    RunUnjoined("moved work", [owned = std::make_unique<std::shared_ptr<int>>(std::move(held)), &seen, &ran] {
        seen = **owned;
        ran.count_down();
    });
    ran.wait();
    EXPECT_EQ(seen, 7);
    for (int wait = 0; wait < 2000 && !watch.expired(); ++wait)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
}
