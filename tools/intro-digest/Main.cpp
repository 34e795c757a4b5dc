// Prints a digest of every frame of the song intros, in each of their variants and with each family of the sprite
// lanes that the processor has, so that two builds can be compared frame by frame:
//   intro-digest [EFFECT...]

#include "karaoke/IntroRenderer.h"
#include "karaoke/SpriteLanes.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr QSize kSize(1280, 720);
constexpr int kFps = 25;
// Variants of each effect, indexed by its number. An effect added without an entry here would
// count 0 and print nothing.
constexpr std::array<int, CMusicBoxEffectRenderer::kEffectCount> kVariants{1, 5, 3, 3, 1, 2, 3, 2, 2};

// The multiplication wraps modulo 2^64, and the order of the bytes counts as well as their values.
// Changing a constant makes new digests useless against older output.
uint64_t Digest(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

/// A gradient to draw over, bottom row first as the preview's frames are.
std::vector<uint8_t> Background()
{
    std::vector<uint8_t> bytes(size_t(kSize.width()) * kSize.height() * 4);
    QImage image(bytes.data(), kSize.width(), kSize.height(), kSize.width() * 4, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, kSize.width(), kSize.height());
    sky.setColorAt(0, QColor(30, 60, 90));
    sky.setColorAt(1, QColor(70, 30, 60));
    painter.fillRect(image.rect(), sky);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's fonts need the application object, so it comes before the first QFont.
    QGuiApplication application(argc, argv);
    std::vector<int> effects;
    for (int i = 1; i < argc; ++i)
        effects.push_back(std::atoi(argv[i]));
    if (effects.empty())
        for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect)
            effects.push_back(effect);
    IntroSettings settings;
    settings.lyricFont = QFont(QStringLiteral("DejaVu Sans"));
    settings.lyricFont.setPixelSize(36);
    const std::vector<uint8_t> background = Background();
    std::vector<uint8_t> bytes(background.size());
    // A view of `bytes`, so what is drawn into it is what gets digested; the vector must not be
    // resized after this.
    const Frame frame = Frame::Packed(bytes.data(), kSize);
    const char* names[]{"plain", "sse2", "avx2"};
    for (LaneFamily family : {LaneFamily::Plain, LaneFamily::Sse2, LaneFamily::Avx2}) {
        // Relies on the families' values rising with ability: where Sse2 is detected, plain and
        // sse2 run and avx2 is skipped.
        if (family > DetectedLaneFamily())
            continue;
        SetSpriteLaneFamily(family);
        for (int effect : effects) {
            for (int variant = 0; variant < kVariants[size_t(effect)]; ++variant) {
                // Effect 6 runs with backdrops 0 to 3, the others with 0 alone: its 3 variants
                // make 12 runs per family.
                for (int backdrop = 0; backdrop < (effect == 6 ? 4 : 1); ++backdrop) {
                    // Made anew for each combination, so that no state of the renderer carries
                    // over.
                    CMusicBoxEffectRenderer intro{uint32_t(effect)};
                    intro.Feed(QStringLiteral("Evening Bell"), QStringLiteral("Kim"), kSize, settings);
                    intro.Choose(effect, variant, backdrop);
                    for (int i = 0; i < CMusicBoxEffectRenderer::kIntroSeconds * kFps; ++i) {
                        // The intro is drawn over what the buffer holds, so without this each
                        // digest would depend on the frames before it.
                        std::memcpy(bytes.data(), background.data(), bytes.size());
                        // The time is in seconds: frame 30 is drawn at 1.2.
                        intro.Draw(frame, double(i) / kFps);
                        std::printf("%d.%d.%d %s %d %016llx\n", effect, variant, backdrop, names[int(family)], i,
                                    (unsigned long long)Digest(bytes));
                    }
                }
            }
        }
    }
    return 0;
}
