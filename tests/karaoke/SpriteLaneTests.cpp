#include "karaoke/IntroRenderer.h"
#include "karaoke/SpriteLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

/// The vector families that this processor has, each to be compared with the plain routine.
std::vector<LaneFamily> VectorFamilies()
{
    std::vector<LaneFamily> families;
    for (LaneFamily family : {LaneFamily::Sse2, LaneFamily::Avx2})
        if (family <= DetectedLaneFamily())
            families.push_back(family);
    return families;
}

/// Restores the detected family after a test that chose others.
struct FamilyChoice {
    ~FamilyChoice() { SetSpriteLaneFamily(DetectedLaneFamily()); }
};

/// Lays a run of `count` random pixels with the plain routine and with each vector family, and finds them the same.
template <class Below, class Lay>
void ExpectEveryFamilyAsPlain(int count, int round, Below& below, Lay lay)
{
    std::vector<uint8_t> start(size_t(count) * 4);
    for (uint8_t& byte : start)
        byte = uint8_t(below(256));
    std::vector<uint8_t> expected = start;
    lay(LaneFamily::Plain, expected.data());
    for (LaneFamily family : VectorFamilies()) {
        std::vector<uint8_t> laid = start;
        lay(family, laid.data());
        ASSERT_EQ(laid, expected) << "family " << int(family) << ", round " << round;
    }
}

TEST(SpriteLanes, EveryFamilyLaysRunsAsThePlainRoutineDoes)
{
    std::mt19937 random(17);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    constexpr int kWidth = 37, kHeight = 23, kStride = kWidth + 2;
    // Planes with their zero border: empty, whole and partly covered texels, as the edges of outlines have them, each
    // over a part of the sprite; and the squares of texels that each draws in.
    constexpr int kBlock = 4, kBlocksAcross = (kWidth + kBlock - 1) / kBlock;
    std::vector<std::vector<uint8_t>> planes(6, std::vector<uint8_t>(kStride * (kHeight + 2) + kLanePlanePadding));
    const size_t blocks = size_t(kBlocksAcross) * ((kHeight + kBlock - 1) / kBlock);
    std::vector<uint32_t> covered(blocks), whole(blocks);
    // And for each row of texels, a square across.
    std::vector<uint32_t> rowCovered(size_t(kBlocksAcross) * kHeight), rowWhole(rowCovered.size());
    for (size_t index = 0; index < planes.size(); ++index) {
        const int left = below(kWidth), top = below(kHeight);
        const int bottom = std::min(kHeight, top + 8 + below(kHeight)),
                  right = std::min(kWidth, left + 8 + below(kWidth));
        for (int y = index < 2 ? top / 2 : top; y < bottom; ++y) {
            for (int x = index < 2 ? left / 2 : left; x < right; ++x) {
                // The first two planes cover their parts wholly, as a fill does inside an outline.
                const int kind = index < 2 ? 1 : below(4);
                const int texel = kind == 0 ? 0 : kind == 1 ? 255 : below(256);
                planes[index][size_t((y + 1) * kStride + x + 1)] = uint8_t(texel);
                if (texel)
                    covered[size_t(y / kBlock * kBlocksAcross + x / kBlock)] |= 1u << index;
            }
        }
        for (size_t block = 0; block < blocks; ++block) {
            const int x0 = int(block) % kBlocksAcross * kBlock, y0 = int(block) / kBlocksAcross * kBlock;
            bool all = true;
            for (int y = y0; y < std::min(kHeight, y0 + kBlock); ++y)
                for (int x = x0; x < std::min(kWidth, x0 + kBlock); ++x)
                    all &= planes[index][size_t((y + 1) * kStride + x + 1)] == 255;
            if (all)
                whole[block] |= 1u << index;
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int bx = 0; bx < kBlocksAcross; ++bx) {
                bool any = false, all = true;
                for (int x = bx * kBlock; x < std::min(kWidth, (bx + 1) * kBlock); ++x) {
                    const uint8_t texel = planes[index][size_t((y + 1) * kStride + x + 1)];
                    any |= texel != 0;
                    all &= texel == 255;
                }
                rowCovered[size_t(y * kBlocksAcross + bx)] |= any ? 1u << index : 0;
                rowWhole[size_t(y * kBlocksAcross + bx)] |= all ? 1u << index : 0;
            }
        }
    }
    for (int round = 0; round < 800; ++round) {
        std::vector<LaneLayer> layers;
        const int count = 1 + below(9);
        for (int i = 0; i < count; ++i) {
            // Paint alphas of 0, 255 and between, which the vector families weigh apart.
            const int alpha = std::array{0, 255, 1, 254, below(256)}[size_t(below(5))];
            const int plane = below(6);
            layers.push_back({planes[size_t(plane)].data() + kStride + 1, below(256), below(256), below(256),
                              (int64_t(alpha) * 257 << 24) / 65280, below(3) == 0, 1u << plane});
        }
        LaneRun run;
        run.count = 1 + below(40);
        run.width = kWidth;
        run.height = kHeight;
        run.stride = kStride;
        run.layer = below(2) == 0;
        if (below(2) == 0) {
            run.covered = covered.data();
            run.whole = whole.data();
            run.block = kBlock;
            run.blocksAcross = kBlocksAcross;
            if (below(2) == 0) {
                run.rowCovered = rowCovered.data();
                run.rowWhole = rowWhole.data();
            }
        }
        run.shifts = std::ranges::any_of(layers, [](const LaneLayer& layer) { return layer.shifted; });
        // Starting off the sprite or on it, stepping at any angle and scale, so that runs leave and enter it.
        run.u = int64_t(below(kWidth + 8) - 4) << 16 | below(65536);
        run.v = int64_t(below(kHeight + 8) - 4) << 16 | below(65536);
        // Or slowly, as an enlarged sprite does, so that a group's pixels share squares.
        const bool slow = below(2) == 0;
        run.stepU = slow ? below(1 << 15) - (1 << 14) : below(6 << 16) - (3 << 16);
        run.stepV = slow ? below(1 << 13) - (1 << 12) : below(2 << 16) - (1 << 16);
        // Or along a row of texels, as a sprite that is not turned is laid.
        if (below(3) == 0)
            run.stepV = 0;
        run.shiftU = below(3 << 16) - (1 << 16);
        run.shiftV = below(3 << 16) - (1 << 16);
        ExpectEveryFamilyAsPlain(run.count, round, below, [&](LaneFamily family, uint8_t* pixels) {
            run.pixels = pixels;
            ShadeRun(family, run, layers);
        });
    }
}

/// A run over a flattened sprite of these texels, with its border, a picture's or a layer's at random.
template <class Below>
FlatRun FlatRunOver(const std::vector<uint8_t>& flat, int width, int height, int count, Below& below)
{
    FlatRun run;
    run.count = count;
    run.flat = flat.data();
    run.width = width;
    run.height = height;
    run.stride = width + 2;
    run.layer = below(2) == 0;
    return run;
}

TEST(SpriteLanes, EveryFamilyLaysFlattenedSpritesAsThePlainRoutineDoes)
{
    std::mt19937 random(29);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    constexpr int kWidth = 19, kHeight = 11, kStride = kWidth + 2;
    // Texels with their zero border: empty, opaque, equal to the one before and any bytes, which the blend's clamp
    // meets.
    std::vector<uint8_t> flat(size_t(kStride) * (kHeight + 2) * 4);
    for (int y = 1; y <= kHeight; ++y) {
        for (int x = 1; x <= kWidth; ++x) {
            uint8_t* texel = flat.data() + (size_t(y) * kStride + size_t(x)) * 4;
            const int kind = below(4);
            for (int c = 0; c < 4; ++c)
                texel[c] = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? texel[c - 4] : below(256));
        }
    }
    for (int round = 0; round < 400; ++round) {
        FlatRun run = FlatRunOver(flat, kWidth, kHeight, 1 + below(24), below);
        // Starting off the sprite or on it, so that runs leave and enter it.
        run.u = int64_t(below(kWidth + 6) - 3) << 16 | below(65536);
        run.v = int64_t(below(kHeight + 6) - 3) << 16 | below(65536);
        run.stepU = below(3 << 16) - (3 << 15);
        run.stepV = below(1 << 16) - (1 << 15);
        ExpectEveryFamilyAsPlain(run.count, round, below, [&](LaneFamily family, uint8_t* pixels) {
            run.pixels = pixels;
            ShadeFlatRun(family, run);
        });
    }
}

TEST(SpriteLanes, FlattenedSquaresOfOneColourAreLaidAsThePlainRoutineLaysThem)
{
    std::mt19937 random(31);
    const auto below = [&](int n) { return int(random() % uint32_t(n)); };
    // Squares of 4 texels, each wholly inside one plane or outside both, or in neither for sure: the first colour
    // where only the first plane covers it, the second where both do, nothing where neither does.
    constexpr int kBlock = 4, kAcross = 6, kDown = 4, kWidth = kAcross * kBlock, kHeight = kDown * kBlock;
    constexpr int kStride = kWidth + 2;
    const std::array<uint32_t, 2> colours{0x80402010u, 0xFFC08040u};
    std::vector<uint8_t> flat(size_t(kStride) * (kHeight + 2) * 4);
    std::vector<uint32_t> covered(kAcross * kDown), whole(kAcross * kDown);
    for (int square = 0; square < kAcross * kDown; ++square) {
        const int kind = below(4);
        covered[size_t(square)] = kind == 0 ? 0 : kind == 1 ? 1 : 3;
        whole[size_t(square)] = kind == 3 ? 1 : covered[size_t(square)];
        for (int y = 0; y < kBlock; ++y) {
            for (int x = 0; x < kBlock; ++x) {
                uint8_t* texel = flat.data() + (size_t(square / kAcross * kBlock + y + 1) * kStride +
                                                size_t(square % kAcross * kBlock + x + 1)) *
                                                   4;
                // A square that the second plane covers only in part has texels of any colour.
                const uint32_t colour = kind == 0   ? 0
                                        : kind == 3 ? uint32_t(below(1 << 30)) * 4 + 1
                                                    : colours[size_t(kind - 1)];
                std::memcpy(texel, &colour, 4);
            }
        }
    }
    for (int round = 0; round < 400; ++round) {
        FlatRun run = FlatRunOver(flat, kWidth, kHeight, 1 + below(40), below);
        run.covered = covered.data();
        run.whole = whole.data();
        run.block = kBlock;
        run.blocksAcross = kAcross;
        run.planes = 3;
        run.u = int64_t(below(kWidth + 4) - 2) << 16 | below(65536);
        run.v = int64_t(below(kHeight + 4) - 2) << 16 | below(65536);
        // Mostly along a row, as a sprite that is not turned is laid, and slowly, so that groups share squares.
        run.stepU = below(3 << 15) - (1 << 14);
        run.stepV = below(2) == 0 ? 0 : below(1 << 13) - (1 << 12);
        ExpectEveryFamilyAsPlain(run.count, round, below, [&](LaneFamily family, uint8_t* pixels) {
            run.pixels = pixels;
            ShadeFlatRun(family, run);
        });
    }
}

/// A picture to draw the intro over, bottom row first, that varies in every channel.
std::vector<uint8_t> Backdrop(QSize size)
{
    std::vector<uint8_t> bytes(size_t(size.width()) * size.height() * 4);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            uint8_t* pixel = bytes.data() + (size_t(y) * size.width() + x) * 4;
            pixel[0] = uint8_t(x * 255 / size.width());
            pixel[1] = uint8_t(y * 255 / size.height());
            pixel[2] = uint8_t((x + y) * 7);
            pixel[3] = 255;
        }
    }
    return bytes;
}

/// The intro's frames at these times, all drawn with the sprite laying of one family.
std::vector<std::vector<uint8_t>> IntroFrames(LaneFamily family, int effect, int variant, QSize size)
{
    SetSpriteLaneFamily(family);
    IntroSettings settings;
    settings.lyricFont = QFont(QStringLiteral("DejaVu Sans"));
    settings.lyricFont.setPixelSize(size.height() / 20);
    CMusicBoxEffectRenderer intro(3);
    intro.Feed(effect >= 7 ? QStringLiteral("Over the Evening Hills") : QStringLiteral("Evening Bell"),
               QStringLiteral("Kim"), size, settings);
    intro.Choose(effect, variant, effect % 4);
    std::vector<std::vector<uint8_t>> frames;
    // Zoomed in from far off, spinning, holding still (drawn, then laid in again) and fading out.
    for (double t : {0.3, 1.1, 2.6, 4.4, 5.0, 5.04, 5.08, 7.7, 9.3}) {
        std::vector<uint8_t>& bytes = frames.emplace_back(Backdrop(size));
        intro.Draw(Frame::Packed(bytes.data(), size), t);
    }
    return frames;
}

TEST(SpriteLanes, EveryIntroLooksTheSameInEveryFamily)
{
    const FamilyChoice restore;
    constexpr std::array<int, CMusicBoxEffectRenderer::kEffectCount> kVariants{1, 5, 3, 3, 1, 2, 3, 2, 2};
    const QSize size(640, 360);
    const std::vector<uint8_t> backdrop = Backdrop(size);
    for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
        for (int variant = 0; variant < kVariants[size_t(effect)]; ++variant) {
            const auto expected = IntroFrames(LaneFamily::Plain, effect, variant, size);
            int drawn = 0;
            for (const auto& frame : expected)
                drawn += frame != backdrop;
            EXPECT_GE(drawn, 5) << "intro " << effect << "." << variant;
            for (LaneFamily family : VectorFamilies()) {
                const auto frames = IntroFrames(family, effect, variant, size);
                for (size_t i = 0; i < frames.size(); ++i)
                    EXPECT_TRUE(frames[i] == expected[i])
                        << "intro " << effect << "." << variant << ", frame " << i << ", family " << int(family);
            }
        }
    }
}

} // namespace
