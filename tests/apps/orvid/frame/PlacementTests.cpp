/*
 * Checks two placement calculations on plain rectangles, without any window. PlacePicture is run
 * once per row of kCases, which pairs a video size, an area and a mode with the rectangle
 * expected. PlaceStateNote is run over a local table that varies the picture and the top offset
 * inside one fixed pane.
 */
#include "apps/orvid/dialogs/ChildView.h"
#include "apps/orvid/frame/VideoPlacement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* what;
    QSize video;
    QSize area;
    VideoFrameMode mode;
    double zoom;
    // 0.5 leaves the picture centred; 0 moves it left and up.
    double pan;
    QRect expected;
};

// Fractions are part of what is checked. Half of 721 x 481 is 360 x 240, centred at (1000 - 360) /
// 2 = 320. TouchInside at height 500 needs a width of 666.67, rounded to 667, while the left edge
// becomes 166. Covering 400 x 600 takes 800 x 600, so the left edge lies at -200.
const PlacementCase kCases[] = {
    {"half size rounds down", {721, 481}, {1000, 500}, VideoFrameMode::Half, 1, 0.5, {320, 130, 360, 240}},
    {"normal size is centred", {640, 480}, {1000, 500}, VideoFrameMode::Normal, 1, 0.5, {180, 10, 640, 480}},
    {"double size", {320, 240}, {1000, 500}, VideoFrameMode::Double, 1, 0.5, {180, 10, 640, 480}},
    {"stretch fills the area", {640, 480}, {1000, 500}, VideoFrameMode::Stretch, 1, 0.5, {0, 0, 1000, 500}},
    {"inside keeps the height of a wide area",
     {640, 480},
     {1000, 500},
     VideoFrameMode::TouchInside,
     1,
     0.5,
     {166, 0, 667, 500}},
    {"inside keeps the width of a tall area",
     {640, 480},
     {400, 600},
     VideoFrameMode::TouchInside,
     1,
     0.5,
     {0, 150, 400, 300}},
    {"outside covers the area", {640, 480}, {400, 600}, VideoFrameMode::TouchOutside, 1, 0.5, {-200, 0, 800, 600}},
    {"pan 0 puts the left edge one area away",
     {640, 480},
     {1000, 500},
     VideoFrameMode::Stretch,
     1,
     0,
     {-1000, -500, 1000, 500}},
    {"zoom scales about the centre",
     {640, 480},
     {1000, 500},
     VideoFrameMode::Stretch,
     2,
     0.5,
     {-500, -250, 2000, 1000}},
};

class Placement : public testing::TestWithParam<PlacementCase> {};

} // namespace

TEST_P(Placement, PutsThePictureWhereTheModeSays)
{
    const PlacementCase& test = GetParam();
    // Zoom and pan are passed for both axes alike, which is why pan 0 shifts the result by -1000
    // and by -500.
    EXPECT_EQ(PlacePicture(test.video, QRect(QPoint(), test.area), test.mode, test.zoom, test.zoom, test.pan, test.pan),
              test.expected)
        << test.what;
}

INSTANTIATE_TEST_SUITE_P(Modes, Placement, testing::ValuesIn(kCases));

// The play-state note stands in the pane's top right corner, wholly on the picture or wholly on the black beside it,
// never across the picture's edge.
TEST(StateNote, StandsWhollyOnThePictureOrWhollyBesideIt)
{
    const QRect pane(0, 0, 720, 400);
    const QSize note(90, 40);
    struct Case {
        const char* what;
        QRect picture;
        int top;
        QPoint expected;
    };
    // The usual left edge is 720 - 90 - 16 = 614. A picture ending at 694 would cut through the
    // note there, so it moves inside, to 694 - 90 - 16 = 588. A picture starting at 30 would cut a
    // note at 12 to 52, so it drops to 30 + 12 = 42. A picture reaching beyond the pane does not
    // pull the note out with it.
    const Case cases[] = {
        {"a picture over the whole pane", pane, 12, {614, 12}},
        {"a small picture in the middle, below the note", {280, 140, 160, 120}, 12, {614, 12}},
        {"beside the pane's edge, below the display's messages", {0, 0, 720, 400}, 66, {614, 66}},
        {"a picture with bars beside it", {26, 0, 668, 400}, 12, {588, 12}},
        {"a wide picture with bars above it", {0, 30, 720, 340}, 12, {614, 42}},
        {"a picture past the pane's edges", {-100, -50, 920, 500}, 12, {614, 12}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(PlaceStateNote(pane, test.picture, note, test.top), test.expected) << test.what;
}
