/*
 * Pins down the stored form of PIP_CONFIGS: SerializePipConfigs writes a fixed 52-byte record, and
 * ParsePipConfigs turns it back into settings or refuses it. Two tests overwrite chosen offsets of
 * a valid record and look at what parsing makes of them, so the offsets used here spell out the
 * layout. The last test leaves the record and follows the settings into a LayerPlacement.
 */
#include "content/PipConfigs.h"

#include <bit>
#include <cmath>

namespace {

// Overwrites four bytes in place, in the machine's own byte order. The buffer does not grow, so at
// + 4 must not pass its size.
void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(PipConfigs, StoredRecordIsFiftyTwoBytesFieldByField)
{
    PIP_CONFIGS configs;
    configs.offsetX = 0.25f;
    configs.offsetY = -0.5f;
    configs.scale = 0.6f;
    configs.opacity = 200;
    configs.movieVolume = 70;
    configs.borderThreshold = 30;
    configs.bwThreshold = 100;
    configs.channelSmoothing = 9;
    configs.kxThreshold = 40;
    configs.maskFunction = 2;
    configs.effectOverPip = false;
    configs.openAtStart = true;
    const Bytes bytes = SerializePipConfigs(configs);
    ASSERT_EQ(bytes.size(), kPipConfigsBytes);
    // Reassembled lowest byte first, which holds the stored order to little-endian.
    EXPECT_EQ(std::bit_cast<float>(uint32_t(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24)), 0.6f);
    EXPECT_EQ(bytes[12], 200);
    // The two run-time slots are stored empty.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 24), Bytes(11, 0));
    EXPECT_EQ(bytes[24], 70);
    EXPECT_EQ(bytes[40], 40);
    EXPECT_EQ(bytes[44], 2);
    EXPECT_EQ(bytes[48], 0);
    EXPECT_EQ(bytes[49], 1);
    EXPECT_EQ(bytes[50], 1);

    // The mask function comes from its own setting, not from the record.
    PIP_CONFIGS expected = configs;
    expected.maskFunction = 0;
    EXPECT_EQ(ParsePipConfigs(bytes), expected);
}

TEST(PipConfigs, OnlyARecordOfItsExactSizeIsTakenAndOldAddressesAreIgnored)
{
    Bytes bytes = SerializePipConfigs(PIP_CONFIGS());
    PutU32(bytes, 16, 0x12345678);
    PutU32(bytes, 20, 0x9ABCDEF0);
    EXPECT_EQ(ParsePipConfigs(bytes), PIP_CONFIGS());
    for (const size_t size : {0, 51, 53, 56}) {
        Bytes other = bytes;
        other.resize(size);
        EXPECT_FALSE(ParsePipConfigs(other)) << size;
    }
}

TEST(PipConfigs, FieldsOutOfRangeAreClampedAndNonNumbersTakeTheirDefaults)
{
    Bytes bytes = SerializePipConfigs(PIP_CONFIGS());
    PutU32(bytes, 0, std::bit_cast<uint32_t>(std::nanf("")));
    PutU32(bytes, 4, std::bit_cast<uint32_t>(1e30f));
    // Infinity counts as no number: a scale of 0.6 survives the round trip above, so the 1
    // expected here is not a lower limit being applied.
    PutU32(bytes, 8, std::bit_cast<uint32_t>(-INFINITY));
    // -5 is stored as 0xFFFFFFFB and has to be read back as signed to end at 0; read as unsigned
    // it would be clamped from above instead.
    PutU32(bytes, 24, uint32_t(-5));
    PutU32(bytes, 28, 1000);
    PutU32(bytes, 32, 0x7FFFFFFF);
    PutU32(bytes, 36, 2000000000);
    PutU32(bytes, 40, 0);
    const auto configs = ParsePipConfigs(bytes);
    ASSERT_TRUE(configs);
    EXPECT_EQ(configs->offsetX, 0);
    EXPECT_EQ(configs->offsetY, 2);
    EXPECT_EQ(configs->scale, 1);
    EXPECT_EQ(configs->movieVolume, 0);
    EXPECT_EQ(configs->borderThreshold, 99);
    EXPECT_EQ(configs->bwThreshold, 255);
    EXPECT_EQ(configs->channelSmoothing, 99);
    EXPECT_EQ(configs->kxThreshold, 1);
}

TEST(PipConfigs, DefaultsKeepTheStartUpChoiceAndThePlacementFollowsTheRecord)
{
    PIP_CONFIGS configs;
    // Differs from the 255 expected below, so the check shows that SetDefaults resets opacity
    // while openAtStart survives.
    configs.opacity = 3;
    configs.openAtStart = true;
    configs.SetDefaults();
    EXPECT_EQ(configs.opacity, 255);
    EXPECT_TRUE(configs.openAtStart);

    PipSettings settings;
    configs.offsetX = 0.4f;
    configs.offsetY = -0.4f;
    configs.scale = 0.6f;
    configs.effectOverPip = false;
    settings.Set(configs);
    const LayerPlacement placement = settings.Placement();
    EXPECT_EQ(placement.x, 0.4f);
    EXPECT_EQ(placement.y, -0.4f);
    EXPECT_EQ(placement.scale, 0.6f);
    EXPECT_FALSE(placement.belowPackages);
    EXPECT_TRUE(placement.animatesMainPicture);
}

} // namespace
