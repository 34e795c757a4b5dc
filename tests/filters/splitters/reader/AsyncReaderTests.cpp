/*
 * Checks how CAsyncReader answers requests for byte ranges, using a ten-byte stream whose reads
 * can be held up. Request turns byte positions into sample times, the form in which the reader
 * takes them, and tags each request with its start. The gate starts open, so only the flush test
 * has to control when a read ends.
 */
#include "filters/splitters/reader/AsyncReader.h"
#include "platform/graph/MemAllocator.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

using namespace std::chrono_literals;

namespace {

/// Ten bytes that count up, read in fours, each read waiting at a gate.
class CountingStream final : public CAsyncStream {
public:
    HRESULT SetPosition(int64_t position) override
    {
        m_position = position;
        return S_OK;
    }
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool) override
    {
        entered.Set();
        gate.Wait();
        // Past the end the difference is negative and clamps to 0: a read at 40 gives no bytes,
        // and one at 8 gives two.
        buffer = buffer.first(size_t(std::clamp<int64_t>(GetSize().total - m_position, 0, std::ssize(buffer))));
        std::iota(buffer.begin(), buffer.end(), m_position);
        return ReadOutcome{buffer.size()};
    }
    StreamLength GetSize() override { return {10, 10}; }
    size_t GetAlignment() const override { return 4; }

    CAMEvent entered;
    CAMEvent gate{CAMEvent::Reset::Manual, true};

private:
    int64_t m_position = 0;
};

class AsyncReader : public testing::Test {
protected:
    HRESULT Request(int64_t from, int64_t to)
    {
        const auto sample = MakeSample(Bytes(16), {.start = from * kUnitsPerSecond, .stop = to * kUnitsPerSecond});
        return reader->Request(*sample, uintptr_t(from));
    }

    // Declared before the reader, which is built on it and is destroyed first.
    CountingStream stream;
    ComPtr<IAsyncReader> reader = ComQuery<IAsyncReader>(MakeCom<CAsyncReader>(GUID_NULL, stream)->EnumPins().front());
};

} // namespace

TEST_F(AsyncReader, CutsRequestsAtTheEndOfTheStream)
{
    EXPECT_EQ(Request(1, 5), VFW_E_BADALIGN);
    // Bytes 8 to 16 are cut to the two that exist; a request wholly past the end still succeeds,
    // with no data.
    for (const auto& [from, expected] : {std::pair(0, Bytes{0, 1, 2, 3, 4, 5, 6, 7}), {8, {8, 9}}, {40, {}}}) {
        ASSERT_EQ(Request(from, from + 8), S_OK);
        const IAsyncReader::Completion done = reader->WaitForNext(30s);
        ASSERT_EQ(done.result, S_OK);
        EXPECT_EQ(ToBytes(done.sample->Data()), expected);
    }
    Bytes tail(3);
    // SyncRead takes unaligned positions. Bytes 7 to 9 just fit; from 9 only one of three is left,
    // hence S_FALSE.
    EXPECT_EQ(reader->SyncRead(7, tail), S_OK);
    EXPECT_EQ(reader->SyncRead(9, tail), S_FALSE);
}

TEST_F(AsyncReader, AFlushFinishesTheReadInHandAndGivesBackTheRest)
{
    stream.gate.Clear();
    Request(0, 4);
    Request(4, 8);
    // Without this wait the flush could come before the first read has begun, and cancel both
    // requests.
    stream.entered.Wait();
    // On a thread of its own, since the flush may wait for the read in hand, which ends only when
    // this thread opens the gate.
    auto flushed = std::async(std::launch::async, [&] { reader->BeginFlush(); });

    const IAsyncReader::Completion cancelled = reader->WaitForNext(30s);
    EXPECT_EQ(std::pair(cancelled.result, cancelled.user), std::pair(VFW_E_TIMEOUT, uintptr_t(4)));
    stream.gate.Set();
    flushed.get();
    EXPECT_EQ(reader->WaitForNext(30s).result, S_OK);
    EXPECT_EQ(reader->WaitForNext(30s).result, VFW_E_WRONG_STATE);
    EXPECT_EQ(Request(0, 4), VFW_E_WRONG_STATE);
    reader->EndFlush();
    EXPECT_EQ(Request(0, 4), S_OK);
}
