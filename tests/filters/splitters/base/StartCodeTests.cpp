#include "filters/splitters/base/StartCode.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr CpuFeatures kPlain{};
constexpr CpuFeatures kSse2{CPU_SSE2};

/// Every code from `from` on, each search going on three bytes after the code before.
std::vector<size_t> CodesFrom(ByteSpan bytes, size_t from, const CpuFeatures& cpu)
{
    std::vector<size_t> codes;
    for (std::optional<size_t> at = FindStartCode(bytes, from, cpu); at; at = FindStartCode(bytes, *at + 3, cpu))
        codes.push_back(*at);
    return codes;
}

TEST(StartCode, TheVectorSearchFindsWhatThePlainOneFinds)
{
    // Mostly zeros and ones, so that codes, runs of zeros and codes cut off at the end come often.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    for (size_t size : {0, 1, 3, 4, 31, 34, 35, 36, 67, 100, 1000}) {
        for (int round = 0; round < 20; ++round) {
            Bytes bytes(size);
            for (uint8_t& byte : bytes) {
                const int kind = pick(random);
                byte = kind < 5 ? 0 : kind < 8 ? 1 : uint8_t(random());
            }
            for (size_t from = 0; from <= size + 1; ++from)
                ASSERT_EQ(CodesFrom(bytes, from, kSse2), CodesFrom(bytes, from, kPlain)) << size << " from " << from;
        }
    }
    // A code whose last byte is the buffer's last, and one a byte short.
    const Bytes whole = {7, 7, 0, 0, 1, 9};
    EXPECT_EQ(FindStartCode(whole, 0, kSse2), 2u);
    EXPECT_FALSE(FindStartCode(ByteSpan(whole).first(5), 0, kSse2));
}

} // namespace
