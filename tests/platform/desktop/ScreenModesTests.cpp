/*
 * Checks the screen mode functions against a 1280 by 720 X server, and the choice of a refresh
 * rate for a film against a fixed list that needs no display. The fixture's tests go through the
 * functions that list, read and set modes, using the primary screen's name as the key. The rate
 * test passes its modes in by hand, so its results do not depend on the server.
 */
#include "platform/desktop/ScreenModes.h"
#include "support/XServer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class ScreenModes : public testing::Test {
protected:
    // Declaration order matters: QGuiApplication connects to a display as it is constructed, so
    // the server comes first and, members being destroyed in reverse, goes last. The application
    // also keeps references to argc and argv, which therefore must outlive it.
    XServer display{1280, 720};
    int argc = 1;
    char name[8] = "modes";
    char* argv[2] = {name, nullptr};
    QGuiApplication application{argc, argv};
};

TEST_F(ScreenModes, ListsTheMonitorsModesAndKeepsOrRefusesAsTheServerOffersThem)
{
    const QString output = QGuiApplication::primaryScreen()->name();
    const std::vector<ScreenMode> modes = ListScreenModes(output);
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(ListScreenModes(), modes) << "the primary monitor by default";
    const std::optional<ScreenMode> current = CurrentScreenMode(output);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->width, 1280);
    EXPECT_EQ(current->height, 720);
    EXPECT_EQ(current->bitsPerPixel, QGuiApplication::primaryScreen()->depth());
    EXPECT_NE(std::ranges::find(modes, *current), modes.end());

    EXPECT_TRUE(SetScreenMode(output, *current));
    // Each refused request differs from the accepted one in a single respect (width, depth or
    // monitor name), so a failure points at the check that let it through.
    ScreenMode unlisted = *current;
    unlisted.width = 1234;
    EXPECT_FALSE(SetScreenMode(output, unlisted));
    ScreenMode otherDepth = *current;
    otherDepth.bitsPerPixel = 8;
    EXPECT_FALSE(SetScreenMode(output, otherDepth));
    EXPECT_FALSE(SetScreenMode(QStringLiteral("no such monitor"), *current));
    EXPECT_TRUE(ListScreenModes(QStringLiteral("no such monitor")).empty());
    EXPECT_EQ(CurrentScreenMode(output), current) << "a refused mode leaves the monitor as it was";
}

TEST(ModeForFrameRate, TakesTheNearestRateThatIsAWholeMultipleOfTheFilmsAtTheSameSize)
{
    const ScreenMode shown{1920, 1080, 24, 60};
    const std::vector<ScreenMode> modes = {
        {1920, 1080, 24, 60},  {1920, 1080, 24, 50}, {1920, 1080, 24, 24}, {1920, 1080, 24, 72},
        {1920, 1080, 24, 120}, {1280, 720, 24, 25},  {1920, 1080, 16, 75}, {1920, 1080, 24, 0},
    };
    const struct {
        double fps;
        std::optional<int> rate;
    } cases[] = {
        {25, 50},            // not the smaller size's 25 Hz, nor 75 Hz at another depth
        {23.976, 72},        // rounded rates: 24 x 3, nearer 60 than 24 or 120
        {29.97, 60},         // the rate already shown
        {30, 60},            //
        {60, 60},            //
        {12.5, 50},          //
        {17, std::nullopt},  // no listed rate is a multiple
        {0, std::nullopt},   // frame rate unknown
        {-25, std::nullopt}, //
        {std::nan(""), std::nullopt},
    };
    // For 23.976, 72 / 23.976 is 3.003 and passes as whole, while 60 / 23.976 is 2.50 and does
    // not. For 17, even 120 / 17 = 7.06 is too far off, and the mode with rate 0 must not count as
    // a multiple either.
    for (const auto& [fps, rate] : cases) {
        const std::optional<ScreenMode> mode = ModeForFrameRate(modes, shown, fps);
        EXPECT_EQ(mode ? std::optional(mode->refreshRate) : std::nullopt, rate) << fps;
        if (mode) {
            EXPECT_EQ(QSize(mode->width, mode->height), QSize(1920, 1080));
        }
    }
}

} // namespace
