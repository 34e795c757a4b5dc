#include "pixmap/PixHalf.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kHalfSign = 0x8000;
constexpr uint32_t kHalfInfinity = 0x7C00;
constexpr uint32_t kHalfSmallestNormal = 0x0400;
constexpr uint32_t kFloatInfinity = 0x7F800000;
constexpr int kExtraMantissaBits = 13;
constexpr uint32_t kBiasDifference = (127 - 15) << 23;
/// Subnormal half floats are multiples of this.
constexpr float kSubnormalStep = 0x1p-24f;

uint32_t MagnitudeToHalf(float magnitude)
{
    constexpr uint32_t kFloatQuietBit = 0x00400000;
    constexpr uint32_t kHalfQuietNan = 0x7F00;
    constexpr uint32_t kHalfSignallingNan = 0x7D00;

    const auto bits = std::bit_cast<uint32_t>(magnitude);
    if (bits > kFloatInfinity)
        return bits & kFloatQuietBit ? kHalfQuietNan : kHalfSignallingNan;
    if (magnitude > 65536.0f)
        return kHalfInfinity;
    if (magnitude < kSubnormalStep)
        return 0;
    if (magnitude < kHalfSmallestNormal * kSubnormalStep)
        return uint32_t(std::lrint(magnitude / kSubnormalStep));
    const uint32_t rounding = (1 << (kExtraMantissaBits - 1)) - 1 + (bits >> kExtraMantissaBits & 1);
    return (bits - kBiasDifference + rounding) >> kExtraMantissaBits;
}

float MagnitudeToFloat(uint32_t half)
{
    if (half < kHalfSmallestNormal)
        return float(half) * kSubnormalStep;
    const uint32_t widened = half << kExtraMantissaBits;
    return std::bit_cast<float>(half >= kHalfInfinity ? widened | kFloatInfinity : widened + kBiasDifference);
}

} // namespace

uint16_t PixFloatToHalf(float value)
{
    return uint16_t((std::signbit(value) ? kHalfSign : 0) | MagnitudeToHalf(std::fabs(value)));
}

float PixHalfToFloat(uint16_t half)
{
    const float magnitude = MagnitudeToFloat(half & ~kHalfSign);
    return half & kHalfSign ? -magnitude : magnitude;
}
