// Matroska and WebM files through the Matroska source, played whole and from the middle.

#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CMatroskaSourceFilter>(data, size, ".mkv");
}
