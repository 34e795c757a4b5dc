/*
 * Runs the queue beside a std::deque through the same random pushes and pops, comparing size and
 * both ends after each step and the whole order at the end.
 */
#include "filters/splitters/base/SlotQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

TEST(SlotQueue, KeepsTheOrderOfADequeThroughWrapsAndGrowth)
{
    std::mt19937 random(3);
    SlotQueue<std::optional<int>> queue;
    std::deque<int> expected;
    for (int next = 0; next < 5000;) {
        // Two pushes to one pop on average make the queue grow while its front keeps moving on.
        if (random() % 3 != 0 || expected.empty()) {
            queue.push_back(next);
            expected.push_back(next++);
        } else {
            ASSERT_EQ(queue.pop_front(), expected.front());
            expected.pop_front();
        }
        ASSERT_EQ(queue.size(), expected.size());
        if (!expected.empty()) {
            ASSERT_EQ(queue.front(), expected.front());
            ASSERT_EQ(queue.back(), expected.back());
        }
    }
    std::vector<int> order;
    queue.ForEach([&](const std::optional<int>& each) { order.push_back(*each); });
    EXPECT_TRUE(std::ranges::equal(order, expected));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push_back(1);
    EXPECT_EQ(queue.front(), 1);
}
