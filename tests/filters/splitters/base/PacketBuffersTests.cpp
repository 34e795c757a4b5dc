#include "filters/splitters/base/PacketBuffers.h"

#include <gtest/gtest.h>

TEST(PacketBuffers, AGivenBackBufferServesTheNextPacketsThatItHasRoomFor)
{
    PacketBuffers buffers;
    Bytes large = buffers.Copy(Bytes(20'000, 7));
    ASSERT_EQ(large, Bytes(20'000, 7));
    const uint8_t* largeMemory = large.data();
    Bytes small = buffers.Take(100);
    small.push_back(1);
    const uint8_t* smallMemory = small.data();
    buffers.GiveBack(std::move(large));
    buffers.GiveBack(std::move(small));

    struct Case {
        size_t size;
        const uint8_t* memory; ///< Null for a new buffer.
    };
    // The smallest buffer that has room is chosen, so that large ones stay for large packets.
    for (const Case& each :
         {Case{32'769, nullptr}, Case{16'385, largeMemory}, Case{64, smallMemory}, Case{1'000, largeMemory}}) {
        Bytes taken = buffers.Take(each.size);
        EXPECT_TRUE(taken.empty());
        EXPECT_GE(taken.capacity(), each.size);
        if (each.memory) {
            EXPECT_EQ(taken.data(), each.memory) << each.size;
        } else {
            EXPECT_NE(taken.data(), largeMemory);
            EXPECT_NE(taken.data(), smallMemory);
        }
        buffers.GiveBack(std::move(taken));
    }
}

TEST(PacketBuffers, KeepsALimitedAmountOnlyForASplitterThatTakesThem)
{
    constexpr size_t kRoom = 600'000;
    PacketBuffers buffers;
    const auto giveBack = [&] {
        for (int i = 0; i < 100; ++i) {
            Bytes buffer;
            buffer.reserve(kRoom);
            buffers.GiveBack(std::move(buffer));
        }
    };
    const auto countKept = [&] {
        std::vector<Bytes> taken;
        for (int i = 0; i < 100; ++i)
            taken.push_back(buffers.Take(500'000));
        return std::ranges::count(taken, kRoom, &Bytes::capacity);
    };
    // Before anything is taken they come from a format that reads into buffers of its own.
    giveBack();
    EXPECT_EQ(countKept(), 0);
    giveBack();
    const auto kept = countKept();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 100);
    EXPECT_EQ(buffers.Take(size_t(1) << 32).capacity(), 0u);
}
