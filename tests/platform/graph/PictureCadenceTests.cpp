#include "platform/graph/PictureCadence.h"

#include <gtest/gtest.h>

namespace {

constexpr REFERENCE_TIME kMs = kUnitsPerMillisecond;

REFERENCE_TIME Modulo(REFERENCE_TIME value, REFERENCE_TIME period)
{
    return (value % period + period) % period;
}

} // namespace

TEST(PictureCadence, AStartWaitsUntilItsMediaTimeIsHeardWhenAPictureOfThatTimeIsSeen)
{
    EXPECT_FALSE(CurrentPictureCadence()) << "no pictures have been paced yet";
    EXPECT_EQ(WaitForPictureCadence(0, 80 * kMs), 0);

    const REFERENCE_TIME tick = SteadyTime() - 7 * kMs;
    SetPictureCadence({.tick = tick, .period = 40 * kMs, .delay = 6 * kMs});
    // Media times that are whole periods are heard as a tick's picture is seen; any other is as far from that.
    const struct {
        REFERENCE_TIME position;
        REFERENCE_TIME deviceDelay;
    } cases[] = {{0, 80 * kMs}, {40 * kMs, 80 * kMs}, {13 * kMs, 90 * kMs}, {1'234'567 * kMs, 1 * kMs}, {-25 * kMs, 0}};
    for (const auto& test : cases) {
        const REFERENCE_TIME before = SteadyTime();
        const REFERENCE_TIME wait = WaitForPictureCadence(test.position, test.deviceDelay);
        const REFERENCE_TIME after = SteadyTime();
        EXPECT_GE(wait, 0) << test.position;
        EXPECT_LT(wait, 40 * kMs) << test.position;
        // The media time 0 of this run is heard this long after the tick's picture was seen, by a whole number of
        // periods: to within the time the call took.
        const REFERENCE_TIME heardZero = before + test.deviceDelay + wait - test.position;
        const REFERENCE_TIME off = Modulo(heardZero - (tick + 6 * kMs) + 20 * kMs, 40 * kMs) - 20 * kMs;
        EXPECT_LE(std::abs(off), after - before + kMs) << test.position;
    }
}
