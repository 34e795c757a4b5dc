#include "capture/AudioGrabber.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MediaGuids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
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
        {"a fast system mix left a backlog of 1000 bytes, which stays",
         [](int block) { return 1000 + block % 3 * 200; }, 948},
        {"the microphone lost 1000 bytes' worth, which it makes good in the next window",
         [](int block) { return block < 40 ? 1000 : 30; }, 0},
        {"the system mix runs slow: most blocks wait for it", [](int block) { return block % 3 == 0 ? 10 : -90; },
         -108},
    };
    // Two windows of each.
    for (const Case& c : cases) {
        LoopbackDrift drift(4000, 50, 20, 4);
        std::vector<ptrdiff_t> corrections;
        for (int block = 0; block < 80; ++block)
            if (const ptrdiff_t correction = drift.AfterBlock(100, c.spare(block)))
                corrections.push_back(correction);
        // A repeat comes in each window; a drop only once the backlog has stayed for two.
        const size_t times = c.correction < 0 ? 2 : 1;
        EXPECT_EQ(corrections, c.correction ? std::vector<ptrdiff_t>(times, c.correction) : std::vector<ptrdiff_t>{})
            << c.what;
    }
}

/// The microphone and the system mix, each on a clock of its own, as the grabber's streaming thread meets them: the
/// monitor hands over pieces a little late now and then; a block of the microphone is read when its device has it, or
/// once the thread is done with the one before, and waits for the system's sound as the grabber does.
struct DriftRun {
    /// Seconds that the streaming thread read the microphone after its device had the block.
    double latestRead = 0;
    /// Seconds that the system's sound is late at a block's start against the microphone's time line, after the
    /// first five seconds: the least and the most.
    double leastLate = 1e9;
    double mostLate = -1e9;
    /// The largest step between two frames of a steady tone in the system's sound, silent where it is missing, after
    /// the first two seconds.
    int largestStep = 0;
    /// Frames of the microphone's blocks after the first two seconds that had no system's sound to mix.
    int64_t missingFrames = 0;
    /// How late the system's sound is at the first block that had it after the first five seconds, and at the last.
    std::optional<double> firstLate;
    double lastLate = 0;
};

/// A while in which the monitor hands over nothing, and after which it hands over all that came meanwhile; again
/// `every` seconds when that is not 0.
struct MonitorStall {
    double at = 0;
    double seconds = 0;
    double every = 0;
};

/// The microphone's device loses a while of its sound at `at`, and says nothing: it gives nothing for that long, and
/// then what follows. `madeGoodAfter` seconds later its clock shows the loss, and that much silence goes into its
/// time line at once, as the capture device's drift following puts it.
struct MicrophoneLoss {
    double at = 0;
    double seconds = 0;
    double madeGoodAfter = 0;
};

/// `burstSeconds`, when not 0: the monitor hands its pieces over only at multiples of it, all that are due at once.
DriftRun RunDrift(double systemRatio, double systemLatency, double seconds, double burstSeconds = 0,
                  MonitorStall stall = {}, MicrophoneLoss loss = {})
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
        for (double at = stall.at; at <= ready; at += stall.every) {
            if (ready < at + stall.seconds)
                return at + stall.seconds;
            if (stall.every <= 0)
                break;
        }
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
    constexpr double kBlockSeconds = double(kBlockFrames) / kRate;
    // Where the voice of the next block of the device begins, on the device's own time line; silence blocks have none.
    double voice = 0;
    bool lost = false;
    bool madeGood = false;
    int64_t silenceDue = 0;
    const auto blocks = int64_t(seconds * kRate / double(kBlockFrames));
    for (int64_t block = 0; block < blocks; ++block) {
        if (loss.seconds > 0 && !lost && voice >= loss.at) {
            voice += loss.seconds;
            lost = true;
        }
        if (lost && !madeGood && voice >= loss.at + loss.seconds + loss.madeGoodAfter) {
            silenceDue = std::lround(loss.seconds / kBlockSeconds);
            madeGood = true;
        }
        const bool silence = silenceDue > 0;
        silenceDue -= silence ? 1 : 0;
        const double blockVoice = voice;
        const double available = silence ? threadFree : voice + kBlockSeconds;
        voice += silence ? 0 : kBlockSeconds;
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
        // Where the system's sound is missing the microphone plays alone: the tone is silent there.
        for (size_t i = 0; i < bytes / 4; ++i) {
            const int16_t tone = i < chunk.size() / 4 ? samples[2 * i + 1] : int16_t(0);
            if (toneStarted && available > 2)
                run.largestStep = std::max(run.largestStep, std::abs(tone - lastTone));
            lastTone = tone;
            toneStarted = toneStarted || i < chunk.size() / 4;
        }
        if (available > 2)
            run.missingFrames += int64_t(bytes - chunk.size()) / 4;
        if (chunk.size() < bytes || available < 5 || silence)
            continue;
        // The frame count, unwrapped near where the clocks put it, read past the fade that may begin the block.
        constexpr size_t kRead = LoopbackQueue::kFadeFrames;
        const double blockTime = blockVoice;
        const auto expected = int64_t(blockTime * systemRate);
        const int64_t frame = expected + int16_t(uint16_t(samples[2 * kRead]) - uint16_t(expected + int64_t(kRead)));
        const double late = blockTime - double(frame) / systemRate;
        run.leastLate = std::min(run.leastLate, late);
        run.mostLate = std::max(run.mostLate, late);
        run.lastLate = late;
        if (!run.firstLate)
            run.firstLate = late;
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
    // Under load the monitor's thread may hand over a quarter of a second at a time: after the first burst, what the
    // microphone mixed without it is made up by playing the system's sound that much later, so that the later bursts
    // find sound still waiting.
    for (const double burst : {0.15, 0.25, 0.4}) {
        SCOPED_TRACE(testing::Message() << "bursts every " << burst << " s");
        const DriftRun run = RunDrift(1, 0, 60, burst);
        EXPECT_EQ(run.missingFrames, 0);
        EXPECT_LT(run.latestRead, 0.11);
        EXPECT_LE(run.mostLate - run.leastLate, 1024.0 / 44100);
        // Late by what the bursts took, beyond the wait that ran out and a block or so.
        EXPECT_LT(run.mostLate, burst + 0.15);
        EXPECT_LT(run.largestStep, 1100);
    }
}

TEST(LoopbackQueue, KeepsTheMusicInItsPlaceAndFadesItWhenTheMonitorStalls)
{
    // The sound server held the monitor's sound back, for longer than a block waits for it: the blocks meanwhile go
    // without it, and what comes late is dropped, so that the music, and a beep in it, stays where it was against the
    // voice and the pictures. The music fades out where it stopped, also when that was where a block ended, and fades
    // in again.
    constexpr double kBlockSeconds = 1024.0 / 44100;
    constexpr double kSeconds = 30;
    struct Case {
        double stalled;
        /// How late the monitor is all along; beyond the wait, the first blocks go without it too.
        double latency;
        /// Stalls that recur, from ten seconds on; else one, at twenty.
        double every = 0;
    };
    // Stalls that recur every few seconds begin on a block's edge now and then.
    for (const Case c : {Case{0.12, 0.01},
                         {0.2, 0.01},
                         {0.3, 0.01},
                         {1.0, 0.01},
                         {0.2, 0.15},
                         {0.12, 0.01, 3},
                         {0.15, 0.01, 2.5},
                         {0.15, 0.01, 5},
                         {0.3, 0.01, 2.5},
                         {0.3, 0.01, 10}}) {
        const double stalled = c.stalled;
        SCOPED_TRACE(testing::Message() << "stalled " << stalled << " s, " << c.latency << " s late, every "
                                        << c.every);
        const MonitorStall stall{.at = c.every > 0 ? 10.0 : 20.0, .seconds = stalled, .every = c.every};
        const DriftRun run = RunDrift(1, c.latency, kSeconds, 0, stall);
        const double stalls = c.every > 0 ? std::ceil((kSeconds - stall.at) / c.every) : 1;
        // At every block that has the system's sound, before the stalls, between them and after them.
        EXPECT_LE(run.mostLate - run.leastLate, kBlockSeconds);
        EXPECT_LT(run.latestRead, 0.11);
        // Silence where the sound went missing, no more than the stalls and the waits for them.
        EXPECT_LE(double(run.missingFrames) / 44100, stalls * (stalled + 2 * kBlockSeconds));
        EXPECT_LT(run.largestStep, 1100);
    }
}

TEST(LoopbackQueue, KeepsTheMusicAgainstTheVoiceWhenTheMicrophoneLosesSoundWithoutAWord)
{
    // The sound the microphone lost is made good by silence in its time line once its clock shows it, before or after
    // the system mix's drift window sees the backlog it leaves: the music is moved for it once, not twice.
    constexpr double kBlockSeconds = 1024.0 / 44100;
    for (const double lost : {0.03, 0.104, 0.25}) {
        for (const double madeGoodAfter : {0.3, 0.9, 1.5}) {
            SCOPED_TRACE(testing::Message() << lost << " s lost, made good " << madeGoodAfter << " s later");
            const DriftRun run =
                RunDrift(1, 0.01, 30, 0, {}, {.at = 15, .seconds = lost, .madeGoodAfter = madeGoodAfter});
            ASSERT_TRUE(run.firstLate);
            EXPECT_NEAR(run.lastLate, *run.firstLate, kBlockSeconds);
            EXPECT_LE(run.mostLate - run.leastLate, lost + kBlockSeconds);
        }
    }
}

TEST(LoopbackQueue, WaitsForAnEmptyMonitorUntilAWaitRunsOutAndDropsWhatCameLate)
{
    const auto filled = [](size_t bytes, uint8_t value) { return Bytes(bytes, value); };
    LoopbackQueue queue(44100, 2);
    EXPECT_TRUE(queue.ShouldWait(4096));
    queue.MarkStalled(4096);
    EXPECT_FALSE(queue.ShouldWait(4096));
    queue.Append(filled(2048, 1));
    EXPECT_FALSE(queue.ShouldWait(2048));
    // What is missing after the wait is missing: the block gets what there is, its end faded out.
    const Bytes first = queue.Take(4096, 2048);
    ASSERT_EQ(first.size(), 2048u);
    EXPECT_EQ(first[0], 1);
    EXPECT_LT(std::abs(reinterpret_cast<const int16_t*>(first.data())[first.size() / 2 - 1]), 10);
    EXPECT_EQ(queue.Size(), 0u);

    // A monitor that trickles holds no block back once a wait has run out: blocks wait again only once a whole block
    // of the system's sound has come.
    queue.Append(filled(1024, 2));
    EXPECT_FALSE(queue.ShouldWait(4096));
    queue.Append(filled(1024, 2));
    queue.Append(filled(2048, 3));
    EXPECT_TRUE(queue.ShouldWait(8192));
    // The 2048 bytes that the first block went without came late: they are dropped, and what follows fades in.
    queue.Append(filled(2048, 3));
    queue.Append(filled(2048, 4));
    const Bytes next = queue.Take(4096, 8192);
    ASSERT_EQ(next.size(), 4096u);
    EXPECT_LT(reinterpret_cast<const int16_t*>(next.data())[0], 10);
    EXPECT_EQ(next[2048], 3);
    EXPECT_EQ(next.back(), 3);
    // A piece's worth beyond the block is what the pieces explain, and stays.
    EXPECT_EQ(queue.Size(), 2048u);

    // Sound that stops where a block ends dies away from its last frame, once.
    ASSERT_EQ(queue.Take(2048, 2048).size(), 2048u);
    queue.MarkStalled(4096);
    const Bytes echo = queue.Take(4096, 0);
    ASSERT_EQ(echo.size(), LoopbackQueue::kFadeFrames * 4);
    const auto* faded = reinterpret_cast<const int16_t*>(echo.data());
    EXPECT_GT(faded[0], 0x0303 - 10);
    EXPECT_LT(std::abs(faded[echo.size() / 2 - 1]), 10);
    EXPECT_TRUE(queue.Take(4096, 0).empty());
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
    CrossFade(tail, next, 2);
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

TEST(AudioGrabber, IsMadeByItsClassIdAndKeepsNoDataOfItsOwn)
{
    RegisterCaptureFilters();
    const Result<ComPtr<IBaseFilter>> made = CreateFilter(CAudioGrabberIPTransformFilter::kClsid);
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)->GetClassID(), CAudioGrabberIPTransformFilter::kClsid);
    const auto pages = ComQuery<ISpecifyPropertyPages>(*made);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->GetPages(), std::vector<CLSID>{CAudioGrabberIPTransformFilter::kPropertyPage});

    // The value is the only thing that changes the kept state, which holds the stamp alone.
    const auto persist = ComQuery<IPersistStream>(*made);
    const auto value = ComQuery<IAudioGrabberIPTransformFilter>(*made);
    ASSERT_TRUE(persist && value);
    EXPECT_FALSE(persist->IsDirty());
    EXPECT_EQ(persist->GetSizeMax(), CPersistStream::kStampBytes);
    ASSERT_EQ(value->SetValue(-5), S_OK);
    EXPECT_TRUE(persist->IsDirty());
    int64_t read = 0;
    ASSERT_EQ(value->GetValue(read), S_OK);
    EXPECT_EQ(read, -5);
}

} // namespace
