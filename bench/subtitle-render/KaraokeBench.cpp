/*
 * Compares the CPU time of drawing a karaoke script with that of ffmpeg's subtitle filter on the
 * same script. A generated script goes to both sides: ours opens it, renders every frame through a
 * queue without a thread and blends it into one buffer, while ffmpeg runs once with the filter and
 * once without. The difference of the two ffmpeg runs leaves out the cost of making and discarding
 * the frames. Size, frame rate and length are shared constants, so both sides do the same number
 * of frames.
 */
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicQueue.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"

#include <QGuiApplication>

namespace {

constexpr QSize kSize(1280, 720);
constexpr int kFps = 25;
// Must stay below 60: the script writes its times with the minute fixed at zero and only the
// seconds varying.
constexpr int kSeconds = 56;
constexpr int kVerseSeconds = 4;

/// Two lines at a time, new ones with each verse. `motion` is put before each syllable, with its times as %1 and %2.
QString WriteScript(const QString& opening, const QString& motion)
{
    const QStringList words =
        QString("Morning light is falling over quiet water while we sing another song of home and "
                "every distant voice joins")
            .split(u' ');
    constexpr int kSyllables = 7;
    // Seven syllables take 3850 ms, so the last one ends within its verse of 4 s.
    constexpr int kSyllableMilliseconds = 550;
    QString script = "[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\nScaledBorderAndShadow: yes\n"
                     "[V4+ Styles]\nStyle: "
                     "Default,Arial,56,&HFFFFFF,&H00FFFF,&H802000,&H80000000,-1,0,0,0,100,100,0,0,1,3,2,2,20,20,20,1\n"
                     "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    for (int line = 0; line < 2 * kSeconds / kVerseSeconds; ++line) {
        // The integer division comes first and pairs the lines: 0 and 1 start at 0 s, 2 and 3 at 4
        // s, and so on up to 26 and 27 at 52 s.
        const int start = line / 2 * kVerseSeconds;
        script +=
            QString::asprintf("Dialogue: 0,0:00:%02d.00,0:00:%02d.00,Default,,0,0,0,,", start, start + kVerseSeconds);
        script += QString("{\\blur2\\fad(200,200)%1}").arg(opening.arg(line % 2 ? 680 : 600));
        for (int i = 0; i < kSyllables; ++i) {
            // The fill is given in hundredths of a second but the motion in milliseconds from the
            // line's start: the second syllable gets a fill of 55 and the times 550 and 1100.
            script += QString("{\\kf%1%2}")
                          .arg(kSyllableMilliseconds / 10)
                          .arg(motion.arg(i * kSyllableMilliseconds).arg((i + 1) * kSyllableMilliseconds));
            script += words[(line * 3 + i) % words.size()] + u' ';
        }
        script += u'\n';
    }
    return ScratchFile("karaoke.ass", AsBytes(script.toUtf8()));
}

void DrawAllFrames(const QString& path)
{
    // Declared before the subtitle, which is given its address, and so destroyed after it.
    CCritSec lock;
    CRenderedTextSubtitle subtitle(&lock);
    // Opening is part of the measured job, so the time to parse the script counts on our side as
    // it does on ffmpeg's.
    if (!subtitle.Open(path))
        throw std::runtime_error("cannot read the script");
    CMemSubPicAllocator allocator(kSize);
    CSubPicQueueNoThread queue(allocator);
    queue.SetSubPicProvider(&subtitle);
    Bytes pixels(size_t(kSize.width() * kSize.height() * 4));
    const SubPicBufferDesc frame{kSize.width(), kSize.height(), kSize.width() * 4, pixels.data()};
    for (int i = 0; i < kSeconds * kFps; ++i) {
        const ComPtr<ISubPic> picture = queue.LookupSubPic(i * kUnitsPerSecond / kFps);
        const SubPicBlitRects rects = picture->GetBlitRects(kSize).value();
        picture->AlphaBlt(rects.source, rects.destination, &frame);
    }
}

Measure FfmpegWith(const QString& filter)
{
    const QString source =
        QString("color=black:s=%1x%2:r=%3:d=%4").arg(kSize.width()).arg(kSize.height()).arg(kFps).arg(kSeconds);
    return CpuTimeOfCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-vf", filter, "-f", "null", "-"});
}

/// Drawing and blending, against what the subtitle filter adds to ffmpeg's time for writable frames.
void Karaoke(benchmark::State& state, const char* opening, const char* motion)
{
    // Has to be set before the application object is built, since Qt chooses its platform plugin
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const QGuiApplication application(argc, argv);

    const QString path = WriteScript(opening, motion);
    const Measure with = FfmpegWith("ass=" + path);
    const Measure without = FfmpegWith("drawbox=w=2:h=2");
    CompareWithPeer(state, 2, CpuTimeOfCall([&] { DrawAllFrames(path); }), [&] { return with() - without(); });
}

BENCHMARK_CAPTURE(Karaoke, ChangingColor, R"(\pos(640,%1))", R"(\3c&H802000&\t(%1,%2,\3c&H0000C0&))")->Iterations(3);
BENCHMARK_CAPTURE(Karaoke, MovingAndGrowing, R"(\move(600,%1,680,%1))", R"(\fscy100\t(%1,%2,\fscy130))")->Iterations(3);

} // namespace
