// Ogg files through the Ogg source, played whole and from the middle.

#include "filters/splitters/ogg/OggSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<COggSourceFilter>(data, size, ".ogg");
}
