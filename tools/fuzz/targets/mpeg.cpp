// Program, transport and elementary streams through the MPEG source, played whole and from the middle.

#include "filters/splitters/mpeg/MpegSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CMpegSourceFilter>(data, size, ".mpg");
}
