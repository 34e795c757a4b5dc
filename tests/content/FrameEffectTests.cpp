/*
 * Runs small synthetic pictures through the preview effects and compares single pixels with values
 * worked out by hand. The fixture's helper optionally selects an effect, applies it to a copy of
 * the source and returns the result, while the effects object lives on between calls. Selection,
 * parameters, logo and animation therefore carry over within one test. Moving effects are checked
 * by comparing successive results, and random ones by fixing the seed or by accepting whatever
 * start was drawn.
 */
#include "content/ProductContext.h"
#include "content/frames/FrameEffects.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

namespace {

constexpr QSize kSize{64, 48};
using Pixel = std::array<uint8_t, 4>;

/// A frame whose pixels all differ: blue follows x, green follows y, red both.
Bytes Gradient()
{
    // Four bytes a pixel without row padding. At 64 x 48 the largest values are 63 * 4 = 252, 47 *
    // 5 = 235 and (63 + 47) * 2 = 220, so no channel wraps round. A larger size could repeat
    // colours and weaken the comparisons.
    Bytes pixels(size_t(kSize.width() * kSize.height() * 4));
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x) {
            uint8_t* p = &pixels[size_t((y * kSize.width() + x) * 4)];
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x + y) * 2);
            p[3] = 255;
        }
    return pixels;
}

// Row 0 is the first row in memory, which is the bottom of the picture: the logo tests find the
// bottom left corner at low x and y.
Pixel At(const Bytes& pixels, int x, int y)
{
    Pixel pixel;
    std::copy_n(&pixels[size_t((y * kSize.width() + x) * 4)], 4, pixel.begin());
    return pixel;
}

class FrameEffects : public testing::Test {
protected:
    // Without an effect the previous selection stays in force. The source is passed as a mutable
    // frame only because the frame type asks for it, and the tests compare against it afterwards.
    Bytes Apply(std::optional<FrameEffect> effect, const Bytes& source, int64_t index = 0)
    {
        if (effect)
            effects.SelectEffect(int(*effect));
        Bytes out = source;
        effects.Apply(Frame::Packed(out.data(), kSize), Frame::Packed(const_cast<uint8_t*>(source.data()), kSize),
                      index);
        return out;
    }

    // The effects are not handed this object, yet changes to its camera settings steer them. It is
    // declared first so that it exists before them and is destroyed after them.
    CProductContext product{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("effects.ini"))};
    CPreviewFrameEffects effects{25};
    const Bytes source = Gradient();
};

TEST_F(FrameEffects, NothingChangesUntilAnEffectIsChosenOrWithANeutralLogo)
{
    EXPECT_EQ(Apply(std::nullopt, source), source);
    effects.SelectEffect(kFrameEffectCount);
    EXPECT_EQ(Apply(std::nullopt, source), source);
    // A logo byte shifts the picture by its distance from 128, divided by 3, so this grey shifts
    // it by 0.
    QImage grey(10, 8, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    effects.SetLogoImage(&grey);
    effects.SetLogoShown(true);
    EXPECT_EQ(Apply(std::nullopt, source), source);
}

TEST_F(FrameEffects, TheLogoMovesColoursInItsCornerButNotAtItsEdge)
{
    QImage white(10, 8, QImage::Format_RGB888);
    white.fill(Qt::white);
    effects.SetLogoImage(&white);
    effects.SetLogoShown(true);
    product.Camera.logoPosition = Corner::BottomLeft;
    const Bytes out = Apply(std::nullopt, source);
    // (255 - 128) / 3 = 42 more in every colour byte, inside the logo's border only.
    EXPECT_EQ(At(out, 1, 1)[0], std::min(255, At(source, 1, 1)[0] + 42));
    // The logo covers columns 0 to 9 and rows 0 to 7, so these two pixels are opposite corners of
    // its border. The third lies outside it.
    EXPECT_EQ(At(out, 0, 0), At(source, 0, 0));
    EXPECT_EQ(At(out, 9, 7), At(source, 9, 7));
    EXPECT_EQ(At(out, 20, 20), At(source, 20, 20));
    product.Camera.logoPosition = Corner::TopRight;
    const Bytes topRight = Apply(std::nullopt, source);
    // One pixel in from the top right corner, at (62, 46). Green is 46 * 5 = 230 there, and 230 +
    // 42 passes the limit, so this also checks that the sum stops at 255 instead of wrapping.
    EXPECT_EQ(At(topRight, kSize.width() - 2, kSize.height() - 2)[1],
              std::min(255, At(source, kSize.width() - 2, kSize.height() - 2)[1] + 42));
    EXPECT_EQ(At(topRight, 1, 1), At(source, 1, 1));
}

TEST_F(FrameEffects, UnderWaterMirrorsTheBandAboveIntoTheTint)
{
    const Bytes out = Apply(FrameEffect::UnderWater, source);
    const int h = kSize.height() / 3;
    const COLORREF tint = effects.Parameters().tint;
    // With h = 16, row 16 + i lands in row 15 - i. At i = 0 it is a pure copy, at i = 5 the
    // picture weighs 11 parts and the tint 5, and at i = 15 only 1 part of 16 is picture.
    for (const int i : {0, 5, h - 1}) {
        const Pixel in = At(source, 7, h + i);
        const Pixel mirrored = At(out, 7, h - 1 - i);
        EXPECT_EQ(mirrored[0], ((h - i) * in[0] + i * BlueOf(tint)) / h) << i;
        EXPECT_EQ(mirrored[2], ((h - i) * in[2] + i * RedOf(tint)) / h) << i;
    }
    EXPECT_EQ(At(out, 7, h), At(source, 7, h));
}

TEST_F(FrameEffects, TheDisplayWallAtScaleOneKeepsItsCentreStill)
{
    FrameEffectParameters parameters;
    parameters.scale.value = 1;
    effects.SetParameters(parameters);
    const Bytes first = Apply(FrameEffect::DisplayWall, source);
    EXPECT_EQ(At(first, kSize.width() / 2, kSize.height() / 2), At(source, kSize.width() / 2, kSize.height() / 2));
    EXPECT_NE(first, source);
    EXPECT_EQ(Apply(FrameEffect::DisplayWall, source), first);

    parameters.scale.value = 2;
    effects.SetParameters(parameters);
    // Both calls pass index 0, so the scrolling comes from state kept between calls and not from
    // the frame number.
    EXPECT_NE(Apply(FrameEffect::DisplayWall, source), Apply(FrameEffect::DisplayWall, source)) << "it scrolls";
}

TEST_F(FrameEffects, TheBallMovesAPixelAFrameAtSpeedEight)
{
    const Bytes black(source.size(), 0);
    // Finds the leftmost lit pixel of the lowest lit row. It is not the ball's true corner, but it
    // moves exactly as the ball does while its shape stays the same. The black source ensures that
    // whatever is lit belongs to the ball.
    const auto ballCorner = [&](const Bytes& out) {
        for (int y = 0; y < kSize.height(); ++y)
            for (int x = 0; x < kSize.width(); ++x)
                if (At(out, x, y) != Pixel{})
                    return QPoint(x, y);
        return QPoint(-1, -1);
    };
    // The start is random, so the ball may be turning at a wall: there it keeps its place for one frame, and on
    // each axis the next frame moves it again.
    QPoint corners[3];
    for (QPoint& corner : corners) {
        corner = ballCorner(Apply(FrameEffect::BallBonus, black));
        ASSERT_NE(corner, QPoint(-1, -1));
    }
    const QPoint first = corners[1] - corners[0];
    const QPoint second = corners[2] - corners[1];
    // Steps of 0 and then 1 pass, as at a wall; 0 and 0 fail, and so does a step of 2.
    for (const auto& [a, b] : {std::pair(first.x(), second.x()), std::pair(first.y(), second.y())}) {
        EXPECT_LE(std::abs(a), 1);
        EXPECT_LE(std::abs(b), 1);
        EXPECT_GE(std::abs(a) + std::abs(b), 1) << "the ball stood still for two frames";
    }
}

TEST_F(FrameEffects, OneSeedGivesTheSameBallWhateverElseDrawsFromTheProgramsGenerator)
{
    const Bytes black(source.size(), 0);
    const auto run = [&](uint64_t seed) {
        CPreviewFrameEffects seeded(25, SteadySeconds, seed);
        seeded.SelectEffect(int(FrameEffect::BallBonus));
        std::vector<Bytes> frames;
        for (int64_t index = 0; index < 3; ++index) {
            Bytes out = black;
            seeded.Apply(Frame::Packed(out.data(), kSize), Frame::Packed(const_cast<uint8_t*>(black.data()), kSize),
                         index);
            frames.push_back(std::move(out));
        }
        // Moves the shared generator on between runs. If the effects drew from it, the second run
        // with seed 7 would start elsewhere.
        RandomGenerator::Shared().Next();
        return frames;
    };
    const std::vector<Bytes> first = run(7);
    EXPECT_EQ(run(7), first);
    bool differs = false;
    // Two seeds may happen to give the same start, so up to four others are tried and one
    // difference is enough.
    for (uint64_t seed = 8; seed < 12 && !differs; ++seed)
        differs = run(seed) != first;
    EXPECT_TRUE(differs) << "the seed chooses the start";
}

TEST_F(FrameEffects, TheSplitLayoutLeavesTheMiddleRowAsItWas)
{
    const Bytes out = Apply(FrameEffect::MultiSplit, source);
    // (48 - 8) / 3 = 13, so the row checked next is 19, inside the middle tiles. Rows 5 and 43
    // fall in the outer ones.
    const int tileHeight = (kSize.height() - 8) / 3;
    EXPECT_EQ(At(out, 30, tileHeight + 6), At(source, 30, tileHeight + 6));
    EXPECT_NE(At(out, 5, 5), At(source, 5, 5));
    EXPECT_NE(At(out, 5, kSize.height() - 5), At(source, 5, kSize.height() - 5));
}

TEST_F(FrameEffects, FourColourKeepsTheChannelsOfEachQuarter)
{
    FrameEffectParameters parameters;
    parameters.colourVariant.value = 7;
    effects.SetParameters(parameters);
    const Bytes out = Apply(FrameEffect::FourColour, source);
    // The flags are in memory order: blue, green, red. The fourth byte passes through. The columns
    // used below, 3, 20, 40 and 60, lie one in each 16-pixel quarter of the width.
    const auto masked = [&](int x, std::array<bool, 3> kept) {
        const Pixel in = At(source, x, 10);
        return Pixel{uint8_t(kept[0] ? in[0] : 0), uint8_t(kept[1] ? in[1] : 0), uint8_t(kept[2] ? in[2] : 0), in[3]};
    };
    EXPECT_EQ(At(out, 3, 10), masked(3, {false, false, true}));
    EXPECT_EQ(At(out, 20, 10), masked(20, {false, true, false}));
    EXPECT_EQ(At(out, 40, 10), masked(40, {true, true, false}));
    EXPECT_EQ(At(out, 60, 10), masked(60, {true, false, true}));
}

TEST_F(FrameEffects, TheColourStreakAveragesEachChannelOverItsOwnWindow)
{
    CColourStreak streak(kSize, 25);
    EXPECT_EQ(streak.HistoryLength(), 13);
    EXPECT_THAT(streak.Windows(), testing::ElementsAre(3, 6, 9));
    const Bytes white(source.size(), 255);
    Bytes out(source.size());
    streak.Apply(Frame::Packed(out.data(), kSize), Frame::Packed(const_cast<uint8_t*>(white.data()), kSize));
    // Frames not yet seen count as black, so one white frame gives 85 in blue, 42 in green and 28
    // in red. The fourth byte is not averaged.
    EXPECT_EQ(At(out, 0, 0), (Pixel{255 / 3, 255 / 6, 255 / 9, 255}));
}

} // namespace
