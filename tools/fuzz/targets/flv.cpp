// Flash Video files, their script data (AMF0) with them, through the Flash Video source.

#include "filters/splitters/flv/FLVSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CFLVSourceFilter>(data, size, ".flv");
}
