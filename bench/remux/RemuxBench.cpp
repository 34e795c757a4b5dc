// Remuxing three minutes of 1080p film to Matroska and to DSM, against `ffmpeg -c copy` to Matroska.

#include "support/Comparison.h"
#include "support/Fixtures.h"

namespace {

QString Film()
{
    // Only ten seconds are encoded; the stream copy below then repeats them. `-stream_loop 17`
    // adds 17 passes to the first, so 18 × 10 s gives the 180 s film.
    const QString piece =
        FfmpegFixture("piece-1080.mkv", "-f lavfi -i testsrc2=s=1920x1080:r=25:d=10 -f lavfi -i anoisesrc=d=10 "
                                        "-c:v libx264 -preset veryfast -b:v 8M -g 50 -ac 2 -c:a aac");
    return FfmpegFixture("film-1080.mkv", "-stream_loop 17 -i " + Quoted(piece) + " -c copy");
}

void Remux(benchmark::State& state, const char* extension)
{
    const QString film = Film();
    // The extension is all that differs between the two benchmarks' graph-probe commands; no
    // argument names the container.
    const QString ours = ScratchPath(QStringLiteral("ours.") + extension);
    const QString peer = ScratchPath("peer.mkv");
    CompareWithPeer(state, 1.5, CpuTimeOfCommand({"graph-probe", film, "remux", ours}),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-y", "-i", film, "-map", "0", "-c", "copy", peer}));
}

} // namespace

BENCHMARK_CAPTURE(Remux, ToMatroska, "mkv")->Iterations(3);
BENCHMARK_CAPTURE(Remux, ToDsm, "dsm")->Iterations(3);
