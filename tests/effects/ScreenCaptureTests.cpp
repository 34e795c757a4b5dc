// The screen capture's arithmetic without a display: its settings, the frame's geometry, the shapes and the cursor
// effects drawn into grabbed frames.

#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include "capture/ScreenCursors.h"
#include "capture/ScreenGrabber.h"
#include "effects/ScreenCaptureSettings.h"
#include "effects/ScreenDraw.h"
#include "effects/ScreenSizeFrame.h"
#include "platform/base/Profile.h"
#include "settings/Persistence.h"

#include <QFile>

namespace {

Profile IniWith(const QString& name, const QString& lines)
{
    const QString path = ScratchPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("[Settings]\n" + lines).toUtf8());
    file.close();
    return Profile::InIniFile(path);
}

} // namespace

TEST(ScreenCaptureSettings, StoredValuesAreTakenWithinTheirRanges)
{
    struct Case {
        QString lines;
        int drawWidth;
        int highlightSize;
        int sizeIndex;
        int cursorStyle;
    };
    const Case cases[] = {
        // The grid's largest values survive the trip through the profile.
        {"DrawWidth=32\nHilightCursorSize=128\n", 32, 128, 2, 0},
        {"DrawWidth=0\nHilightCursorSize=3\nSnapCaptureSize=5\nCaptureCursorID=12\n", 1, 8, 5, 12},
        {"DrawWidth=99\nHilightCursorSize=4000\nSnapCaptureSize=6\nCaptureCursorID=13\n", 32, 128, 2, 0},
        {"", 2, 32, 2, 0},
    };
    for (const Case& test : cases) {
        const ScreenCaptureSettings settings =
            ScreenCaptureSettings::Read(IniWith("screen.ini", test.lines), QStringLiteral("Draw Color: "));
        EXPECT_EQ(settings.drawWidth, test.drawWidth) << test.lines.toStdString();
        EXPECT_EQ(settings.highlightSize, test.highlightSize) << test.lines.toStdString();
        EXPECT_EQ(settings.sizeIndex, test.sizeIndex) << test.lines.toStdString();
        EXPECT_EQ(settings.cursorStyle, test.cursorStyle) << test.lines.toStdString();
    }
}

TEST(ScreenCaptureSettings, AStoredFrameOffTheScreenIsMovedOntoIt)
{
    const QRect screen(0, 0, 1366, 768);
    const QRect fallback(1000, 500, 200, 180);
    const std::pair<QString, QRect> cases[] = {
        {"RecLeft=100\nRecTop=50\nRecRight=300\nRecBottom=230\n", QRect(100, 50, 200, 180)},
        // A second monitor to the right, gone.
        {"RecLeft=2000\nRecTop=300\nRecRight=2200\nRecBottom=480\n", QRect(1166, 300, 200, 180)},
        {"RecLeft=-500\nRecTop=-400\nRecRight=-300\nRecBottom=-220\n", QRect(0, 0, 200, 180)},
        {"", fallback},
    };
    for (const auto& [lines, expected] : cases)
        EXPECT_EQ(ReadFrameRect(IniWith("frame.ini", lines), fallback, screen), expected) << lines.toStdString();
    // What is written reads back.
    Profile profile = IniWith("frame.ini", "");
    WriteFrameRect(profile, QRect(7, 9, 300, 200));
    EXPECT_EQ(ReadFrameRect(profile, fallback, screen), QRect(7, 9, 300, 200));
}

TEST(ScreenFrameGeometry, TheCaptureRectangleAndTheFollowingFrame)
{
    constexpr int kToolBar = 24;
    const QRect client(100, 100, 200, 160);
    const QRect capture = ScreenFrameGeometry::CaptureRect(client, kToolBar);
    EXPECT_EQ(capture, QRect(104, 104, 192, 128));
    EXPECT_EQ(ScreenFrameGeometry::ClientFor(capture, kToolBar), client);

    const QRect screen(0, 0, 1366, 768);
    // Inside the inner zone the frame stays; a small step out of it takes the frame along; a jump recentres it.
    EXPECT_EQ(ScreenFrameGeometry::Follow(client, kToolBar, {190, 170}, {200, 180}, screen), client);
    EXPECT_EQ(ScreenFrameGeometry::Follow(client, kToolBar, {270, 180}, {280, 180}, screen), client.translated(10, 0));
    EXPECT_LE(
        (ScreenFrameGeometry::Follow(client, kToolBar, {200, 180}, {800, 500}, screen).center() - QPoint(800, 500))
            .manhattanLength(),
        2);
    // Never off the screen.
    const QRect corner = ScreenFrameGeometry::Follow(client, kToolBar, {200, 180}, {1365, 767}, screen);
    EXPECT_TRUE(screen.contains(ScreenFrameGeometry::CaptureRect(corner, kToolBar)));
    const QRect origin = ScreenFrameGeometry::Follow(client, kToolBar, {200, 180}, {0, 0}, screen);
    EXPECT_EQ(ScreenFrameGeometry::CaptureRect(origin, kToolBar).topLeft(), QPoint(0, 0));

    // Four corners, two bars each, as thick as the border and a quarter of the area long.
    const QRegion brackets = ScreenFrameGeometry::Brackets(QSize(200, 160), kToolBar);
    EXPECT_TRUE(brackets.contains(QRect(0, 0, 50, 4)));
    EXPECT_TRUE(brackets.contains(QRect(0, 0, 4, 34)));
    EXPECT_TRUE(brackets.contains(QRect(150, 132, 50, 4)));
    EXPECT_FALSE(brackets.contains(QPoint(100, 60)));
}

TEST(ScreenDraw, ShapesArrowsAndUndo)
{
    EXPECT_EQ(ShapeRect({50, 40}, {10, 20}), ShapeRect({10, 20}, {50, 40}));
    EXPECT_EQ(ShapeRect({50, 20}, {10, 40}), QRect(QPoint(10, 20), QPoint(50, 40)));
    // Shorter than six widths: a plain line.
    EXPECT_FALSE(ArrowHead({0, 0}, {11, 0}, 2));
    const std::optional<QPolygon> head = ArrowHead({0, 0}, {100, 0}, 2);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, QPolygon({QPoint(100, 0), QPoint(88, -4), QPoint(88, 4)}));

    // A black outline keeps its colour AND what lay below: black; the inside stays.
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(qRgb(200, 180, 160));
    DrawnShape shape{DrawTool::Rectangle, 0x000000, 2, QPolygon({QPoint(10, 10), QPoint(50, 40)})};
    shape.Paint(image);
    EXPECT_EQ(image.pixel(30, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(30, 25), qRgb(200, 180, 160));
    // Yellow keeps red and green and takes the blue away.
    DrawnShape filled{DrawTool::FilledRectangle, 0x00FFFF, 1, QPolygon({QPoint(0, 50), QPoint(20, 60)})};
    filled.Paint(image);
    EXPECT_EQ(image.pixel(10, 55), qRgb(200, 180, 0));
}

TEST(ScreenCursors, AnimatedStepsCycleAndTheButtonShowsTheLast)
{
    // Style 5 has 11 steps: 0 to 9 in turn while the button is up, 10 while it is held.
    uint64_t counter = 0;
    std::vector<int> steps;
    for (int i = 0; i < 12; ++i)
        steps.push_back(AnimationStep(AnimatedCursor(5).steps, false, counter));
    EXPECT_EQ(steps, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    EXPECT_EQ(AnimationStep(11, true, counter), 10);
    EXPECT_EQ(AnimationStep(1, false, counter), 0);
    EXPECT_EQ(RoundedGrabSize(QSize(10, 10)), QSize(16, 16));
    EXPECT_EQ(RoundedGrabSize(QSize(17, 15)), QSize(16, 16));
    EXPECT_EQ(RoundedGrabSize(QSize(333, 201)), QSize(332, 200));
}

TEST(ScreenCursors, HighlightAndHiddenCursor)
{
    ScreenCaptureSnapshot state;
    state.cursor = {.hide = false, .highlight = true, .highlightColour = 0x00FFFF, .highlightSize = 16, .style = 0};
    QImage frame(64, 64, QImage::Format_RGB32);
    frame.fill(qRgb(100, 120, 140));
    uint64_t counter = 0;
    DrawCursorEffects(frame, QPoint(1000, 500), QPoint(1032, 532), state, false, counter);
    EXPECT_EQ(frame.pixel(32, 32), qRgb(100, 120, 0));
    EXPECT_EQ(frame.pixel(5, 5), qRgb(100, 120, 140));
    QImage hidden(64, 64, QImage::Format_RGB32);
    hidden.fill(qRgb(100, 120, 140));
    state.cursor.hide = true;
    DrawCursorEffects(hidden, QPoint(1000, 500), QPoint(1032, 532), state, false, counter);
    EXPECT_EQ(hidden.pixel(32, 32), qRgb(100, 120, 140));
}
