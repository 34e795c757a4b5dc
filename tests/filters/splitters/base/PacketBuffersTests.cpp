#include "filters/splitters/base/PacketBuffers.h"

#include <gtest/gtest.h>

#include <bit>

TEST(PacketBuffers, AGivenBackBufferServesOnlyPacketsOfItsSizeClassOrTheOneBelow)
{
    PacketBuffers buffers(16 << 20);
    Bytes large = buffers.Copy(Bytes(20'000, 7));
    ASSERT_EQ(large, Bytes(20'000, 7));
    Bytes small = buffers.Take(100);
    small.push_back(1);
    // As a packet above the largest reserved room has it: exactly its size, in the open-ended last class.
    Bytes huge;
    huge.reserve(3'000'000);
    const std::vector<const uint8_t*> givenBack = {large.data(), small.data(), huge.data()};
    buffers.GiveBack(std::move(large));
    buffers.GiveBack(std::move(small));
    buffers.GiveBack(std::move(huge));

    struct Case {
        size_t size;
        const uint8_t* memory; ///< Null for a new buffer.
    };
    // Each room holds a packet with its padding. The 32 KB room serves 8 KB to 32 KB, the 256-byte one up to 192
    // bytes, the 3 MB one 513 KB to 1 MB. A small packet that took a large room would hold memory that the queues'
    // limits never see.
    constexpr size_t kPadding = PacketBuffers::kPadding;
    for (const Case& each :
         {Case{32'769 - kPadding, nullptr}, Case{16'385, givenBack[0]}, Case{8'193 - kPadding, givenBack[0]},
          Case{8'192 - kPadding, nullptr}, Case{1'000, nullptr}, Case{64, givenBack[1]}, Case{193, nullptr},
          Case{1, givenBack[1]}, Case{300'000, nullptr}, Case{600'000, givenBack[2]}}) {
        Bytes taken = buffers.Take(each.size);
        EXPECT_TRUE(taken.empty());
        EXPECT_GE(taken.capacity(), each.size + kPadding);
        EXPECT_LT(taken.capacity(), 4 * std::bit_ceil(each.size + kPadding)) << each.size;
        if (each.memory)
            EXPECT_EQ(taken.data(), each.memory) << each.size;
        else
            EXPECT_EQ(std::ranges::count(givenBack, taken.data()), 0) << each.size;
        buffers.GiveBack(std::move(taken));
    }
}

TEST(PacketBuffers, KeepsALimitedAmountOnlyForASplitterThatTakesThem)
{
    constexpr size_t kRoom = 600'000;
    PacketBuffers buffers(kRoom * 10);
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
    EXPECT_EQ(countKept(), 10);
    EXPECT_EQ(buffers.Take(size_t(1) << 32).capacity(), 0u);
    // A room that no packet can take would only use up the limit.
    Bytes large;
    large.reserve(5'000'000);
    buffers.GiveBack(std::move(large));
    giveBack();
    EXPECT_EQ(countKept(), 10);
}
