#include "platform/stock/capture/InputGap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kPiece = 1024;

/// Reads in time for `reads` pieces, the device holding back `latency` frames and `waiting` more in its buffer.
void ReadInTime(InputGap& gap, int64_t& elapsed, int64_t& read, int reads, int64_t latency, int64_t waiting = 0)
{
    for (int i = 0; i < reads; ++i) {
        read += kPiece;
        elapsed = read + waiting + latency;
        ASSERT_EQ(gap.AfterRead(elapsed, read, waiting, false), 0);
    }
}

} // namespace

TEST(InputGap, CountsWhatAnOverflowLostAndNothingElse)
{
    struct Case {
        const char* what;
        int64_t lost;
        int64_t waiting;
        int64_t expected;
    };
    for (const Case& c : {Case{"a quarter second lost", 11025, 0, 11025},
                          {"lost, with more waiting in the device", 4000, 3 * kPiece, 4000},
                          {"an overflow that lost nothing", 0, 0, 0}}) {
        InputGap gap;
        int64_t elapsed = 0;
        int64_t read = 0;
        ReadInTime(gap, elapsed, read, 100, 600, c.waiting);
        read += kPiece;
        elapsed = read + c.waiting + 600 + c.lost;
        EXPECT_EQ(gap.AfterRead(elapsed, read, c.waiting, true), c.expected) << c.what;
    }
}

TEST(InputGap, FollowsADeviceClockThatDriftsAndKnowsNothingBeforeTheFirstRead)
{
    InputGap first;
    EXPECT_EQ(first.AfterRead(50'000, kPiece, 0, true), 0);

    // The device's clock falls behind by a frame a read, some 1900 frames over the run: no loss is made of that.
    InputGap gap;
    int64_t elapsed = 0;
    int64_t read = 0;
    for (int i = 0; i < 30; ++i)
        ReadInTime(gap, elapsed, read, InputGap::kWindowReads, 600 + int64_t(i) * InputGap::kWindowReads);
    read += kPiece;
    elapsed = read + 600 + 30 * InputGap::kWindowReads;
    EXPECT_LE(gap.AfterRead(elapsed, read, 0, true), 2 * InputGap::kWindowReads);
}

TEST(GapSilence, PutsTheSilenceOfALossBeforeTheBlockThatFoundIt)
{
    struct Case {
        int64_t lost;
        /// What goes on after the read, in order: frames of silence, or -1 for the block.
        std::vector<int64_t> handedOn;
    };
    for (const Case& c : {Case{0, {-1}}, {700, {700, -1}}, {2500, {1024, 1024, 452, -1}}}) {
        GapSilence silence;
        silence.BlockRead(c.lost);
        std::vector<int64_t> handedOn;
        while (silence.Pending()) {
            const int64_t frames = silence.TakeSilence(kPiece);
            handedOn.push_back(frames > 0 ? frames : (silence.TakeBlock() ? -1 : 0));
        }
        EXPECT_EQ(handedOn, c.handedOn) << c.lost << " frames lost";
    }
}

namespace {

constexpr int64_t kRate = 44100;
/// 3 ms and 20 ms, as the capture keeps them.
constexpr int64_t kBound = 132;
constexpr int64_t kJump = 882;

struct DeviceRun {
    /// How far the sound moved against the system's clock from where it was after the first read, at most.
    int64_t worstMove = 0;
    /// Frames added to the blocks less those taken, and the silence put in for losses.
    int64_t stretched = 0;
    int64_t silence = 0;
    /// The last read at which the sound stood further than twice the bound from where it started.
    int lastOutOfStep = -1;
};

/// A capture device whose clock runs `skew` off the system's, read a piece at a time as a capture graph that plays on
/// the system's clock reads it: each block when its time comes, or once the device has it. The device hands on what
/// it made in pieces of `fragment` frames; at read `lossAt` it loses `lost` frames that were not read in time, and
/// says so when `reported`; a negative `lost` is sound given at once beyond the time.
DeviceRun RunDevice(double skew, int seconds, int64_t fragment = 1, int lossAt = -1, int64_t lost = 0,
                    bool reported = true)
{
    // The device started this much before the graph ran, and holds this much back itself.
    constexpr int64_t kHeldBeforeRun = 9000;
    constexpr int64_t kDeviceLatency = 700;
    const auto made = [&](int64_t elapsed) { return std::llround(double(elapsed) * (1 + skew)) - kDeviceLatency; };
    InputGap gap;
    InputDrift drift(kBound, kJump);
    DeviceRun run;
    int64_t handed = 0;
    int64_t deviceRead = 0;
    int64_t dropping = 0;
    std::optional<int64_t> first;
    for (int read = 0; handed < seconds * kRate; ++read) {
        deviceRead += std::exchange(dropping, 0);
        int64_t elapsed = std::max(handed + kHeldBeforeRun, int64_t(0));
        while ((made(elapsed) / fragment) * fragment < deviceRead + kPiece)
            ++elapsed;
        deviceRead += kPiece;
        if (read == lossAt)
            deviceRead += lost;
        const bool overflowed = read == lossAt && reported;
        const int64_t waiting = (made(elapsed) / fragment) * fragment - deviceRead;
        const int64_t step = drift.Step();
        run.stretched += step;
        const int64_t handedNow = handed + kPiece + step;
        const int64_t silence = gap.AfterRead(elapsed, handedNow, waiting, overflowed);
        const int64_t jump = drift.AfterRead(elapsed, handedNow, waiting, overflowed);
        run.silence += silence + std::max<int64_t>(jump, 0);
        dropping = std::max<int64_t>(-jump, 0);
        handed = handedNow + silence + std::max<int64_t>(jump, 0);
        // Where the sound stands against the clock, from what the device really made by now.
        const int64_t behind = elapsed - handed - (made(elapsed) - deviceRead);
        if (!first)
            first = behind;
        run.worstMove = std::max(run.worstMove, std::abs(behind - *first));
        if (std::abs(behind - *first) > 2 * kBound)
            run.lastOutOfStep = read;
    }
    return run;
}

} // namespace

TEST(InputDrift, KeepsTheSoundOnTheSystemClockWhateverTheDevicesClock)
{
    struct Case {
        const char* what;
        double skew;
        int64_t fragment;
        /// Frames the blocks gain (positive) or lose over ten minutes, about.
        int64_t stretched;
        /// Within the bound, what moves while a window is read and a correction made (as much again at most, at
        /// 1000 ppm), and what the device's pieces hide of its clock: some 6 ms. Near the most the steps follow,
        /// the windows between corrections let it move further.
        int64_t worstMove = 2 * kBound;
    };
    for (const Case& c : {Case{"exact", 0, 1, 0},
                          {"fast, 1000 ppm", 0.001, 1, -26460},
                          {"slow, 1000 ppm", -0.001, 1, 26460},
                          {"fast, 300 ppm, in pieces of 10 ms", 0.0003, 441, -7938},
                          {"slow, 300 ppm, in pieces of 10 ms", -0.0003, 441, 7938},
                          {"fast, 300 ppm, in pieces of 256 frames", 0.0003, 256, -7938},
                          {"slow, 300 ppm, in pieces of 256 frames", -0.0003, 256, 7938},
                          {"fast, 4000 ppm", 0.004, 256, -105840, 15 * kRate / 1000},
                          {"slow, 4000 ppm", -0.004, 256, 105840, 15 * kRate / 1000}}) {
        const DeviceRun run = RunDevice(c.skew, 600, c.fragment);
        EXPECT_LE(run.worstMove, c.worstMove + c.fragment) << c.what;
        EXPECT_NEAR(double(run.stretched), double(c.stretched), double(2 * kBound + c.fragment)) << c.what;
        EXPECT_EQ(run.silence, 0) << c.what;
    }
}

TEST(InputDrift, LeavesAnOverflowsLossToTheSilence)
{
    for (const double skew : {0.001, -0.001, 0.0}) {
        const DeviceRun run = RunDevice(skew, 300, 1, 5000, 11025);
        EXPECT_NEAR(double(run.silence), 11025, double(kBound)) << skew;
        EXPECT_LE(run.worstMove, 2 * kBound) << skew;
    }
}

TEST(InputDrift, MakesGoodAtOnceWhatTheDeviceLostOrGaveWithoutSayingSo)
{
    constexpr int kLossAt = 3000;
    struct Case {
        const char* what;
        double skew;
        int64_t lost;
    };
    for (const Case& c : {Case{"a stall of half a second", 0, 22050},
                          {"a stall of half a second, fast device", 0.001, 22050},
                          {"a stall of 30 ms, slow device", -0.001, 1323},
                          {"a quarter second given at once", 0, -11025}}) {
        const DeviceRun run = RunDevice(c.skew, 180, 256, kLossAt, c.lost, false);
        // Back in step within the window that saw it and the next, and no stretching that runs on for minutes.
        EXPECT_LT(run.lastOutOfStep, kLossAt + 2 * InputDrift::kWindowReads) << c.what;
        EXPECT_NEAR(double(run.silence), double(std::max<int64_t>(c.lost, 0)), double(2 * kBound)) << c.what;
        EXPECT_NEAR(double(run.stretched), -c.skew * 180 * kRate, double(2 * kBound + 256)) << c.what;
    }
}

TEST(InputDrift, StretchesABlockAlongItsOwnTimeLine)
{
    // A ramp on the left and its negative on the right stays a ramp, from the same first to the same last frame.
    std::vector<int16_t> block(2 * kPiece);
    for (size_t i = 0; i < size_t(kPiece); ++i) {
        block[2 * i] = int16_t(i * 16);
        block[2 * i + 1] = int16_t(-int(i) * 16);
    }
    for (const int64_t frames : {kPiece + InputDrift::kMostStep, kPiece - InputDrift::kMostStep}) {
        std::vector<int16_t> out(size_t(frames) * 2);
        InputDrift::Stretch(block, 2, out);
        for (size_t i = 0; i < size_t(frames); ++i) {
            const double expected = double(i) * double(kPiece - 1) / double(frames - 1) * 16;
            ASSERT_NEAR(out[2 * i], expected, 1.0) << frames << " frames, frame " << i;
            ASSERT_NEAR(out[2 * i + 1], -expected, 1.0) << frames << " frames, frame " << i;
        }
        EXPECT_EQ(out[2 * size_t(frames - 1)], block[2 * size_t(kPiece - 1)]);
    }
}
