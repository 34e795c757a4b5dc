// DSM files, with their properties, attachments, chapters and index, through the DSM source.

#include "filters/splitters/dsm/DSMSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CDSMSourceFilter>(data, size, ".dsm");
}
