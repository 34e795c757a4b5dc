// MPEG audio and ADTS files with their ID3 tags through the MPEG audio source.

#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CMpaSourceFilter>(data, size, ".mp3");
}
