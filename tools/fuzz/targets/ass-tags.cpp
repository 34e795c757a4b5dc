// The override tags of one event: the input is the block between braces, drawn at three moments of the event.

#include "harness/FuzzHarness.h"
#include "harness/SubtitleDrawing.h"
#include "subtitles/render/RenderedTextSubtitle.h"

namespace {

// Ends with an open brace, so the input's first byte is already inside the override block. The
// event lasts from 0 to 4 seconds.
constexpr std::string_view kScript = "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n"
                                     "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                                     "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
                                     "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
                                     "MarginV, Encoding\nStyle: Default,Sans,28,&H00FFFFFF,&H000000FF,&H00000000,"
                                     "&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1\n\n[Events]\nFormat: Layer, "
                                     "Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                     "Dialogue: 0,0:00:00.00,0:00:04.00,Default,,0,0,0,,{";
// Closes the block and gives the tags text to act on, even with an empty input. An input with a
// closing brace of its own ends the block sooner, and its remainder becomes part of the event's
// text.
constexpr std::string_view kText = "}Sing {\\k50}along\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication(ApplicationKind::Gui);
    // The event is one line of the script.
    std::string event(AsText(InputOf(data, size)));
    // A line break would end the Dialogue line, and what follows it would be read as further lines
    // of the script.
    std::ranges::replace(event, '\n', ' ');
    std::ranges::replace(event, '\r', ' ');
    const std::string script = std::string(kScript) + event + std::string(kText);
    // The subtitle is given the lock's address, so the lock must outlive it.
    static CCritSec lock;
    const auto subtitle = MakeCom<CRenderedTextSubtitle>(&lock);
    if (subtitle->OpenFromMemory(AsBytes(script), kDefaultCharSet, "fuzz"))
        DrawThreeTimes(*subtitle);
    return 0;
}
