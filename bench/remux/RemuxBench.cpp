// Remuxing three minutes of 1080p film to Matroska and to DSM, against `ffmpeg -c copy` to Matroska.

#include "support/Comparison.h"
#include "support/Fixtures.h"

namespace {

QString Film()
{
    const QString piece =
        FfmpegFixture("piece-1080.mkv", "-f lavfi -i testsrc2=s=1920x1080:r=25:d=10 -f lavfi -i anoisesrc=d=10 "
                                        "-c:v libx264 -preset veryfast -b:v 8M -g 50 -ac 2 -c:a aac");
    return FfmpegFixture("film-1080.mkv", "-stream_loop 17 -i " + Quoted(piece) + " -c copy");
}

void RemuxToMatroska(benchmark::State& state)
{
    const QString film = Film();
    const QString ours = ScratchPath("ours.mkv");
    const QString peer = ScratchPath("peer.mkv");
    CompareWithPeer(state, 1.5, CpuTimeOfCommand({"graph-probe", film, "remux", ours}),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-y", "-i", film, "-map", "0", "-c", "copy", peer}));
}

/// To DSM, against the same peer: ffmpeg writes no DSM.
void RemuxToDsm(benchmark::State& state)
{
    const QString film = Film();
    const QString ours = ScratchPath("ours.dsm");
    const QString peer = ScratchPath("peer.mkv");
    CompareWithPeer(state, 1.5, CpuTimeOfCommand({"graph-probe", film, "remux", ours}),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-y", "-i", film, "-map", "0", "-c", "copy", peer}));
}

} // namespace

BENCHMARK(RemuxToMatroska)->Iterations(3);
BENCHMARK(RemuxToDsm)->Iterations(3);
