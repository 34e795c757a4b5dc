// Grabbing 1280 x 720 of the screen at 25 frames a second for ten seconds, as the screen capture does, against ffmpeg's
// own grab of the same area to a null output: the processor time of each.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QFile>

namespace {

constexpr int kFrames = 250;

void GrabScreen(benchmark::State& state)
{
    const XServer server;
    const QString background = ScratchPath("bench background.png");
    if (!QFile::exists(background))
        RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1366x768", "-frames:v",
                    "1", background});
    RunProcess({"display", "-window", "root", background});
    const QString name = qEnvironmentVariable("DISPLAY");
    CompareWithPeer(state, 1.0,
                    CpuTimeOfCommand({"graph-probe", "screen://43,24,1280,720", "grab", "/dev/null", "--frames",
                                      QString::number(kFrames)}),
                    CpuTimeOfCommand({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-framerate",
                                      "25", "-video_size", "1280x720", "-i", name + "+43,24", "-frames:v",
                                      QString::number(kFrames), "-f", "null", "-"}));
}

} // namespace

BENCHMARK(GrabScreen)->Iterations(3)->Unit(benchmark::kMillisecond);
