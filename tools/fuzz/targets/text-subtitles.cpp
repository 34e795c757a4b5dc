// Every text subtitle reader, tried in turn as opening a file tries them, and then three pictures of what was read:
// at the start of an entry, in its middle and near the end of the whole script.

#include "harness/FuzzHarness.h"
#include "harness/SubtitleDrawing.h"
#include "subtitles/render/RenderedTextSubtitle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication(ApplicationKind::Gui);
    static CCritSec lock;
    const auto script = MakeCom<CRenderedTextSubtitle>(&lock);
    if (script->OpenFromMemory(InputOf(data, size), kDefaultCharSet, "fuzz"))
        DrawThreeTimes(*script);
    return 0;
}
