#include "preview/PreviewShowing.h"

#include <gmock/gmock.h>

namespace {

constexpr REFERENCE_TIME kMs = kUnitsPerMillisecond;

} // namespace

TEST(OverlayTiming, AFrameThatReachesItsOverlaysLateHasThemDrawnForItsLaterShowing)
{
    // Frames whose overlays are drawn 3 ms after their tick and that go out 2 ms later; the window takes 2 ms more.
    constexpr REFERENCE_TIME kPeriod = 40 * kMs;
    constexpr REFERENCE_TIME kWindow = 2 * kMs;
    OverlayTiming timing;
    const auto frame = [&](REFERENCE_TIME tick, REFERENCE_TIME overlaysAfter) {
        const PreviewShowing showing{.tick = tick, .period = kPeriod, .delay = 5 * kMs + kWindow};
        const REFERENCE_TIME drawTime = timing.DrawTime(showing, kWindow, tick + overlaysAfter);
        timing.FrameOut(tick + overlaysAfter + 2 * kMs);
        return drawTime - tick;
    };
    // Before the rest of the road is measured, the frame is drawn for its tick and the whole road.
    const REFERENCE_TIME first = frame(0, 3 * kMs);
    const PreviewShowing wholeRoad{.tick = 0, .period = kPeriod, .delay = 7 * kMs};
    EXPECT_EQ(first, wholeRoad.DrawTimeForTick(0));
    REFERENCE_TIME punctual = 0;
    for (int i = 1; i < 40; ++i)
        punctual = frame(i * kPeriod, 3 * kMs);
    EXPECT_EQ(punctual, first);

    // One whose tick came 15 ms late, or whose mix took 15 ms longer, is seen 15 ms later.
    EXPECT_EQ(frame(40 * kPeriod, 18 * kMs), punctual + 15 * kMs);
    EXPECT_EQ(frame(41 * kPeriod, 3 * kMs), punctual);

    // Where the window holds each frame to a delay of 12 ms after its tick, one that is ready sooner is seen then.
    const PreviewShowing held{.tick = 42 * kPeriod, .period = kPeriod, .delay = 12 * kMs, .held = true};
    EXPECT_EQ(timing.DrawTime(held, kWindow, held.tick + 3 * kMs), held.DrawTimeForTick(held.tick));
}

TEST(OverlayTiming, AChangeDuePastTheNextTickIsDrawnBeforeItWhenThatIsTheNearer)
{
    // The next tick at 40 ms; a change takes 1 ms to draw.
    constexpr REFERENCE_TIME kTick = 40 * kMs;
    constexpr REFERENCE_TIME kCost = kMs;
    const REFERENCE_TIME beforeTick = kTick - kCost - OverlayTiming::kLargestTickStep;
    struct Case {
        REFERENCE_TIME at;
        REFERENCE_TIME road;
        REFERENCE_TIME start;
    };
    for (const Case& c : {
             // Before the tick, a change is drawn when it is due.
             Case{30 * kMs, 4 * kMs, 30 * kMs},
             Case{kTick - kMs / 2, 20 * kMs, kTick - kMs / 2},
             // After it, with a road of 20 ms, the tick's frame would show it 15 ms late: drawn before the tick, it is
             // seen 4 ms early instead.
             Case{kTick + 3 * kMs, 20 * kMs, beforeTick},
             // Nearer to its time in the tick's frame, it is left to that frame.
             Case{kTick + 12 * kMs, 20 * kMs, kTick + 12 * kMs},
             Case{kTick + 3 * kMs, 4 * kMs, kTick + 3 * kMs},
             // A road not measured yet gives no reason to draw early.
             Case{kTick + kMs / 2, -1, kTick + kMs / 2},
         })
        EXPECT_EQ(OverlayTiming::ChangeStartAt(c.at, kCost, kTick, c.road), c.start)
            << "due at " << c.at / kMs << " ms, road " << c.road / kMs << " ms";
}
