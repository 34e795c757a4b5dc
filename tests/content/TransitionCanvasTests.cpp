// The transitions' canvas: which columns of a picture a step draws, where, and what it leaves.

#include "content/TransitionCanvas.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kSize = 40;
constexpr uint32_t kBackground = 0x00203040;

/// A picture whose pixels name their place: byte 0 is the column, byte 2 the row, byte 1 constant.
std::vector<uint32_t> Columns()
{
    std::vector<uint32_t> picture(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            picture[size_t(y * kSize + x)] = uint32_t(y * 6) << 16 | 0x8000u | uint32_t(x * 6);
    return picture;
}

struct Canvas {
    explicit Canvas(int mode)
    {
        canvas.Setup(mode, kBackground, reinterpret_cast<uint8_t*>(target.data()), kSize * 4, kSize, kSize, kSize * 4,
                     kSize, kSize);
        canvas.Clear();
    }
    uint32_t At(int x, int y) const { return target[size_t(y * kSize + x)]; }

    std::vector<uint32_t> target = std::vector<uint32_t>(kSize * kSize, 0);
    CTransitionCanvas canvas;
};

// The whole frame, corners in the order top left, top right, bottom left, bottom right.
const float kX[4] = {-1, 1, -1, 1};
const float kY[4] = {-1, -1, 1, 1};

} // namespace

TEST(TransitionCanvas, DrawsTheWholePictureOrItsLeftOrRightColumns)
{
    const std::vector<uint32_t> picture = Columns();
    const auto* pixels = reinterpret_cast<const uint8_t*>(picture.data());
    Canvas whole(0);
    whole.canvas.WipeStep(-1, 0, kX, kY, pixels);
    for (int x = 0; x < kSize; ++x)
        EXPECT_EQ(whole.At(x, 17), picture[size_t(17 * kSize + x)]) << x;

    // A visible width of |x3 - x2| x 40 / depth = 10 columns: the ten leftmost in mode 1, rightmost in mode 0,
    // stretched over the whole quadrilateral.
    for (int mode : {1, 0}) {
        Canvas strip(0);
        strip.canvas.WipeStep(mode, 8, kX, kY, pixels);
        const int first = mode == 1 ? 0 : 30;
        EXPECT_EQ(strip.At(0, 5) & 0xFF, uint32_t(first * 6));
        EXPECT_EQ(strip.At(kSize - 1, 5) & 0xFF, uint32_t((first + 9) * 6));
    }

    Canvas strip(0);
    strip.canvas.CopyStrip(20, 4, kX, kY, pixels);
    EXPECT_EQ(strip.At(0, 0) & 0xFF, 120u);
    EXPECT_EQ(strip.At(kSize - 1, 0) & 0xFF, 23u * 6);
}

TEST(TransitionCanvas, LeavesTheBackgroundAroundTheQuadAndDrawsNothingFacingAway)
{
    const std::vector<uint32_t> picture = Columns();
    const auto* pixels = reinterpret_cast<const uint8_t*>(picture.data());
    const float x[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
    const float y[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (int mode = 0; mode <= 3; ++mode) {
        Canvas centred(mode);
        centred.canvas.WipeStep(-1, 0, x, y, pixels);
        EXPECT_EQ(centred.At(9, 20), kBackground) << mode;
        EXPECT_EQ(centred.At(30, 20), kBackground) << mode;
        EXPECT_EQ(centred.At(20, 9), kBackground) << mode;
        EXPECT_NE(centred.At(20, 20), kBackground) << mode;
        // y = -1 is the target's first row in memory: the picture's top rows land on the upper rows.
        EXPECT_LT(centred.At(20, 11) >> 16, 20u) << mode;
        EXPECT_GT(centred.At(20, 28) >> 16, 200u) << mode;

        const float mirrored[4] = {0.5f, -0.5f, 0.5f, -0.5f};
        Canvas away(mode);
        away.canvas.WipeStep(-1, 0, mirrored, y, pixels);
        EXPECT_EQ(std::count(away.target.begin(), away.target.end(), kBackground), kSize * kSize) << mode;
    }
}

TEST(TransitionCanvas, ARedrawShowsThePictureAsItIsNowInTheModeOfTheLastSetup)
{
    // Steps of a transition redraw one buffer; its pixels may change between them, and so may the canvas's mode.
    std::vector<uint32_t> picture = Columns();
    const auto* pixels = reinterpret_cast<const uint8_t*>(picture.data());
    const float x[4] = {-0.3f, 0.4f, -0.35f, 0.3f};
    const float y[4] = {-0.4f, -0.3f, 0.3f, 0.2f};
    const auto fresh = [&](int mode) {
        Canvas alone(mode);
        alone.canvas.WipeStep(-1, 0, x, y, pixels);
        return alone.target;
    };
    for (int mode = 0; mode <= 3; ++mode) {
        const std::vector<uint32_t> columns = Columns();
        std::copy(columns.begin(), columns.end(), picture.begin());
        Canvas kept(mode);
        kept.canvas.WipeStep(-1, 0, x, y, pixels);
        EXPECT_EQ(kept.target, fresh(mode)) << mode;
        for (uint32_t& pixel : picture)
            pixel ^= 0x00FF00FF;
        picture[size_t(kSize * kSize - 1)] ^= 0x00010000;
        kept.canvas.Clear();
        kept.canvas.WipeStep(-1, 0, x, y, pixels);
        EXPECT_EQ(kept.target, fresh(mode)) << mode;

        const int other = (mode + 1) % 4;
        kept.canvas.Setup(other, kBackground, reinterpret_cast<uint8_t*>(kept.target.data()), kSize * 4, kSize, kSize,
                          kSize * 4, kSize, kSize);
        kept.canvas.Clear();
        kept.canvas.CopyStrip(0, kSize, x, y, pixels);
        EXPECT_EQ(kept.target, fresh(other)) << mode << " then " << other;
    }
}
