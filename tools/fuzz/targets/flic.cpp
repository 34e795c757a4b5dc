// FLI and FLC animations through the FLIC source, which decodes them.

#include "filters/containers/flic/FLICSource.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CFLICSource>(data, size, size % 2 ? ".fli" : ".flc");
}
