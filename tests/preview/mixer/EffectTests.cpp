#include "Mix.h"
#include "platform/gfx/Device.h"
#include "preview/Preview.h"
#include "preview/mixer/EffectParams.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <cmath>

namespace {

constexpr QSize kProbeSize{352, 288};

/// A still and textured clip of the probe's output size, so that the mixer draws it at its own size.
QString TexturedClip()
{
    return FfmpegFixture("effects clip.mkv", "-f lavfi -i testsrc2=s=352x288:r=25:d=6 -c:v ffv1 -pix_fmt bgr0");
}

QByteArray Mixed(const QStringList& options)
{
    const QString out = ScratchPath("mixed.bgra");
    const QByteArray printed =
        OutputOf(QStringList{"graph-probe", TexturedClip(), "mix", out, "--seek", "5"} + options);
    EXPECT_EQ(printed.trimmed(), "352x288");
    return ToByteArray(FileContents(out));
}

/// What ffmpeg's filter makes of a frame of the probe's output.
QByteArray Filtered(const QByteArray& frame, const QString& filter)
{
    const QString in =
        ScratchFile("plain.bgra", ByteSpan(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
    return FfmpegOutput(
        QString("-f rawvideo -pix_fmt bgra -s 352x288 -i %1 -vf %2,format=bgra -f rawvideo").arg(Quoted(in), filter));
}

/// The largest difference of a colour byte, the alpha left out.
int LargestDifference(const QByteArray& a, const QByteArray& b)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 != 3)
            largest = std::max(largest, std::abs(uint8_t(a[i]) - uint8_t(b[i])));
    }
    return largest;
}

void Register(Effect3DParamTable& table)
{
    std::lock_guard lock(table.Mutex());
    table.BuildDefaults(kProbeSize);
}

} // namespace

TEST(Effects, InvertGrayScaleAndTintsAreFfmpegsFilters)
{
    const QByteArray plain = Mixed({});
    const struct {
        QStringList options;
        QString filter;
        int tolerance;
    } cases[] = {
        {{"--effect", "11"}, "negate", 2},
        {{"--effect", "9"}, "colorchannelmixer=.299:.587:.114:0:.299:.587:.114:0:.299:.587:.114", 2},
        {{"--tint", "255,132,163"}, "colorchannelmixer=rr=1:gg=132/255:bb=163/255", 1},
        {{"--tint", "139,139,255"}, "colorchannelmixer=rr=139/255:gg=139/255:bb=1", 1},
    };
    for (const auto& [options, filter, tolerance] : cases) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const QByteArray mixed = Mixed(options);
        EXPECT_LE(LargestDifference(mixed, Filtered(plain, filter)), tolerance);
        EXPECT_GT(LargestDifference(mixed, plain), 40);
    }
}

TEST(Effects, TheAnimationsFollowTheirCounters)
{
    Effect3DParamTable& table = Effect3DParamTable::Instance();
    Register(table);
    CShaderSceneEffect effect(25, kProbeSize);
    const auto value = [&](int number, size_t param) {
        std::lock_guard lock(table.Mutex());
        return table[number][param].value;
    };
    // Swirl's centre runs up and down in hundredths: at its counter's 30, 130 (on the way back) and 150.
    const std::pair<int, std::array<float, 2>> swirl[] = {{30, {0.3f, 0.7f}}, {130, {0.7f, 0.3f}}, {150, {0.5f, 0.5f}}};
    for (int counter = 0; const auto& [at, centre] : swirl) {
        for (; counter <= at; ++counter)
            effect.Animate(18);
        EXPECT_NEAR(value(18, 0)[0], centre[0], 1e-5) << at;
        EXPECT_NEAR(value(18, 0)[1], centre[1], 1e-5) << at;
    }

    // Auto Color at 90 degrees a second and 25 frames a second turns 3.6 degrees a frame.
    {
        std::lock_guard lock(table.Mutex());
        table[43][1].value[0] = 90;
    }
    for (int i = 0; i < 26; ++i)
        effect.Animate(43);
    EXPECT_NEAR(value(43, 0)[0], std::cos(90 * std::numbers::pi / 180), 1e-5);
    EXPECT_NEAR(value(43, 0)[1], 1, 1e-5);

    // A pulse halves its bound each frame until it underflows; then the parameters stand, until it starts again.
    for (const int number : {22, 41}) {
        int frames = 0;
        std::array<float, 4> last{};
        for (; frames < 400; ++frames) {
            effect.Animate(number);
            std::lock_guard lock(table.Mutex());
            if (table[number][0].max == 0)
                break;
            last = table[number][0].value;
        }
        EXPECT_GT(frames, 100) << number;
        EXPECT_LT(frames, 200) << number;
        effect.Animate(number);
        EXPECT_EQ(value(number, 0), last) << number;
        {
            std::lock_guard lock(table.Mutex());
            table[number][0].max = 45;
        }
        effect.Animate(number);
        EXPECT_NE(value(number, 0), last) << number;
    }
}

TEST(Effects, EveryShaderCompilesOnceAndZeroKeepsTheLoadedOne)
{
    auto device = gfx::Device::Create();
    ASSERT_TRUE(device);
    CShaderSceneEffect effect(25, kProbeSize);
    ASSERT_EQ((*device)->Run([&](gfx::Context&) {
        for (int kind = 7; kind <= 45; ++kind) {
            effect.LoadShader(PostProcessingIdOfIndex(kind));
            EXPECT_TRUE(effect.HasShader()) << "effect " << kind;
        }
        effect.LoadShader(711);
        effect.LoadShader(0);
        EXPECT_EQ(effect.CurrentShader(), 711);
        EXPECT_EQ(effect.Compilations(), 39);
        return S_OK;
    }),
              S_OK);
}

TEST(Effects, ScenesAndEffectsLeaveTheFrameOnlyThroughTheirTargets)
{
    Mix mix;
    int spriteRequests = 0;
    mix.Engine().SetSpriteClipRequest([&] { ++spriteRequests; });
    mix.Show(mix.Record(SourceKind::Player), Clip::Plain(0xFF20A040));
    // Without a karaoke title there is no scene to draw, and no sprite clip is asked for.
    mix.effects.karaokeScene = 3;
    EXPECT_EQ(mix.Render().pixel(320, 180), 0xFF20A040);
    EXPECT_EQ(spriteRequests, 0);

    // With one, the scene stands in for the title, and the sprite clip is asked for once.
    mix.Show(mix.Record(SourceKind::KaraokeTitle), Clip::Plain(0xFFE0E0E0));
    mix.Render();
    mix.Render();
    EXPECT_EQ(spriteRequests, 1);

    // The tilted picture shows its background around the mixed picture.
    mix.effects.karaokeScene = 0;
    mix.effects.postProcessingKind = 5;
    const QImage tilted = mix.Render();
    EXPECT_NE(tilted.pixel(320, 10), 0xFFE0E0E0);
    EXPECT_LE(ColourDistance(tilted.pixel(320, 180), 0xFFE0E0E0), 2);

    EXPECT_EQ(mix.Engine().GetFrameRate(), 0);
    EXPECT_EQ(mix.Engine().GetUILayer(), nullptr);
    EXPECT_EQ(mix.Engine().Terminate(), S_OK);
    QImage frame(640, 360, QImage::Format_ARGB32);
    EXPECT_EQ(mix.Engine().Render({frame.bits(), size_t(frame.sizeInBytes())}), E_UNEXPECTED);
}

TEST(Effects, TheCubeRollsThenYawsAsTheDeviceTurnsIt)
{
    Mix mix;
    mix.Show(mix.Record(SourceKind::Player), Clip::Plain(0xFF0000FF));
    mix.effects.postProcessingKind = 1;
    // A quarter turn of yaw after an eighth of roll, 0.5 of the cube's time: two faces meet at a level edge, nearest
    // the eye, and the cube stands 105 pixels above and below it. Turned the other way round, one face looks at the
    // eye as a diamond 163 pixels high on each side.
    QImage frame;
    for (int i = 0; i <= 208; ++i)
        frame = mix.Render();
    int covered = 0;
    for (int y = 0; y < frame.height(); ++y)
        covered += qBlue(frame.pixel(frame.width() / 2, y)) >= 60;
    EXPECT_NEAR(covered, 210, 12);
}

TEST(Effects, TheLensWandersOverThePicture)
{
    const std::pair<int64_t, std::array<float, 2>> places[] = {
        {0, {1, -1}}, {5000, {0, 2 * std::abs(std::sin(0.5f)) - 1}}, {10000, {-1, 2 * std::abs(std::sin(1.0f)) - 1}}};
    for (const auto& [time, place] : places) {
        const auto offsets = scene::CRippleSceneEffect::LensOffsets(time);
        EXPECT_NEAR(offsets[0], place[0], 1e-5) << time;
        EXPECT_NEAR(offsets[1], place[1], 1e-5) << time;
    }
}
