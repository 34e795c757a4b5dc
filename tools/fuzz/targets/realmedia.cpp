// RealMedia files through the RealMedia source: its headers, index, slices, AAC frames and text streams.

#include "filters/splitters/realmedia/RealMediaSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CRealMediaSourceFilter>(data, size, ".rm");
}
