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
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(*later);
}
