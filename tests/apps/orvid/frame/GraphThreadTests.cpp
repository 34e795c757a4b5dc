/*
 * Drives CGraphThread with plain lambdas: posted jobs run in the order of posting, and Run waits
 * for its own job, if need be with a time limit. The tests with a hanging job call Abandon before
 * they destroy the thread object, and they hold their flags by shared_ptr because that job
 * outlives the object.
 */
#include "apps/orvid/frame/GraphThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(GraphThread, RunsJobsOneAtATimeInTheirOrder)
{
    CGraphThread thread;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        thread.Post([&order, i] { order.push_back(i); });
    // Run queues behind the twenty posted jobs and returns after its own, so order can be read
    // here without a lock: 0 to 20 makes 21 entries.
    thread.Run([&order] { order.push_back(20); });
    ASSERT_EQ(order.size(), 21u);
    EXPECT_TRUE(std::ranges::is_sorted(order));
}

TEST(GraphThread, LeavesAStuckJobToItselfAndRunsNothingAfterIt)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto later = std::make_shared<std::atomic<bool>>(false);
    auto thread = std::make_unique<CGraphThread>();
    thread->Post([release] {
        while (!*release)
            std::this_thread::sleep_for(1ms);
    });
    thread->Post([later] { *later = true; });
    EXPECT_FALSE(thread->Quit(50));
    thread->Abandon();
    const auto start = std::chrono::steady_clock::now();
    thread.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    *release = true;
    // Leaves the released worker time to reach the second job, if it were still going to run it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(*later);
}

TEST(GraphThread, GivesUpWaitingForAJobThatHangsAndCountsItUntilItEnds)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    CJobCount jobs;
    auto thread = std::make_unique<CGraphThread>();
    const auto start = std::chrono::steady_clock::now();
    // The token sits in the job's captures, so the count drops when the job is gone, not when Run
    // gives up after 50 ms.
    const auto result = thread->Run(
        [release, ended, token = jobs.Enter()] {
            while (!*release)
                std::this_thread::sleep_for(1ms);
            *ended = true;
        },
        50ms);
    EXPECT_EQ(result, CGraphThread::RunResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(jobs.WaitForNone(20ms)) << "the hanging job still holds its token";
    thread->Abandon();
    thread.reset();
    *release = true;
    EXPECT_TRUE(jobs.WaitForNone(5s));
    EXPECT_TRUE(*ended);

    CGraphThread next;
    EXPECT_EQ(next.Run([] {}, 5s), CGraphThread::RunResult::Done);
    next.Abandon();
    EXPECT_EQ(next.Run([] {}), CGraphThread::RunResult::NotPosted);
}
