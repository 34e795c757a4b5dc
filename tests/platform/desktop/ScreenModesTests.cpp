#include "platform/desktop/ScreenModes.h"
#include "support/XServer.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

class ScreenModes : public testing::Test {
protected:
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

} // namespace
