/*
 * Feeds constant sound levels to the audio renderer and measures, in tenths of a second, how long
 * each level turns up in the recording of a null sink. The listening tests run in real time and
 * repeat a playing until the sound has come through whole, because a stalled machine may lose some
 * of it. The others check pacing, playing without a clock and random commands, where the graph's
 * results count and not the sound.
 */
#include "StockGraph.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/base/Notice.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MemAllocator.h"
#include "platform/graph/ReferenceClock.h"
#include "platform/stock/AudioRenderer.h"
#include "support/NullSink.h"
#include "support/ScriptedSource.h"

#include <random>
#include <thread>

namespace {

constexpr REFERENCE_TIME kTenth = kUnitsPerSecond / 10;
constexpr PcmFormat kStereo16{NullSink::kRate, 2, 16};

/// A constant level, as a share of full scale, from one tenth of a second to another.
CapturedSample Level(const PcmFormat& format, float level, int from, int to)
{
    // The level sits in the upper 16 bits, and 8-bit sound, which is unsigned, gets its top bit
    // flipped. For 0.2 that is 0x1999, then 0x99990000, whose top byte 0x99 is 153, or 25 above
    // the middle at 128.
    const int32_t wide = int32_t(level * 0x7FFF) << 16 ^ (format.bitsPerSample == 8 ? INT32_MIN : 0);
    // On a little-endian machine the last bytes are the most significant, so each integer width
    // keeps the top of the same value.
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
    // Channels are interleaved, so the walk starts at the channel and strides over whole frames.
    // The frames counted need not be adjacent.
    for (size_t i = channel; i < heard.size(); i += NullSink::kChannels)
        frames += std::abs(heard[i] / 32768.0f - level) < 0.01f;
    return frames * 10.0 / NullSink::kRate;
}

double TenthsOf(ptrdiff_t samples)
{
    return double(samples) * 10 / NullSink::kRate / NullSink::kChannels;
}

double TenthsFromFirstSoundToLast(const std::vector<int16_t>& heard)
{
    const auto isSound = [](int16_t sample) { return sample > 1000; };
    // base() points just past the last sound, so that sample is counted too. With no sound at all
    // the result is negative or zero.
    return TenthsOf(std::find_if(heard.rbegin(), heard.rend(), isSound).base() - std::ranges::find_if(heard, isSound));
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
        // Connected directly, so that no converter comes between and the renderer has to take each
        // change of format itself.
        ASSERT_EQ(graph->ConnectDirect(source->Output(), renderer->Input(), nullptr), S_OK);
    }

    ComPtr<CAudioRenderer> renderer;
};

/// Listens in real time. When the machine stalls, the renderer rightly skips sound to catch up with its clock, so too
/// little sound proves nothing: these tests play again until it has been heard undisturbed. A fault is never cured so.
class HeardSound : public AudioRenderer {
protected:
    static constexpr auto kPatience = std::chrono::minutes(2);
    static constexpr double kTolerance = 0.5;

    struct Stretch {
        size_t channel;
        float level;
        double tenths;
    };

    /// Plays from a position while `wait` lasts, and gives what was heard once silence has followed.
    std::vector<int16_t> Listen(REFERENCE_TIME from, const std::function<void()>& wait)
    {
        const NullSink sink;
        Seeking()->SeekTo(from);
        // On a busy machine the device takes longer to open than a run would wait.
        Control()->Pause();
        EXPECT_TRUE(Control()->GetState(kPatience).settled);
        Control()->Run();
        wait();
        // Sound still held by the device goes on arriving after the wait, so half of kRate more
        // samples are let in before the stop.
        const size_t atEnd = sink.Heard().size();
        WaitUntil([&] { return sink.Heard().size() > atEnd + NullSink::kRate / 2; });
        Control()->Stop();
        return sink.Heard();
    }

    /// Each stretch must be heard whole in some playing, and in none for too long, which no stall can cause.
    void ExpectToHear(REFERENCE_TIME from, std::vector<Stretch> stretches, double leastSpan = 0)
    {
        std::vector<Stretch> missing = stretches;
        double span = 0;
        const auto playAndTickOff = [&] {
            const std::vector<int16_t> heard = Listen(from, [&] { EXPECT_EQ(WaitForEnd(), S_OK); });
            // With 2 tenths expected, hearing 1.6 ticks the stretch off, 1.2 leaves it for another
            // playing, and 2.6 fails the test.
            const auto excess = [&](const Stretch& s) { return TenthsAt(heard, s.channel, s.level) - s.tenths; };
            for (const Stretch& stretch : stretches)
                EXPECT_LT(excess(stretch), kTolerance) << "level " << stretch.level;
            std::erase_if(missing, [&](const Stretch& stretch) { return excess(stretch) > -kTolerance; });
            span = std::max(span, TenthsFromFirstSoundToLast(heard));
            // A failure ends the repeats, because a later good playing could not undo it.
            return HasFailure() || (missing.empty() && span > leastSpan - kTolerance);
        };
        WaitUntil(playAndTickOff, kPatience);
        for (const Stretch& stretch : missing)
            ADD_FAILURE() << "level " << stretch.level << " was never heard whole on channel " << stretch.channel;
        EXPECT_GT(span, leastSpan - kTolerance);
    }
};

TEST_F(HeardSound, PlaysEveryLayoutAsItChanges)
{
    Build({Level(kStereo16, 0.1f, 0, 2), Level({22050, 1, 8}, 0.2f, 2, 4), Level({96000, 6, 24}, 0.3f, 4, 6),
           Level({44100, 2, 32, true}, 0.4f, 6, 8), Level({48000, 12, 32}, 0.5f, 8, 10)});
    // Listening on the second channel shows that the mono stretch is spread there too.
    ExpectToHear(0, {{1, 0.1f, 2}, {1, 0.2f, 2}, {1, 0.3f, 2}, {1, 0.4f, 2}, {1, 0.5f, 2}});
}

TEST_F(HeardSound, HonoursPrerollGapsRateAndLevels)
{
    Build({Level(kStereo16, 0.8f, 0, 10), Level(kStereo16, 0.4f, 18, 22)});
    Seeking()->SetRate(2);
    // In hundredths of a decibel, -602 halves the sound. The volume takes 0.8 to 0.4 on both
    // channels, and the balance halves the second again, to 0.2.
    renderer->SetVolume(-602);
    renderer->SetBalance(-602);
    // From 4 to 10 at double rate lasts 3 tenths, 18 to 22 lasts 2, and the whole from 4 to 22
    // lasts 9 with the gap kept. Sound from before the start position would make the first stretch
    // longer than 3.
    ExpectToHear(4 * kTenth, {{0, 0.4f, 3}, {1, 0.2f, 3}, {1, 0.1f, 2}}, 9);
}

// A source whose stream time runs on across its flushes, as a disc's does across its jumps, and whose next sample
// comes before the device has taken anything from the emptied queue.
TEST_F(HeardSound, SoundRightAfterAFlushFarOnIsHeardAtOnce)
{
    Build({Level(kStereo16, 0.5f, 0, 1)});
    const NullSink sink;
    Control()->Pause();
    ASSERT_TRUE(Control()->GetState(kPatience).settled);
    Control()->Run();
    // The only sample ended long ago, so the queue is empty while stream time runs on.
    ASSERT_TRUE(WaitUntil([&] { return renderer->StreamTime().value_or(0) >= 5 * kUnitsPerSecond; }));

    const CapturedSample tenth = Level(kStereo16, 0.5f, 0, 1);
    // With a single buffer, GetBuffer waits until the renderer has let go of the sample before.
    const auto pool = MakeCom<CMemAllocator>();
    ASSERT_EQ(pool->SetProperties({1, tenth.data.size()}), S_OK);
    ASSERT_EQ(pool->Commit(), S_OK);
    renderer->Input().BeginFlush();
    renderer->Input().EndFlush();
    const size_t flushed = sink.Heard().size();
    const REFERENCE_TIME from = *renderer->StreamTime() + kTenth;
    std::jthread source([&] {
        for (int i = 0; i < 30; ++i) {
            const ComPtr<IMediaSample> sample = *pool->GetBuffer();
            sample->SetData(tenth.data);
            // The one buffer comes round again, so what the sample before left in its properties
            // is cleared.
            sample->Properties() = {};
            sample->Properties().SetTime(from + i * kTenth, from + (i + 1) * kTenth);
            if (renderer->Input().Receive(*sample) != S_OK)
                return;
        }
    });
    WaitUntil([&] { return sink.Heard().size() > flushed + NullSink::kRate * NullSink::kChannels * 2; });
    const std::vector<int16_t> heard = sink.Heard();
    // Stopping makes a waiting Receive return, so the feeding thread can end before its destructor
    // joins it.
    Control()->Stop();
    const std::vector<int16_t> after(heard.begin() + ptrdiff_t(flushed), heard.end());
    EXPECT_GT(TenthsAt(after, 0, 0.5f), 10) << "of " << TenthsOf(std::ssize(after)) << " tenths after the flush";
}

TEST_F(HeardSound, TheClockWaitsForTheSoundOfAFilm)
{
    Add<CCaptureSink>(kI420, CCaptureSink::Mode::Presented);
    ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    double position = 0;
    double sound = 0;
    const auto playAndCompare = [&] {
        const std::vector<int16_t> heard = Listen(0, [&] {
            EXPECT_TRUE(WaitUntil([&] { return *Seeking()->GetCurrentPosition() > kUnitsPerSecond; }));
            Control()->Pause();
            position = double(*Seeking()->GetCurrentPosition()) / kTenth;
        });
        sound = TenthsOf(std::ssize(heard) - std::ranges::count(heard, 0));
        // What the device had taken before the pause is still played.
        return sound > position - 0.2 && sound < position + 3;
    };
    EXPECT_TRUE(WaitUntil(playAndCompare, kPatience)) << sound << " tenths heard at position " << position;
    // A clock that answers to this interface belongs to an audio renderer, so the graph has not
    // fallen back on another.
    EXPECT_TRUE(ComQuery<IBasicAudio>(ComQuery<IMediaFilter>(graph)->GetSyncSource()));
}

TEST_F(AudioRenderer, PlaysToTheOutputChosenFromItsCategory)
{
    // The default device throws the sound away, so what is heard can only have come through the output chosen.
    constexpr std::string_view kDevices = "pcm.default { type null }\npcm.chosen { type pulse }\n";
    qputenv("ALSA_CONFIG_PATH", ScratchFile("chosen.conf", AsBytes(kDevices)).toLocal8Bit());
    const NullSink sink;
    // Opened after the configuration is set, because PortAudio lists its devices when it starts.
    const PortAudioSession session;
    const std::vector<FilterRegistration> outputs = EnumCategory(CLSID_AudioRendererCategory);
    const auto chosen = std::ranges::find(outputs, QString("chosen"), &FilterRegistration::name);
    ASSERT_NE(chosen, outputs.end());
    EXPECT_EQ(FindByDisplayName(chosen->DisplayName())->instance, "chosen");

    const ComPtr<IBaseFilter> output = *chosen->CreateFilter();
    graph->AddFilter(*output, "Chosen");
    const auto source = Add<CScriptedSource>(kStereo16.ToMediaType(), std::vector{Level(kStereo16, 0.5f, 0, 10)});
    ASSERT_EQ(graph->ConnectDirect(source->Output(), *output->EnumPins()[0], nullptr), S_OK);
    const auto heardWhole = [&] {
        const size_t before = sink.Heard().size();
        Seeking()->SeekTo(0);
        Control()->Pause();
        EXPECT_TRUE(Control()->GetState(std::chrono::minutes(1)).settled);
        Control()->Run();
        EXPECT_EQ(WaitForEnd(), S_OK);
        WaitUntil([&] { return sink.Heard().size() > before + NullSink::kRate; });
        Control()->Stop();
        const std::vector<int16_t> heard = sink.Heard();
        return TenthsAt({heard.begin() + ptrdiff_t(before), heard.end()}, 0, 0.5f) > 9.5;
    };
    EXPECT_TRUE(WaitUntil(heardWhole, std::chrono::minutes(2)));
    qunsetenv("ALSA_CONFIG_PATH");
}

TEST_F(AudioRenderer, KeepsPaceWithoutADeviceUnderEitherClock)
{
    // Static, because the handler stays installed after the test.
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
        // Half a second of sound has to take nearly that long under either clock, so samples must
        // not be swallowed as fast as they come.
        EXPECT_GT(SteadyTime() - before, 4 * kTenth);
        Control()->Stop();
    }
    EXPECT_LE(notices, 1);
}

TEST_F(AudioRenderer, TakesEverythingAtOnceWithoutAClock)
{
    // The second sample is due after 3600 seconds, so the test can end in time only if nothing
    // waits for it.
    Build({Level(kStereo16, 0.5f, 0, 1), Level(kStereo16, 0.5f, 36000, 36001)});
    EXPECT_EQ(PlayToEnd(*graph), S_OK);
}

TEST_F(AudioRenderer, AFilmSurvivesRandomSteps)
{
    HideSoundDevices();
    SetNoticeHandler([](const QString&) {});
    ComPtr<CCaptureSink> pictures;
    const auto rebuild = [&] {
        // The old graph is dropped in whatever state it is in, and the steps then work on the new
        // one.
        graph = MakeCom<CFilterGraph>();
        pictures = Add<CCaptureSink>(kI420, CCaptureSink::Mode::Presented);
        ASSERT_EQ(graph->RenderFile(Film()), S_OK);
    };
    std::mt19937 random(2);
    // Run stands here twice to come up more often. The two waits return S_OK whatever they found,
    // since running out of time is no fault. Rates go from 0.25 to 4.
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
    // Frames 90 to 99 remain after the seek, whatever the random steps did before.
    EXPECT_EQ(pictures->Count() - before, 10u);
}

} // namespace
