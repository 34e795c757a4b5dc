/*
 * Checks how a pool's samples carry bytes adopted from elsewhere: without a copy, with zero
 * padding after the data, and with the bytes handed back to their owner once the sample is
 * released. Owner records what comes back, so the tests can compare addresses and counts. Pools
 * here have one sample, which makes reuse and waiting easy to provoke.
 */
#include "platform/graph/MemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

ComPtr<CMemAllocator> CommittedPool(int count)
{
    auto pool = MakeCom<CMemAllocator>();
    EXPECT_EQ(pool->SetProperties({count, 16}), S_OK);
    EXPECT_EQ(pool->Commit(), S_OK);
    return pool;
}

/// Keeps what it is given back.
struct Owner final : IBytesOwner {
    void GiveBack(Bytes bytes) override { givenBack.push_back(std::move(bytes)); }

    std::vector<Bytes> givenBack;
};

// Reads kAlignment bytes past the end of the data, so it relies on the sample's memory reaching at
// least that far.
bool PaddingIsZero(IMediaSample& sample)
{
    const uint8_t* end = sample.Data().data() + sample.Data().size();
    return std::all_of(end, end + IMediaSample::kAlignment, [](uint8_t byte) { return byte == 0; });
}

} // namespace

TEST(MemAllocator, ASampleCarriesAdoptedBytesInPlaceAndGivesThemBackWhenItReturns)
{
    const auto pool = CommittedPool(1);
    const auto owner = std::make_shared<Owner>();
    const std::vector<Bytes>& givenBack = owner->givenBack;
    Bytes packet(1000, 0x5a);
    // Reserving may move the bytes, so the address is taken afterwards. The spare capacity leaves
    // room for the padding and for growing to 1500 in place.
    packet.reserve(2000);
    const uint8_t* memory = packet.data();
    {
        ComPtr<IMediaSample> sample = *pool->GetBuffer();
        ComQuery<IAdoptingSample>(sample)->Adopt(std::move(packet), owner);
        EXPECT_EQ(sample->Data().data(), memory) << "copied";
        EXPECT_EQ(sample->Data().size(), 1000u);
        EXPECT_TRUE(std::ranges::all_of(sample->Data(), [](uint8_t byte) { return byte == 0x5a; }));
        EXPECT_TRUE(PaddingIsZero(*sample));

        // A shorter length pads again right after its end; a longer one keeps what was there.
        sample->Resize(10);
        EXPECT_TRUE(PaddingIsZero(*sample));
        sample->Resize(1500);
        EXPECT_EQ(sample->Data()[9], 0x5a);
        EXPECT_TRUE(PaddingIsZero(*sample));
        EXPECT_TRUE(givenBack.empty());
    }
    ASSERT_EQ(givenBack.size(), 1u);
    EXPECT_EQ(givenBack[0].data(), memory);
    // The vector comes back with its length cleared but the same memory, ready for its owner to
    // fill again.
    EXPECT_TRUE(givenBack[0].empty());

    // The next loan of the same sample has a buffer of its own again.
    ComPtr<IMediaSample> again = *pool->GetBuffer();
    // The adopted memory is still held in givenBack, so an equal address could only mean that the
    // sample had kept using it.
    EXPECT_NE(again->Data().data(), memory);
    EXPECT_EQ(again->Data().size(), 16u);
}

TEST(MemAllocator, AdoptingKeepsThePoolsCountAndAPoolGoneBeforeItsSample)
{
    auto pool = CommittedPool(1);
    ComPtr<IMediaSample> first = *pool->GetBuffer();
    const auto owner = std::make_shared<Owner>();
    const auto returned = [&] { return owner->givenBack.size(); };
    ComQuery<IAdoptingSample>(first)->Adopt(Bytes(100, 1), owner);

    // The one sample is on loan, so a second waits for it.
    std::thread waiter([&] {
        ComPtr<IMediaSample> second = *pool->GetBuffer();
        // By the time the waiter gets the sample, the first loan's bytes must already be back with
        // their owner.
        EXPECT_EQ(returned(), 1u);
    });
    // Gives the waiter time to block in GetBuffer. The count is 0 however far it got, since the
    // first loan is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned(), 0u);
    first = nullptr;
    waiter.join();

    ComPtr<IMediaSample> last = *pool->GetBuffer();
    ComQuery<IAdoptingSample>(last)->Adopt(Bytes(100, 2), owner);
    // The pool is decommitted and its reference dropped while a sample is out; releasing that
    // sample must still return its bytes, making 1 + 1 = 2.
    pool->Decommit();
    pool = nullptr;
    last = nullptr;
    EXPECT_EQ(returned(), 2u);
}
