// Splitting ten minutes of film in each container, against `ffmpeg -c copy`.

#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"

namespace {

/// Ten seconds of each kind of stream that the containers carry, encoded once and copied into the film.
struct Piece {
    const char* name;
    const char* codecs;
};

constexpr Piece kH264Aac{"piece.mkv", "-c:v libx264 -preset veryfast -b:v 4M -g 50 -ac 2 -c:a aac"};
constexpr Piece kMpeg2Mp2{"piece.vob", "-c:v mpeg2video -b:v 4M -maxrate 8M -bufsize 1835k -g 12 -ac 2 -c:a mp2 "
                                       "-b:a 192k"};
constexpr Piece kTheoraVorbis{"piece.ogv", "-c:v libtheora -b:v 4M -g 50 -ac 2 -c:a libvorbis"};
// PieceFile always supplies a picture as well as sound, so -vn is needed to leave the picture out.
constexpr Piece kMp3{"piece.mp3", "-vn -ac 2 -c:a libmp3lame -b:a 192k"};

// ffmpeg picks the container from the extension in the piece's name.
QString PieceFile(const Piece& piece)
{
    return FfmpegFixture(piece.name, QString("-f lavfi -i testsrc2=s=1280x720:r=25:d=10 -f lavfi -i anoisesrc=d=10 ") +
                                         piece.codecs);
}

QString Film(const Piece& piece, const QString& extension, int repeats)
{
    // -stream_loop counts the repeats after the first pass, hence the minus one: 60 pieces of ten
    // seconds need 59 and make ten minutes. The streams are copied, so lengthening the film
    // encodes nothing again.
    return FfmpegFixture("film." + extension,
                         QString("-stream_loop %1 -i %2 -c copy").arg(repeats - 1).arg(Quoted(PieceFile(piece))));
}

double PeakMegabytes(const QString& film)
{
    // The peak is that of the probe's own process, in units of 1,048,576 bytes.
    return double(RunProcess({"graph-probe", film, "packets"}).peakMemoryBytes) / (1 << 20);
}

void Demultiplex(benchmark::State& state, const Piece& piece, const char* extension)
{
    const QString film = Film(piece, extension, 60);
    CompareWithPeer(state, 0.7, CpuTimeOfCommand({"graph-probe", film, "packets"}),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-i", film, "-c", "copy", "-f", "null", "-"}));
    // Taken in separate runs, outside the timed comparison. Two similar figures mean that memory
    // does not grow with the film's length; a splitter that kept its packets would show far more
    // at ten minutes than at one.
    state.counters["mb_at_1_min"] = PeakMegabytes(Film(piece, extension, 6));
    state.counters["mb_at_10_min"] = PeakMegabytes(film);
}

} // namespace

// The four containers given kH264Aac hold the same encoded streams, so their results differ by the
// container and not by the coding.
BENCHMARK_CAPTURE(Demultiplex, Mp4, kH264Aac, "mp4")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, Matroska, kH264Aac, "mkv")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, TransportStream, kH264Aac, "ts")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, ProgramStream, kMpeg2Mp2, "vob")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, FlashVideo, kH264Aac, "flv")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, Ogg, kTheoraVorbis, "ogv")->Iterations(5);
BENCHMARK_CAPTURE(Demultiplex, MpegAudio, kMp3, "mp3")->Iterations(5);
