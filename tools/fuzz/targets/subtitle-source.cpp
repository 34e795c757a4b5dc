// Text subtitle files of every format, served as ASS events with a header of their styles by the subtitle source.

#include "filters/splitters/subtitles/SubtitleSource.h"
#include "harness/SplitterHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FeedSourceOf<CSubtitleSourceASS>(data, size, ".srt");
}
