// Splitting ten minutes of 720p film, against `ffmpeg -c copy`.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"

namespace {

QString Film(const QString& extension, int repeats)
{
    const QString piece =
        FfmpegFixture("piece.mkv", "-f lavfi -i testsrc2=s=1280x720:r=25:d=10 -f lavfi -i anoisesrc=d=10 "
                                   "-c:v libx264 -preset veryfast -b:v 4M -g 50 -ac 2 -c:a aac");
    return FfmpegFixture("film." + extension,
                         QString("-stream_loop %1 -i %2 -c copy").arg(repeats - 1).arg(Quoted(piece)));
}

double PeakMegabytes(const QString& film)
{
    return double(RunProcess({"graph-probe", film, "packets"}).peakMemoryBytes) / (1 << 20);
}

void Demultiplex(benchmark::State& state, const char* extension)
{
    const QString film = Film(extension, 60);
    CompareWithPeer(state, 1.5, CpuTimeOfCommand({"graph-probe", film, "packets"}),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-i", film, "-c", "copy", "-f", "null", "-"}));
    state.counters["mb_at_1_min"] = PeakMegabytes(Film(extension, 6));
    state.counters["mb_at_10_min"] = PeakMegabytes(film);
}

} // namespace

BENCHMARK_CAPTURE(Demultiplex, Mp4, "mp4")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, Matroska, "mkv")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, TransportStream, "ts")->Iterations(5);
