// The picture in picture's stored settings record, as the panel reads it from the profile: whatever it takes comes
// back the same through its own stored form, and every field lies in its range.

#include "content/PipConfigs.h"
#include "harness/FuzzHarness.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<PIP_CONFIGS> read = ParsePipConfigs(ByteSpan(data, size));
    if (!read)
        return 0;
    const bool inRange = std::isfinite(read->offsetX) && std::abs(read->offsetX) <= 2 && std::isfinite(read->offsetY) &&
                         std::abs(read->offsetY) <= 2 && read->scale >= 0.2f && read->scale <= 1 &&
                         read->movieVolume >= 0 && read->movieVolume <= 100 && read->borderThreshold >= 0 &&
                         read->borderThreshold <= 99 && read->channelSmoothing >= 0 && read->channelSmoothing <= 99 &&
                         read->kxThreshold >= 1 && read->kxThreshold <= 99;
    if (!inRange || ParsePipConfigs(SerializePipConfigs(*read)) != read)
        std::abort();
    return 0;
}
