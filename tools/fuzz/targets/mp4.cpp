// MP4 and QuickTime files through the MP4 source, played whole and from the middle.

#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CMP4SourceFilter>(data, size, ".mp4");
}
