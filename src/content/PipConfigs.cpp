#include "content/PipConfigs.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

#include <bit>
#include <cmath>

namespace {

/// Where the record's two run-time slots and its padding lie.
constexpr size_t kOpacityPadding = 3;
constexpr size_t kPointerSlot = 4;
constexpr size_t kFlagPadding = 1;

constexpr float kOffsetLimit = 2;
constexpr float kSmallestScale = 0.2f;
constexpr float kLargestScale = 1;

float ReadFloat(ByteReader& in, float low, float high, float fallback)
{
    const float value = std::bit_cast<float>(in.U32LE());
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

int32_t ReadInt(ByteReader& in, int32_t low, int32_t high)
{
    return std::clamp(int32_t(in.U32LE()), low, high);
}

void WriteFloat(ByteWriter& out, float value)
{
    out.U32LE(std::bit_cast<uint32_t>(value));
}

} // namespace

void PIP_CONFIGS::SetDefaults()
{
    const bool keptOpenAtStart = openAtStart;
    *this = PIP_CONFIGS();
    openAtStart = keptOpenAtStart;
}

Bytes SerializePipConfigs(const PIP_CONFIGS& configs)
{
    Bytes bytes;
    ByteWriter out(bytes);
    WriteFloat(out, configs.offsetX);
    WriteFloat(out, configs.offsetY);
    WriteFloat(out, configs.scale);
    out.U8(configs.opacity);
    out.Put(Bytes(kOpacityPadding + 2 * kPointerSlot));
    for (const int32_t value : {configs.movieVolume, configs.borderThreshold, configs.bwThreshold,
                                configs.channelSmoothing, configs.kxThreshold, configs.maskFunction})
        out.U32LE(uint32_t(value));
    for (const bool flag : {configs.effectOverPip, configs.dynamicBackground, configs.openAtStart})
        out.U8(flag ? 1 : 0);
    out.Put(Bytes(kFlagPadding));
    return bytes;
}

std::optional<PIP_CONFIGS> ParsePipConfigs(ByteSpan bytes)
{
    if (bytes.size() != kPipConfigsBytes)
        return std::nullopt;
    const PIP_CONFIGS defaults;
    PIP_CONFIGS configs;
    ByteReader in(bytes);
    configs.offsetX = ReadFloat(in, -kOffsetLimit, kOffsetLimit, defaults.offsetX);
    configs.offsetY = ReadFloat(in, -kOffsetLimit, kOffsetLimit, defaults.offsetY);
    configs.scale = ReadFloat(in, kSmallestScale, kLargestScale, defaults.scale);
    configs.opacity = in.U8();
    in.Skip(kOpacityPadding + 2 * kPointerSlot);
    configs.movieVolume = ReadInt(in, 0, 100);
    configs.borderThreshold = ReadInt(in, 0, 99);
    configs.bwThreshold = ReadInt(in, 0, 255);
    configs.channelSmoothing = ReadInt(in, 0, 99);
    configs.kxThreshold = ReadInt(in, 1, 99);
    in.Skip(sizeof(int32_t)); // The mask function comes from its own setting.
    configs.effectOverPip = in.U8() != 0;
    configs.dynamicBackground = in.U8() != 0;
    configs.openAtStart = in.U8() != 0;
    return configs;
}

LayerPlacement PipSettings::Placement() const
{
    const PIP_CONFIGS configs = Get();
    return {.x = configs.offsetX,
            .y = configs.offsetY,
            .scale = configs.scale,
            .opacity = configs.opacity,
            .belowPackages = configs.effectOverPip,
            .animatesMainPicture = configs.dynamicBackground};
}
