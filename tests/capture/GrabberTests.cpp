#include "capture/AudioGrabber.h"
#include "platform/graph/MediaGuids.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct MixCase {
    std::vector<int16_t> microphone;
    std::vector<int16_t> system;
    std::vector<int16_t> mixed;
};

TEST(LoopbackLag, DropsABacklogThatStaysAndNotOneThatComesAndGoes)
{
    // A second is 40 blocks of 100 bytes; up to 50 bytes of backlog are kept; frames have 4 bytes.
    LoopbackLag lag(4000, 50, 4);
    const auto second = [&](const std::function<size_t(int)>& buffered) {
        std::vector<size_t> dropped;
        for (int block = 0; block < 40; ++block)
            if (const size_t drop = lag.AfterTake(100, buffered(block)))
                dropped.push_back(drop);
        return dropped;
    };
    // The two streams' own pieces: now and then nothing waits.
    EXPECT_TRUE(second([](int block) { return size_t(block % 3 == 0 ? 0 : 300); }).empty());
    // The microphone lost 1000 bytes' worth: that backlog stays, and goes at the end of the second.
    EXPECT_EQ(second([](int block) { return size_t(1000 + block % 3 * 200); }), std::vector<size_t>{948});
    EXPECT_TRUE(second([](int block) { return size_t(block % 3 * 20); }).empty());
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
