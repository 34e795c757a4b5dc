#include "filters/decoders/mpeg2/Mpeg2Dec.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

namespace {

constexpr int kFrames = 500;

void DecodeFile(const QString& path)
{
    const Bytes stream = FileContents(path);
    CMpeg2Dec decoder;
    int frames = 0;
    const auto parse = [&] {
        while (decoder.Parse() != CMpeg2Dec::State::Buffer)
            frames += decoder.Info().display != nullptr;
    };
    decoder.Feed(stream);
    parse();
    decoder.FeedEnd();
    parse();
    if (frames != kFrames)
        throw std::runtime_error("Pictures were lost");
}

void Mpeg2At1080Lines(benchmark::State& state, const QString& coding)
{
    const QString path = FfmpegFixture(
        "1080.m2v",
        QString("-f lavfi -i 'testsrc2=s=1920x1080:r=25,noise=alls=9,scroll=h=0.0013:v=0.0007' -frames:v %1 "
                "-c:v mpeg2video -b:v 15M -maxrate 15M -bufsize 9M -g 12 -bf 2 %2")
            .arg(kFrames)
            .arg(coding));
    CompareWithPeer(state, 1.5, CpuTimeOfCall([&] { DecodeFile(path); }),
                    CpuTimeOfCommand({"ffmpeg", "-v", "error", "-threads", "1", "-i", path, "-f", "null", "-"}));
}

BENCHMARK_CAPTURE(Mpeg2At1080Lines, progressive, "")->Iterations(3);
BENCHMARK_CAPTURE(Mpeg2At1080Lines, interlaced, "-flags +ildct+ilme")->Iterations(3);

} // namespace
