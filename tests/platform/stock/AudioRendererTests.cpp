#include "StockGraph.h"
#include "platform/base/Notice.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/stock/AudioRenderer.h"
#include "support/NullSink.h"
#include "support/ScriptedSource.h"

#include <random>

namespace {

constexpr REFERENCE_TIME kTenth = kUnitsPerSecond / 10;
constexpr PcmFormat kStereo16{NullSink::kRate, 2, 16};

/// A constant level, as a share of full scale, from one tenth of a second to another.
CapturedSample Level(const PcmFormat& format, float level, int from, int to)
{
    const int32_t wide = int32_t(level * 0x7FFF) << 16 ^ (format.bitsPerSample == 8 ? INT32_MIN : 0);
    const ByteSpan one = format.isFloat ? BytesOf(level) : BytesOf(wide).last(format.bitsPerSample / 8);
    CapturedSample sample{{}, {.start = from * kTenth, .stop = to * kTenth, .mediaType = format.ToMediaType()}};
    for (int i = 0; i < format.sampleRate / 10 * (to - from) * format.channels; ++i)
        Append(sample.data, one);
    return sample;
}

/// For how many tenths of a second a channel was near a level.
double TenthsAt(const std::vector<int16_t>& heard, size_t channel, float level)
{
    int frames = 0;
    for (size_t i = channel; i < heard.size(); i += NullSink::kChannels)
        frames += std::abs(heard[i] / 32768.0f - level) < 0.01f;
    return frames * 10.0 / NullSink::kRate;
}

/// Also spares each start the search for a sound server.
void HideSoundDevices()
{
    constexpr std::string_view kMissingCard = "pcm.default { type hw card 30 }";
    qputenv("ALSA_CONFIG_PATH", ScratchFile("alsa.conf", AsBytes(kMissingCard)).toLocal8Bit());
}

class AudioRenderer : public StockGraph {
protected:
    void Build(std::vector<CapturedSample> samples)
    {
        renderer = Add<CAudioRenderer>();
        const auto source = Add<CScriptedSource>(kStereo16.ToMediaType(), std::move(samples));
        ASSERT_EQ(graph->ConnectDirect(source->Output(), renderer->Input(), nullptr), S_OK);
    }

    /// Waits for the device to open, which on a busy machine takes longer than the graph would.
    void CueAndRun()
    {
        Control()->Pause();
        EXPECT_TRUE(Control()->GetState(std::chrono::minutes(2)).settled);
        Control()->Run();
    }

    /// Plays to the end, and gives what was heard once silence has followed.
    std::vector<int16_t> Listen(const NullSink& sink)
    {
        CueAndRun();
        EXPECT_EQ(WaitForEnd(), S_OK);
        const size_t atEnd = sink.Heard().size();
        WaitUntil([&] { return sink.Heard().size() > atEnd + NullSink::kRate / 2; });
        Control()->Stop();
        return sink.Heard();
    }

    ComPtr<CAudioRenderer> renderer;
};

/// For the tests that listen in real time, which ThreadSanitizer stalls for seconds inside the sound libraries.
class HeardSound : public AudioRenderer {
#ifdef __SANITIZE_THREAD__
    void SetUp() override
    {
        GTEST_SKIP();
    }
#endif
};

TEST_F(HeardSound, PlaysEveryLayoutAsItChanges)
{
    const NullSink sink;
    Build({Level(kStereo16, 0.1f, 0, 2), Level({22050, 1, 8}, 0.2f, 2, 4), Level({96000, 6, 24}, 0.3f, 4, 6),
           Level({44100, 2, 32, true}, 0.4f, 6, 8), Level({48000, 12, 32}, 0.5f, 8, 10)});
    const std::vector<int16_t> heard = Listen(sink);
    for (const float level : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f})
        EXPECT_NEAR(TenthsAt(heard, 1, level), 2, 0.5) << level;
}

TEST_F(HeardSound, HonoursPrerollGapsRateAndLevels)
{
    const NullSink sink;
    Build({Level(kStereo16, 0.8f, 0, 10), Level(kStereo16, 0.4f, 18, 22)});
    Seeking()->SetRate(2);
    Seeking()->SeekTo(4 * kTenth);
    renderer->SetVolume(-602);
    renderer->SetBalance(-602);
    const std::vector<int16_t> heard = Listen(sink);

    EXPECT_NEAR(TenthsAt(heard, 0, 0.4f), 3, 0.5);
    EXPECT_NEAR(TenthsAt(heard, 1, 0.2f), 3, 0.5);
    EXPECT_NEAR(TenthsAt(heard, 1, 0.1f), 2, 0.5);
    const auto isSound = [](int16_t sample) { return sample > 1000; };
    const auto span = std::find_if(heard.rbegin(), heard.rend(), isSound).base() - std::ranges::find_if(heard, isSound);
    EXPECT_GT(span, NullSink::kRate * NullSink::kChannels * 0.85);
}

TEST_F(HeardSound, TheClockWaitsForTheSoundOfAFilm)
{
    const NullSink sink;
    Add<CCaptureSink>(kI420, CCaptureSink::Mode::Presented);
    ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    CueAndRun();
    ASSERT_TRUE(WaitUntil([&] { return *Seeking()->GetCurrentPosition() > kUnitsPerSecond; }));
    Control()->Pause();
    EXPECT_TRUE(ComQuery<IBasicAudio>(ComQuery<IMediaFilter>(graph)->GetSyncSource()));

    // What the device had taken before the pause is still played.
    const double position = double(*Seeking()->GetCurrentPosition()) / kTenth;
    const auto tenthsOfSound = [&] {
        const std::vector<int16_t> heard = sink.Heard();
        return double(heard.size() - size_t(std::ranges::count(heard, 0))) * 10 / NullSink::kRate / NullSink::kChannels;
    };
    EXPECT_TRUE(WaitUntil([&] { return tenthsOfSound() > position - 0.2; }));
    EXPECT_LT(tenthsOfSound(), position + 3);
}

TEST_F(AudioRenderer, KeepsPaceWithoutADeviceUnderEitherClock)
{
    static std::atomic<int> notices = 0;
    SetNoticeHandler([](const QString&) { ++notices; });
    Build({Level(kStereo16, 0.5f, 0, 5)});
    for (const bool ownClock : {true, false}) {
        if (!ownClock)
            ComQuery<IMediaFilter>(graph)->SetSyncSource(MakeCom<CReferenceClock>());
        Seeking()->SeekTo(0);
        const REFERENCE_TIME before = SteadyTime();
        Control()->Run();
        EXPECT_EQ(WaitForEnd(), S_OK);
        EXPECT_GT(SteadyTime() - before, 4 * kTenth);
        Control()->Stop();
    }
    EXPECT_LE(notices, 1);
}

TEST_F(AudioRenderer, TakesEverythingAtOnceWithoutAClock)
{
    Build({Level(kStereo16, 0.5f, 0, 1), Level(kStereo16, 0.5f, 36000, 36001)});
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST_F(AudioRenderer, AFilmSurvivesRandomSteps)
{
    HideSoundDevices();
    SetNoticeHandler([](const QString&) {});
    ComPtr<CCaptureSink> pictures;
    const auto rebuild = [&] {
        graph = MakeCom<CFilterGraph>();
        pictures = Add<CCaptureSink>(kI420, CCaptureSink::Mode::Presented);
        ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    };
    std::mt19937 random(2);
    const std::function<HRESULT()> steps[] = {
        [&] { return Control()->Run(); },
        [&] { return Control()->Run(); },
        [&] { return Control()->Pause(); },
        [&] { return Control()->Stop(); },
        [&] { return Seeking()->SeekTo(REFERENCE_TIME(random() % 45) * kTenth); },
        [&] { return Seeking()->SetRate(double(1 + random() % 16) / 4); },
        [&] { return Control()->GetState(std::chrono::milliseconds(20)), S_OK; },
        [&] { return ComQuery<IMediaEventEx>(graph)->WaitForCompletion(std::chrono::milliseconds(5)), S_OK; },
    };
    for (int step = 0; step < 2000; ++step) {
        if (step == 0 || random() % 50 == 0)
            rebuild();
        else
            ASSERT_TRUE(Succeeded(steps[random() % std::size(steps)]())) << step;
    }

    Control()->Stop();
    Seeking()->SeekTo(90 * kFrameTime);
    const size_t before = pictures->Count();
    ASSERT_EQ(PlayToEnd(*graph), S_OK);
    EXPECT_EQ(pictures->Count() - before, 10u);
}

} // namespace
