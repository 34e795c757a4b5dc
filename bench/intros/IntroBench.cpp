#include "content/frames/FrameEffects.h"
#include "karaoke/IntroRenderer.h"
#include "karaoke/LyricPainter.h"
#include "karaoke/Lyrics.h"
#include "support/Comparison.h"

#include <QGuiApplication>

namespace {

constexpr QSize kSize(1280, 720);
constexpr int kFps = 25;
constexpr int kSeconds = CMusicBoxEffectRenderer::kIntroSeconds;

/// Fonts need an application; the benchmarks draw off screen.
struct BenchApplication {
    const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    int argc = 1;
    const QGuiApplication application{argc, argv};
};

/// The first seconds of a song on the preview: the intro card, the lyric line and a frame effect on every frame.
void DrawIntroFrames(int effect, int variant = 0, int frameEffect = int(FrameEffect::MultiSplit))
{
    IntroSettings settings;
    settings.lyricFont = QFont(QStringLiteral("DejaVu Sans"));
    settings.lyricFont.setPixelSize(36);
    CMusicBoxEffectRenderer intro{uint32_t(effect)};
    intro.Feed(QStringLiteral("Evening Bell"), QStringLiteral("Kim"), kSize, settings);
    intro.Choose(effect, variant, 0);
    const Lyrics lyrics = *ParseLrc(QStringLiteral("[00:00.50]Over the hills the evening bell\n[00:05.00]Rings "
                                                   "for the ones who wander home\n"));
    CPreviewFrameEffects effects(kFps);
    effects.SelectEffect(frameEffect);
    Bytes source(size_t(kSize.width()) * kSize.height() * 4, 60), target(source.size());
    const Frame frame = Frame::Packed(source.data(), kSize), out = Frame::Packed(target.data(), kSize);
    for (int i = 0; i < kSeconds * kFps; ++i) {
        const double t = double(i) / kFps;
        intro.Draw(frame, t);
        DrawLyrics(frame, lyrics, t, LyricDisplayMode::PreviewLine, LyricStyle{}, LyricBackground::Picture);
        effects.Apply(out, frame, i);
    }
}

Measure FfmpegWith(const QString& filter)
{
    const QString source =
        QString("color=gray:s=%1x%2:r=%3:d=%4").arg(kSize.width()).arg(kSize.height()).arg(kFps).arg(kSeconds);
    return CpuTimeOfCommand({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", source, "-vf", filter, "-f", "null", "-"});
}

/// Our intro, lyric line and frame effect, against ffmpeg drawing a title that fades in and out with a lyric line
/// over the same frames (what its text drawing adds to its time).
void IntroAgainstDrawnText(benchmark::State& state, int effect)
{
    const BenchApplication application;
    const QString text = "drawtext=text='Evening Bell':fontsize=96:fontcolor=white:borderw=4:x=(w-tw)/2:y=h/4:"
                         "alpha='min(1,t/1.25)',drawtext=text='Over the hills the evening bell':fontsize=48:"
                         "fontcolor=yellow:borderw=3:x=(w-tw)/2:y=h-120";
    const Measure with = FfmpegWith(text);
    const Measure without = FfmpegWith("drawbox=w=2:h=2");
    CompareWithPeer(state, 3, CpuTimeOfCall([effect] { DrawIntroFrames(effect); }), [&] { return with() - without(); });
}

/// The same work against the time that its frames last: under 1, it holds the frame rate.
void IntroAgainstRealTime(benchmark::State& state, int effect, int variant, int frameEffect)
{
    const BenchApplication application;
    CompareWithPeer(state, 1, CpuTimeOfCall([=] { DrawIntroFrames(effect, variant, frameEffect); }),
                    [] { return double(kSeconds); });
}

/// Every intro, the outlined title (0) to the globe (8), against drawn text; and every intro in each of its variants
/// with the lyric line, over the fire dance, the dearest of the frame effects, and the first of each intro also over
/// the split picture, against real time.
const bool kRegistered = [] {
    for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
        const std::string label = "IntroAgainstDrawnText/" + std::to_string(effect);
        benchmark::RegisterBenchmark(label.c_str(), IntroAgainstDrawnText, effect)->Iterations(2);
    }
    constexpr std::array<int, CMusicBoxEffectRenderer::kEffectCount> kVariants{1, 5, 3, 3, 1, 2, 3, 2, 2};
    const auto add = [](int effect, int variant, FrameEffect frameEffect, const char* name) {
        const std::string label =
            "IntroAgainstRealTime/" + std::to_string(effect) + "." + std::to_string(variant) + "/" + name;
        benchmark::RegisterBenchmark(label.c_str(), IntroAgainstRealTime, effect, variant, int(frameEffect))
            ->Iterations(2);
    };
    for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
        add(effect, 0, FrameEffect::MultiSplit, "MultiSplit");
        for (int variant = 0; variant < kVariants[size_t(effect)]; ++variant)
            add(effect, variant, FrameEffect::FireDance, "FireDance");
    }
    return true;
}();

} // namespace
