// Movie files, parsed and drawn as the player draws them: the first frames one after another, a jump to the middle
// and back, at a small size.

#include "content/swf/FlashPlayer.h"
#include "harness/FuzzHarness.h"

#include <QByteArray>

namespace {

constexpr int kFramesDrawn = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication(ApplicationKind::Gui);
    const ByteSpan input = InputOf(data, size);
    FlashPlayer player(QSize(48, 36));
    if (!player.LoadMovieData(QByteArray(reinterpret_cast<const char*>(input.data()), qsizetype(input.size()))))
        return 0;
    for (int i = 0; i < kFramesDrawn; ++i)
        player.DrawNextFrame();
    player.GotoFrame(player.TotalFrames() / 2);
    player.GotoFrame(0);
    return 0;
}
