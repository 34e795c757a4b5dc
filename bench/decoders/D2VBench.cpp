/*
 * Measures MPEG-2 decoding through a DVD2AVI project against single-threaded ffmpeg, once over a
 * whole film and once for a single frame far into it. The film is generated, its pictures are
 * listed by ffprobe, and that list is turned into the text of a project, which the project reader
 * parses. Both benchmarks prepare film and project before the measured calls. Opening the decoder
 * is measured, as ffmpeg also has to open its input.
 */
#include "filters/containers/d2v/D2VDecoder.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/Process.h"

namespace {

constexpr int kFrames = 500;
constexpr uint32_t kSoughtFrame = 317;

QString Film()
{
    return FfmpegFixture("d2v-576.vob",
                         QString("-f lavfi -i 'testsrc2=s=720x576:r=25,noise=alls=9,scroll=h=0.0013:v=0.0007' "
                                 "-frames:v %1 -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 "
                                 "-flags +ildct+ilme -top 1 -f vob")
                             .arg(kFrames));
}

/// A project of the film, its GOPs at the sectors of its I frames.
d2v::Project ProjectOf(const QString& video)
{
    // ffprobe prints the fields in its own order, not in the order asked for: the position comes
    // first and the picture type second, as in "40960|I". The loop below depends on that.
    const QByteArray frames = OutputOf({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames",
                                        "-show_entries", "frame=pict_type,pkt_pos", "-of", "compact=p=0:nk=1", video});
    QByteArray index;
    for (const QByteArray& line : frames.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        // Passes over the empty piece after the last newline and lines without a one-letter
        // picture type.
        if (fields.size() < 2 || fields[1].size() != 1)
            continue;
        if (fields[1] == "I")
            index += "\n7 0 " + QByteArray::number(fields[0].toLongLong() / 2048, 16);
        index += " 2";
    }
    const QByteArray name = video.toLocal8Bit();
    // The file name is preceded by its length in bytes, hence the conversion to the local encoding
    // before counting. Each index line brings its own leading newline, so the first one leaves a
    // blank line after the header.
    const QByteArray text = "DVD2AVIProjectFile\n1\n" + QByteArray::number(name.size()) + " " + name +
                            "\n\nStream_Type=1,0,0\niDCT_Algorithm=2\nYUVRGB_Scale=1\nLuminance=128,0\n"
                            "Picture_Size=0,0,0,0,0,0\nField_Operation=0\nFrame_Rate=25000\nLocation=0,0,0,0\n" +
                            index + " 9\n";
    std::optional<d2v::Project> project = d2v::ReadProject(AsBytes(text), "/");
    if (!project)
        throw std::runtime_error("The project was refused");
    return *project;
}

std::unique_ptr<d2v::CD2VDecoder> Open(const d2v::Project& project)
{
    auto decoder = std::make_unique<d2v::CD2VDecoder>();
    // ProjectOf names a single file in the project, so one open file is enough.
    if (!decoder->Open(project, {*OpenFileForReading(project.files.at(0))}))
        throw std::runtime_error("The project did not open");
    return decoder;
}

/// Every frame in turn, as the source plays them.
void PlayThrough(const d2v::Project& project)
{
    const std::unique_ptr<d2v::CD2VDecoder> decoder = Open(project);
    // One buffer serves all frames; its rows are packed, as the stride passed below equals the row
    // size.
    std::vector<uint8_t> picture(decoder->OutputRowBytes() * size_t(decoder->OutputHeight()));
    for (uint32_t n = 0; n < project.frames.size(); ++n) {
        if (!decoder->GetFrame(n, picture.data(), ptrdiff_t(decoder->OutputRowBytes())))
            throw std::runtime_error("A frame was lost");
    }
}

void D2VProjectAt576Lines(benchmark::State& state)
{
    const QString film = Film();
    const d2v::Project project = ProjectOf(film);
    CompareWithPeer(state, 1.5, CpuTimeOfCall([&] { PlayThrough(project); }),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-threads", "1", "-i", film, "-f", "null", "-"}));
}

/// One frame far into the film, from a project just opened, against ffmpeg's seek to it and decoding of it.
void D2VSeekAt576Lines(benchmark::State& state)
{
    const QString film = Film();
    const d2v::Project project = ProjectOf(film);
    // Two decimals are exact at 25 frames a second, where a frame lasts 0.04 s: 317 / 25 = 12.68.
    const QString time = QString::number(kSoughtFrame / 25.0, 'f', 2);
    CompareWithPeer(state, 2.0, CpuTimeOfCall([&] {
                        const std::unique_ptr<d2v::CD2VDecoder> decoder = Open(project);
                        std::vector<uint8_t> picture(decoder->OutputRowBytes() * size_t(decoder->OutputHeight()));
                        if (!decoder->GetFrame(kSoughtFrame, picture.data(), ptrdiff_t(decoder->OutputRowBytes())))
                            throw std::runtime_error("The frame was not found");
                    }),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-threads", "1", "-ss", time, "-i", film, "-frames:v",
                                      "1", "-f", "null", "-"}));
}

BENCHMARK(D2VProjectAt576Lines)->Iterations(3);
BENCHMARK(D2VSeekAt576Lines)->Iterations(5);

} // namespace
