// Files of bare DTS frames through the raw source, and the filter that takes a DVD's packet headers off them.

#include "harness/RawSurround.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FeedRawSurround(data, size, ".dts");
    return 0;
}
