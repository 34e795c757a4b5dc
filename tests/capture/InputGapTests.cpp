#include "platform/stock/capture/InputGap.h"

#include <gtest/gtest.h>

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
