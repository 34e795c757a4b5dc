#include "capture/AudioGrabber.h"
#include "platform/graph/MediaGuids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace {

struct MixCase {
    std::vector<int16_t> microphone;
    std::vector<int16_t> system;
    std::vector<int16_t> mixed;
};

TEST(LoopbackDrift, DropsASpareThatStaysAndRepeatsWhenMostBlocksComeShort)
{
    // A window is 40 blocks of 100 bytes; a spare of up to 50 bytes is kept, a repeat leaves 20; frames have 4 bytes.
    struct Case {
        const char* what;
        std::function<ptrdiff_t(int)> spare;
        ptrdiff_t correction;
    };
    const Case cases[]{
        {"the two streams' own pieces: now and then a block waits", [](int block) { return block % 3 == 0 ? -60 : 30; },
         0},
        {"the microphone lost 1000 bytes' worth, which stays", [](int block) { return 1000 + block % 3 * 200; }, 948},
        {"the system mix runs slow: most blocks wait for it", [](int block) { return block % 3 == 0 ? 10 : -90; },
         -108},
    };
    for (const Case& c : cases) {
        LoopbackDrift drift(4000, 50, 20, 4);
        std::vector<ptrdiff_t> corrections;
        for (int block = 0; block < 40; ++block)
            if (const ptrdiff_t correction = drift.AfterBlock(100, c.spare(block)))
                corrections.push_back(correction);
        EXPECT_EQ(corrections, c.correction ? std::vector<ptrdiff_t>{c.correction} : std::vector<ptrdiff_t>{})
            << c.what;
    }
}

/// The microphone and the system mix, each on a clock of its own, as the grabber's streaming thread meets them: the
/// monitor hands over pieces a little late now and then; a block of the microphone is read when its device has it, or
/// once the thread is done with the one before, and waits for the system's sound as the grabber does.
struct DriftRun {
    /// Seconds that the streaming thread read the microphone after its device had the block.
    double latestRead = 0;
    /// Seconds that the system's sound is late in a block against the microphone's time line, after the first five
    /// seconds: the least and the most.
    double leastLate = 1e9;
    double mostLate = -1e9;
    /// The largest step between two frames of a steady tone in the system's sound.
    int largestStep = 0;
    /// Frames of the microphone's blocks after the first two seconds that had no system's sound to mix.
    int64_t missingFrames = 0;
    /// How late the system's sound is at the last block that had it.
    double lastLate = 0;
};

/// A while in which the monitor hands over nothing, and after which it hands over all that came meanwhile.
struct MonitorStall {
    double at = 0;
    double seconds = 0;
};

/// `burstSeconds`, when not 0: the monitor hands its pieces over only at multiples of it, all that are due at once.
DriftRun RunDrift(double systemRatio, double systemLatency, double seconds, double burstSeconds = 0,
                  MonitorStall stall = {})
{
    constexpr double kRate = 44100;
    constexpr size_t kBlockFrames = 1024;
    constexpr double kToneStep = 2 * std::numbers::pi * 440 / kRate;
    const double systemRate = kRate * systemRatio;
    // The left channel counts the system's frames, the right holds a tone.
    const auto piece = [&](int64_t first) {
        Bytes bytes(LoopbackQueue::kPieceFrames * 4);
        auto* samples = reinterpret_cast<int16_t*>(bytes.data());
        for (size_t i = 0; i < LoopbackQueue::kPieceFrames; ++i) {
            samples[2 * i] = int16_t(uint16_t(first + int64_t(i)));
            samples[2 * i + 1] = int16_t(std::lround(8000 * std::sin(kToneStep * double(first + int64_t(i)))));
        }
        return bytes;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(0, 0.008);
    LoopbackQueue queue(uint32_t(kRate), 2);
    int64_t pieces = 0;
    double delivered = 0;
    const auto nextDelivery = [&] {
        const double ready = std::max(delivered, double(pieces + 1) * LoopbackQueue::kPieceFrames / systemRate +
                                                     systemLatency + jitter(random));
        if (ready >= stall.at && ready < stall.at + stall.seconds)
            return stall.at + stall.seconds;
        return burstSeconds > 0 ? std::ceil(ready / burstSeconds) * burstSeconds : ready;
    };
    double due = nextDelivery();
    const auto deliver = [&] {
        queue.Append(piece(pieces * int64_t(LoopbackQueue::kPieceFrames)));
        delivered = due;
        ++pieces;
        due = nextDelivery();
    };

    DriftRun run;
    double threadFree = 0;
    int16_t lastTone = 0;
    bool toneStarted = false;
    const auto blocks = int64_t(seconds * kRate / double(kBlockFrames));
    for (int64_t block = 0; block < blocks; ++block) {
        const double available = double(block + 1) * kBlockFrames / kRate;
        double now = std::max(available, threadFree);
        while (due <= now)
            deliver();
        const size_t bytes = kBlockFrames * 4;
        const size_t arrived = queue.Size();
        if (queue.ShouldWait(bytes)) {
            const double until = now + 0.1;
            while (queue.Size() < bytes && due <= until) {
                now = due;
                deliver();
            }
            if (queue.Size() < bytes) {
                now = until;
                queue.MarkStalled(bytes);
            }
        }
        const Bytes chunk = queue.Take(bytes, arrived);
        threadFree = now;
        run.latestRead = std::max(run.latestRead, now - available);
        const auto* samples = reinterpret_cast<const int16_t*>(chunk.data());
        for (size_t i = 0; i < chunk.size() / 4; ++i) {
            if (toneStarted)
                run.largestStep = std::max(run.largestStep, std::abs(samples[2 * i + 1] - lastTone));
            lastTone = samples[2 * i + 1];
            toneStarted = true;
        }
        if (available > 2)
            run.missingFrames += int64_t(bytes - chunk.size()) / 4;
        if (chunk.size() < bytes || available < 5)
            continue;
        // The frame count, unwrapped near where the clocks put it, past where a join at the block's start is faded.
        const double blockTime =
            double(block + LoopbackQueue::kFadeFrames / double(kBlockFrames)) * kBlockFrames / kRate;
        const auto expected = int64_t(blockTime * systemRate);
        const int64_t frame =
            expected + int16_t(uint16_t(samples[2 * LoopbackQueue::kFadeFrames]) - uint16_t(expected));
        const double late = blockTime - double(frame) / systemRate;
        run.leastLate = std::min(run.leastLate, late);
        run.mostLate = std::max(run.mostLate, late);
        run.lastLate = late;
    }
    return run;
}

TEST(LoopbackQueue, KeepsASystemMixOnAClockOfItsOwnInStepWithoutHoldingTheMicrophoneBackOrStepping)
{
    constexpr double kBlockSeconds = 1024.0 / 44100;
    struct Case {
        double ratio;
        double latency;
    };
    for (const Case c : {Case{1, 0}, {1, 0.03}, {0.999, 0}, {0.995, 0.01}, {1.001, 0}, {1.005, 0.02}}) {
        SCOPED_TRACE(testing::Message() << "system mix at " << c.ratio << " of the microphone's rate, " << c.latency
                                        << " s later");
        const DriftRun run = RunDrift(c.ratio, c.latency, 600);
        // The microphone's device holds a quarter of a second: it never comes near that.
        EXPECT_LT(run.latestRead, 0.1);
        EXPECT_LE(run.mostLate - run.leastLate, kBlockSeconds);
        EXPECT_LT(run.mostLate, 0.1);
        // The tone's own steps are up to 502; a join without a fade steps up to 16 000.
        EXPECT_LT(run.largestStep, 1100);
    }
}

TEST(LoopbackQueue, KeepsTheSoundOfAMonitorThatDeliversInBurstsLateRatherThanLosingIt)
{
    // Under load the monitor's thread may hand over a quarter of a second at a time: the first burst comes after a
    // wait has run out, and what the microphone mixed without it is made up by playing the system's sound that much
    // later, so that the later bursts find sound still waiting.
    for (const double burst : {0.15, 0.25, 0.4}) {
        SCOPED_TRACE(testing::Message() << "bursts every " << burst << " s");
        const DriftRun run = RunDrift(1, 0, 60, burst);
        EXPECT_EQ(run.missingFrames, 0);
        EXPECT_LT(run.latestRead, 0.11);
        EXPECT_LE(run.mostLate - run.leastLate, 1024.0 / 44100);
        // Late by what the first burst took, beyond the wait that ran out and a block or so.
        EXPECT_LT(run.mostLate, burst + 0.15);
        EXPECT_LT(run.largestStep, 1100);
    }
}

TEST(LoopbackQueue, CatchesUpWithTheMicrophoneAtOnceAfterTheMonitorStalledOnce)
{
    // The sound server held the monitor's sound back for a while once, after it had delivered in time: the blocks
    // mixed meanwhile went without it, and what then comes late is passed over, so that the music is not late against
    // the voice even for a moment, nor for the rest of the recording.
    for (const double stalled : {0.15, 0.3, 1.0}) {
        SCOPED_TRACE(testing::Message() << "stalled " << stalled << " s");
        const DriftRun run = RunDrift(1, 0, 30, 0, {.at = 20, .seconds = stalled});
        EXPECT_LE(run.mostLate - run.leastLate, 1024.0 / 44100);
        EXPECT_LT(run.lastLate, 0.06);
        EXPECT_LT(run.largestStep, 1100);
    }
}

TEST(LoopbackQueue, WaitsForAnEmptyMonitorUntilAWaitRunsOut)
{
    LoopbackQueue queue(44100, 2);
    EXPECT_TRUE(queue.ShouldWait(4096));
    queue.MarkStalled(4096);
    EXPECT_FALSE(queue.ShouldWait(4096));
    queue.Append(Bytes(2048, 1));
    EXPECT_FALSE(queue.ShouldWait(2048));
    // What is missing after the wait is missing: the block gets what there is, and nothing is made up.
    EXPECT_EQ(queue.Take(4096, 2048), Bytes(2048, 1));
    EXPECT_EQ(queue.Size(), 0u);

    // A monitor that trickles holds no block back once a wait has run out: blocks wait again only once a whole block
    // of the system's sound has come.
    queue.Append(Bytes(2048, 1));
    EXPECT_FALSE(queue.ShouldWait(4096));
    queue.Append(Bytes(2048, 1));
    queue.Take(4096, 4096);
    EXPECT_TRUE(queue.ShouldWait(4096));
}

TEST(AudioGrabber, MixesTheSystemIntoTheMicrophone)
{
    const MixCase cases[]{
        {{20000, 20000}, {20000, 20000}, {32767, 32767}},
        {{-20000, -20000}, {-20000, -20000}, {-32768, -32768}},
        {{1000, -1000}, {0, 0}, {1000, -1000}},
        {{1000, 2000}, {16384, -16384}, {17134, -13884}},
        // Shorter than a frame: the microphone alone.
        {{5, 6, 7, 8}, {9}, {5, 6, 7, 8}},
        // Fewer frames, as after a stall: mixed in their places, the microphone alone after them.
        {{1, 2, 3, 4, 5, 6, 7, 8}, {100, 200, 300, 400}, {101, 202, 303, 404, 5, 6, 7, 8}},
    };
    for (const MixCase& c : cases) {
        std::vector<int16_t> out(c.microphone.size());
        CAudioGrabberIPTransformFilter::MixStereo(c.microphone, c.system, out);
        EXPECT_EQ(out, c.mixed);
    }
}

TEST(AudioGrabber, PairsMonoMicrophoneAndSystem)
{
    std::vector<int16_t> out(4);
    CAudioGrabberIPTransformFilter::PairMono(std::vector<int16_t>{1, 2}, std::vector<int16_t>{7, 8}, out);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 7, 2, 8}));
    CAudioGrabberIPTransformFilter::PairMono(std::vector<int16_t>{1, 2}, {}, out);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 0, 2, 0}));
    CAudioGrabberIPTransformFilter::PairMono(std::vector<int16_t>{1, 2}, std::vector<int16_t>{7}, out);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 7, 2, 0}));
}

TEST(AudioGrabber, FadesACutBacklogIntoWhatFollowsIt)
{
    // Stereo, three frames: from the chunk's own sound towards the sound that joins the next chunk.
    std::vector<int16_t> tail{0, 1000, 0, 1000, 0, 1000};
    const std::vector<int16_t> next{4000, -3000, 4000, -3000, 4000, -3000};
    CAudioGrabberIPTransformFilter::CrossFade(tail, next, 2);
    EXPECT_EQ(tail, (std::vector<int16_t>{1000, 0, 2000, -1000, 3000, -2000}));
}

TEST(AudioGrabber, MeasuresTwentyFiveBlocksASecond)
{
    std::vector<int16_t> samples(4410 * 2, 0);
    samples[2 * 10] = 300;     // left, block 0
    samples[2 * 1800 + 1] = 9; // right, block 1
    samples[2 * 4000] = -500;  // negative values do not count
    samples[2 * 4001] = 42;    // block 2, of 882 frames
    const ByteSpan bytes(reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * 2);
    const std::vector<AudioLevels> levels = CAudioGrabberIPTransformFilter::MeasureLevels(bytes, 44100);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].left, 300);
    EXPECT_EQ(levels[1].right, 9);
    EXPECT_EQ(levels[2].left, 42);
    EXPECT_EQ(levels[2].block, 2);
    EXPECT_EQ((AudioLevels{.left = 5, .right = -1}.Word()), 0xFFFF0005u);
}

TEST(AudioGrabber, TakesOnlyItsOwnFormatWithoutTheSystemMix)
{
    const auto grabber = MakeCom<CAudioGrabberIPTransformFilter>();
    WAVEFORMATEX format{.wFormatTag = WAVE_FORMAT_PCM, .nChannels = 1, .nSamplesPerSec = 8000, .wBitsPerSample = 8};
    ASSERT_EQ(grabber->Configure(format, false, false, false, RecorderSlotId::Record, {}), S_OK);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
    EXPECT_FALSE(grabber->HasLoopback());

    const auto typeOf = [](uint16_t channels, uint32_t rate) {
        CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
        type.SetFormat(WAVEFORMATEX{.wFormatTag = WAVE_FORMAT_PCM,
                                    .nChannels = channels,
                                    .nSamplesPerSec = rate,
                                    .nBlockAlign = uint16_t(channels * 2),
                                    .wBitsPerSample = 16});
        return type;
    };
    IPin* input = grabber->Pins()[0];
    EXPECT_EQ(input->QueryAccept(typeOf(2, 44100)), S_OK);
    EXPECT_NE(input->QueryAccept(typeOf(1, 44100)), S_OK);
    EXPECT_NE(input->QueryAccept(typeOf(2, 48000)), S_OK);
}

} // namespace
