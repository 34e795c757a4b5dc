#include "content/ProductContext.h"
#include "content/frames/FireDance.h"
#include "content/frames/FrameEffects.h"
#include "content/frames/MotionHistory.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

namespace {

// The fire

TEST(Fire, RowsFollowTheShapeAndThePaletteRunsFromBlackToWhite)
{
    for (const auto& [height, rows] : std::vector<std::pair<int, int>>{{64, 195}, {256, 259}, {192, 291}})
        EXPECT_EQ(CFireRoutine(0, 0, 0, 0, 64, height).Rows(), rows) << height;
    const CFireRoutine fire(0, 0, 0, 0, 64, 64);
    const std::vector<uint32_t>& palette = fire.Palette();
    // Black, then black to red drawn again over 35 to 69 (85 - L with L = 50), red, yellow, white.
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(palette[size_t(i)], 0U) << i;
    EXPECT_EQ(palette[35], 0x070000U) << "the last of the steps that fall on 35";
    EXPECT_EQ(palette[69], 0xFE0000U);
    EXPECT_EQ(palette[84], 0xFE0000U);
    EXPECT_EQ(palette[169], 0xFFFE00U);
    EXPECT_EQ(palette[254], 0xFFFFFEU);
    EXPECT_EQ(palette[255], 0U);
}

TEST(Fire, FlamesRiseNeverReachTheTopValueAndDrift)
{
    std::vector<uint8_t> bytes(200 * 300 * 4, 0);
    const Frame frame = Frame::Packed(bytes.data(), {200, 300});
    CFireRoutine red(0, 0, 10, 0, 64, 64, 9), blue(5, 90, 10, 0, 64, 64, 9);
    for (int step = 0; step < 30; ++step) {
        EXPECT_EQ(red.LastPosition().x(), step == 0 ? 0 : 10 + 2 * (step - 1));
        red.Render(frame, 300);
        blue.Render({}, 300);
        EXPECT_EQ(blue.LastPosition(), QPoint(10, 300 - blue.Rows() + 2 * step));
    }
    EXPECT_EQ(std::ranges::count(red.Heat(), uint8_t(255)), 0);
    EXPECT_GT(std::ranges::count_if(bytes, [](uint8_t b) { return b != 0; }), 1000) << "added onto the frame";
    // The same heat through swapped bytes: red flames become blue.
    const std::vector<uint8_t>& r = red.Picture();
    const std::vector<uint8_t>& b = blue.Picture();
    for (size_t i = 0; i < r.size(); i += 4) {
        ASSERT_EQ(r[i], b[i + 2]) << i;
        ASSERT_EQ(r[i + 2], b[i]) << i;
        ASSERT_EQ(r[i + 3], 255);
    }
}

TEST(Fire, HeatSpreadsColumnByColumnAsOneBlockOfMemory)
{
    // Every step, against the spreading done column by column, each bottom-up, over the grid as one block: cells left
    // of a column are already new, those right of it still old, and beyond a row's ends lie its neighbours' cells.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{64, 40}, {3, 20}, {1, 9}, {90, 400}}) {
        CFireRoutine fire(0, 0, 0, 0, width, height, 11);
        for (int step = 0; step < 12; ++step) {
            std::vector<uint8_t> heat = fire.Heat();
            fire.Render({}, 100);
            const std::vector<uint8_t>& after = fire.Heat();
            // The seeds of this step, then the spreading.
            std::copy_n(after.begin() + 2 * width, width, heat.begin() + 2 * width);
            const auto at = [&](int row, int x) -> int {
                const ptrdiff_t index = ptrdiff_t(row) * width + x;
                return index >= 0 && index < ptrdiff_t(heat.size()) ? heat[size_t(index)] : 0;
            };
            for (int x = 0; x < width; ++x)
                for (int j = 2; j <= fire.Rows() - 2; ++j)
                    heat[size_t((j + 1) * width + x)] =
                        uint8_t((at(j - 1, x) + at(j, x - 2) + at(j, x + 2) + at(j, x - 1) + at(j, x + 1) + at(j, x) +
                                 at(j + 1, x)) /
                                7);
            ASSERT_EQ(after, heat) << width << " x " << height << ", step " << step;
        }
    }
}

// The motion history

Grid<float> History(QSize size, const std::function<float(int, int)>& stamp)
{
    Grid<float> history;
    history.Reset(size);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            history.At(x, y) = stamp(x, y);
    return history;
}

TEST(MotionHistory, StampsWhatMovedAndForgetsWhatIsOlderThanItsDuration)
{
    Grid<uint8_t> silhouette;
    silhouette.Reset({3, 1});
    silhouette.At(0, 0) = 1;
    Grid<float> history = History({3, 1}, [](int x, int) { return x == 1 ? 8.5f : 9.5f; });
    UpdateMotionHistory(silhouette, history, 10, 1);
    EXPECT_THAT(history.cells, testing::ElementsAre(10, 0, 9.5f));
}

TEST(MotionHistory, TheGradientPointsTowardsTheNewestAndIsValidOnlyForSteps)
{
    const QSize size(9, 9);
    struct Case {
        const char* name;
        std::function<float(int, int)> stamp;
        std::optional<float> orientation; ///< At the centre; none where the gradient is not valid.
    };
    const Case cases[] = {
        {"newer to the right", [](int x, int) { return 5 + 0.1f * float(x); }, 0.0f},
        {"newer upwards", [](int, int y) { return 5 + 0.1f * float(y); }, 90.0f},
        {"newer to the left", [](int x, int) { return 5 - 0.1f * float(x); }, 180.0f},
        {"newer downwards", [](int, int y) { return 5 - 0.1f * float(y); }, 270.0f},
        {"still", [](int, int) { return 5.0f; }, std::nullopt},
        {"steps too small", [](int x, int) { return 5 + 0.01f * float(x); }, std::nullopt},
        {"beside a part that never moved", [](int x, int) { return x < 4 ? 0.0f : 5.0f; }, std::nullopt},
    };
    for (const Case& c : cases) {
        Grid<uint8_t> valid;
        Grid<float> orientation;
        MotionGradient(History(size, c.stamp), 0.5f, 0.05f, valid, orientation);
        EXPECT_EQ(valid.At(4, 4) != 0, c.orientation.has_value()) << c.name;
        if (!c.orientation)
            continue;
        EXPECT_NEAR(orientation.At(4, 4), *c.orientation, 0.01) << c.name;
        EXPECT_NEAR(GlobalOrientation(orientation, valid, History(size, c.stamp), QRect(0, 0, 9, 9), 6, 2),
                    *c.orientation, 0.01)
            << c.name;
    }
}

TEST(MotionHistory, RegionsGrowFromWhatMovedLastOverSmallSteps)
{
    // Two trails that end at time 10, and a third that stopped long before; the first is cut by a step of 0.8 s.
    const Grid<float> history = History({20, 6}, [](int x, int y) -> float {
        if (y >= 1 && y <= 2 && x <= 6)
            return x <= 2 ? 9.0f : 10 - 0.1f * float(6 - x);
        if (y == 4 && x >= 10 && x <= 13)
            return 10;
        if (y == 4 && x >= 16)
            return 9.7f;
        return 0;
    });
    Grid<float> labels;
    const std::vector<MotionComponent> components = SegmentMotion(history, 10, 0.5f, labels);
    ASSERT_EQ(components.size(), 2U);
    EXPECT_EQ(components[0].rect, QRect(QPoint(3, 1), QPoint(6, 2)));
    EXPECT_EQ(components[0].pixels, 8);
    EXPECT_EQ(components[1].rect, QRect(QPoint(10, 4), QPoint(13, 4)));
    EXPECT_EQ(labels.At(4, 2), 1);
    EXPECT_EQ(labels.At(1, 1), 0) << "beyond the step";
    EXPECT_EQ(labels.At(17, 4), 0) << "moved, but not at the time";
}

// The fire dance

constexpr int kRate = 25;

/// Pictures drawn from rectangles on black, and the fire dance that watches them at 25 frames a second.
class FireDance : public testing::Test {
protected:
    explicit FireDance(QSize size = {320, 240}) : size(size), bytes(size_t(size.width() * size.height() * 4)) {}

    /// Shows the rectangles (x from the left, y from the bottom) in a grey of 200, and lets the dance see the frame.
    void Show(const std::vector<QRect>& rectangles, const FireDanceSettings& settings = {})
    {
        std::ranges::fill(bytes, 0);
        for (const QRect& rect : rectangles)
            for (int y = std::max(rect.top(), 0); y <= std::min(rect.bottom(), size.height() - 1); ++y)
                for (int x = std::max(rect.left(), 0); x <= std::min(rect.right(), size.width() - 1); ++x)
                    std::fill_n(&bytes[size_t((y * size.width() + x) * 4)], 3, uint8_t(200));
        source = bytes;
        const Frame frame = Frame::Packed(bytes.data(), size);
        dance.Apply(frame, frame, index++, settings);
    }

    int Burning() const
    {
        return int(std::ranges::count_if(dance.Fires(), [](const auto& fire) { return fire != nullptr; }));
    }

    const CFireRoutine* First() const
    {
        for (const auto& fire : dance.Fires())
            if (fire)
                return fire.get();
        return nullptr;
    }

    QSize size;
    Bytes bytes;
    Bytes source;
    int64_t index = 0;
    CFireDance dance{kRate, [this] { return double(index) / kRate; }, 7};
};

TEST_F(FireDance, ANarrowRegionThatMovesLightsAFireThatGoesTheSameWay)
{
    // 40 rows high, entering from the right at 4 pixels a frame.
    const auto bar = [](int frame) { return QRect(320 - 4 * frame, 100, 60, 40); };
    int frame = 0;
    for (; frame < 40 && Burning() == 0; ++frame)
        Show({bar(frame)});
    ASSERT_EQ(Burning(), 1);
    EXPECT_EQ(frame % 2, 0) << "lit by an analysis, on an odd index";
    const CFireRoutine& fire = *First();
    // The region of the history: what the bar covered over the last second, from its left edge to the frame's.
    EXPECT_EQ(fire.Start(), QPoint(320 - 4 * (frame - 1), 100));
    EXPECT_EQ(fire.Width(), 4 * (frame - 1));
    EXPECT_EQ(fire.Rows(), 3 * 40 + 3);
    const int x = fire.LastPosition().x();
    Show({bar(frame - 1)});
    EXPECT_EQ(fire.LastPosition().x(), x - 2) << "the bar went left";
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_GE(bytes[i], source[i]) << "a fire adds its colours";
    EXPECT_NE(bytes, source);
}

TEST_F(FireDance, RegionsTooSmallOrTooBroadLightNothing)
{
    const std::vector<std::vector<QRect>> scenes{
        {QRect(100, 100, 40, 50)}, // 90 across and up
        {QRect(20, 20, 200, 150)}, // wider than a quarter and higher than a quarter
        {QRect(100, 100, 3, 120)}, // too narrow for a fire
    };
    for (const auto& scene : scenes) {
        for (int frame = 0; frame < 8; ++frame)
            Show(frame < 2 ? std::vector<QRect>{} : scene);
        EXPECT_EQ(Burning(), 0) << scene[0].width() << " x " << scene[0].height();
    }
}

TEST_F(FireDance, OnlyOddFramesAreSeen)
{
    for (int frame = 0; frame < 30; ++frame)
        Show(frame % 2 == 0 ? std::vector<QRect>{QRect(30 + 8 * frame, 100, 60, 40)} : std::vector<QRect>{});
    EXPECT_EQ(Burning(), 0);
}

TEST_F(FireDance, AtMostOneFireIsLitAFrameAndSixBurnAtOnce)
{
    // Bars appear and stay, each higher than the last, so that the newest is the largest region that moved, and
    // far enough apart that each needs its own fire. Two come at once first.
    std::vector<QRect> shown;
    const auto add = [&] {
        const int k = int(shown.size());
        shown.emplace_back(k * 31, k % 2 == 0 ? 10 : 130, 30, 70 + 3 * k);
    };
    add();
    int before = 0;
    for (int frame = 0; frame < 24; ++frame) {
        if (frame % 2 == 1 && shown.size() < 10)
            add();
        Show(shown);
        EXPECT_LE(Burning() - before, frame % 2) << frame;
        before = Burning();
    }
    EXPECT_EQ(Burning(), CFireDance::kMaxFires);
}

TEST_F(FireDance, AFireBurnsForTheBurningTime)
{
    const FireDanceSettings settings{.burningTime = 1, .burningColour = 5};
    const auto bar = [](int frame) { return QRect(320 - 4 * frame, 100, 60, 40); };
    int frame = 0;
    for (; Burning() == 0; ++frame)
        Show({bar(frame)}, settings);
    // It was lit and drawn once; it burns a second in all, while the bar stands still.
    for (int rendered = 1; rendered < kRate; ++rendered) {
        EXPECT_EQ(Burning(), 1) << rendered;
        Show({bar(frame)}, settings);
    }
    int blue = 0, red = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        blue += bytes[i] - source[i];
        red += bytes[i + 2] - source[i + 2];
    }
    EXPECT_GT(blue, 4 * red) << "the fifth palette burns blue";
    Show({bar(frame)}, settings);
    EXPECT_EQ(Burning(), 0);
}

TEST(FireDanceEffect, IsTheSixthOfThePreviewAndTakesItsParameters)
{
    CProductContext product{QStringLiteral("skins\\default\\default.ini"), Profile::InIniFile(ScratchPath("fire.ini"))};
    int64_t index = 0;
    // One seed, so that the fire this test looks at is the same in every run.
    CPreviewFrameEffects effects(
        kRate, [&] { return double(index) / kRate; }, 2026);
    FrameEffectParameters parameters;
    parameters.burningColour.value = 5;
    effects.SetParameters(parameters);
    effects.SelectEffect(int(FrameEffect::FireDance));
    ASSERT_EQ(effects.Selected(), FrameEffect::FireDance);
    const QSize size(320, 240);
    Bytes source(size_t(size.width() * size.height() * 4)), out(source.size());
    // A new fire's heat builds up over its first frames: look at it a few frames after it was lit.
    std::optional<int64_t> lit;
    for (; index < 60 && (!lit || index < *lit + 8); ++index) {
        std::ranges::fill(source, 0);
        for (int y = 100; y < 140; ++y)
            for (int x = std::max(0, 320 - 4 * int(index)); x < std::min(320, 380 - 4 * int(index)); ++x)
                std::fill_n(&source[size_t((y * size.width() + x) * 4)], 3, uint8_t(200));
        effects.Apply(Frame::Packed(out.data(), size), Frame::Packed(source.data(), size), index);
        if (!lit && out != source)
            lit = index;
    }
    ASSERT_TRUE(lit) << "a fire over the picture, which the source keeps";
    int blue = 0, red = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        blue += out[i] - source[i];
        red += out[i + 2] - source[i + 2];
    }
    EXPECT_GT(blue, 4 * red);
}

} // namespace
