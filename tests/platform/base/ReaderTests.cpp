/*
 * Checks that the byte and bit readers return zero or nothing past the end of their data and
 * report the overrun.
 */
#include "platform/base/BitReader.h"
#include "platform/base/ByteReader.h"

#include <gtest/gtest.h>

TEST(ByteReader, StopsAtTheEndAndRemembersIt)
{
    const Bytes data{1, 2, 3, 4, 5, 6};
    ByteReader in(data);
    EXPECT_EQ(in.U24BE(), 0x010203u);
    EXPECT_EQ(in.U16LE(), 0x0504);
    EXPECT_FALSE(in.Overrun());
    EXPECT_EQ(in.U16BE(), 0);
    in.Seek(0);
    EXPECT_TRUE(in.Take(UINT64_MAX).empty());
    EXPECT_TRUE(in.Overrun());
}

TEST(BitReader, ReadsAcrossBytesAndGolombCodes)
{
    const Bytes data{0b101'00100, 0b011'11111, 0xFF, 0xFF, 0xFF, 0b111'00101};
    BitReader in(data);
    EXPECT_EQ(in.Bits(0), 0u);
    EXPECT_EQ(in.Bits(3), 5u);
    // The bits 00100 stand for 4 - 1 = 3. The signed code 011 has index 2, which maps to -1, and
    // 00101 has index 4, which maps to -2.
    EXPECT_EQ(in.UnsignedGolomb(), 3u);
    EXPECT_EQ(in.SignedGolomb(), -1);
    EXPECT_EQ(in.Bits(32), 0xFFFFFFFFu);
    EXPECT_EQ(in.SignedGolomb(), -2);
    EXPECT_FALSE(in.Overrun());
    EXPECT_EQ(in.UnsignedGolomb(), 0u);
    EXPECT_TRUE(in.Overrun());
}
