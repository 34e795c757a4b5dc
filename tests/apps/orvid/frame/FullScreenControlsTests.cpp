#include "apps/orvid/frame/FullScreenControls.h"

#include <gtest/gtest.h>

namespace {

struct ControlsCase {
    bool enabled;
    int timeOut;
    ControlsShowing entered, movedAway, movedOnto, timedOutAway, timedOutOn;
};

constexpr ControlsShowing kHidden{};
constexpr ControlsShowing kAlways{true, std::nullopt};
constexpr ControlsShowing kWhileOn{true, std::nullopt};
constexpr ControlsShowing kForThree{true, 3000};

class FullScreenControlsCases : public testing::TestWithParam<ControlsCase> {};

TEST_P(FullScreenControlsCases, ShowAndHideAsTheTimeOutSays)
{
    const ControlsCase& c = GetParam();
    const FullScreenControls controls(c.enabled, c.timeOut);
    EXPECT_EQ(controls.Entered(), c.entered);
    EXPECT_EQ(controls.PointerMoved(false), c.movedAway);
    EXPECT_EQ(controls.PointerMoved(true), c.movedOnto);
    EXPECT_EQ(controls.TimedOut(false), c.timedOutAway);
    EXPECT_EQ(controls.TimedOut(true), c.timedOutOn);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FullScreenControlsCases,
    testing::Values(
        // Off: no controls in full screen, whatever the time-out.
        ControlsCase{false, 3, kHidden, kHidden, kHidden, kHidden, kHidden},
        ControlsCase{false, -1, kHidden, kHidden, kHidden, kHidden, kHidden},
        // -1: never hidden.
        ControlsCase{true, -1, kAlways, kAlways, kAlways, kAlways, kAlways},
        // 0: only while the pointer lies on them.
        ControlsCase{true, 0, kHidden, kHidden, kWhileOn, kHidden, kWhileOn},
        // N: for N seconds after going full screen and after each move; kept while the pointer rests on them.
        ControlsCase{true, 3, kForThree, kForThree, kForThree, kHidden, kForThree}));

} // namespace
