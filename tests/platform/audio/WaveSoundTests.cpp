#include "platform/audio/AudioOutput.h"
#include "platform/audio/PortAudioSession.h"
#include "platform/audio/WaveSound.h"
#include "platform/base/Notice.h"
#include "support/NullSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

/// The sound system's a52 plug-in loads the codec library while PortAudio looks for devices and unloads it again,
/// after which what the library allocated as it loaded shows as a leak from nowhere. The programs keep it loaded
/// throughout, as this one does by using it.
[[maybe_unused]] static const unsigned kCodecLibraryVersion = avcodec_version();

namespace {

/// A RIFF WAVE file of one format chunk and one data chunk; `claimedData` 0 states the data's true length.
QByteArray WaveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const QByteArray& data,
                    uint32_t claimedData = 0)
{
    QByteArray file;
    const auto u32 = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b)
            file.append(char(v >> (8 * b) & 0xFF));
    };
    const auto u16 = [&](uint16_t v) { file.append(char(v & 0xFF)).append(char(v >> 8)); };
    file.append("RIFF");
    u32(uint32_t(36 + data.size()));
    file.append("WAVEfmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    // A chunk of another kind comes first, with an odd length and its pad byte.
    file.append("LIST");
    u32(3);
    file.append("abc").append('\0');
    file.append("data");
    u32(claimedData ? claimedData : uint32_t(data.size()));
    file.append(data);
    return file;
}

QByteArray ByteList(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

/// A tenth of a second of a square wave at half scale.
WaveSound LoudSound()
{
    QByteArray loud;
    for (int i = 0; i < 800; ++i)
        loud.append(i % 8 < 4 ? QByteArray("\x00\x40", 2) : QByteArray("\x00\xC0", 2));
    return ParseWaveFile(AsBytes(WaveFile(1, 1, 8000, 16, loud))).value();
}

bool HeardLoudSince(const NullSink& sink, size_t from)
{
    const std::vector<int16_t> heard = sink.Heard();
    return std::any_of(heard.begin() + ptrdiff_t(std::min(from, heard.size())), heard.end(),
                       [](int16_t sample) { return std::abs(sample) > 8000; });
}

template <class Action>
std::chrono::steady_clock::duration TimeOf(Action&& action)
{
    const auto started = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - started;
}

struct HeldUpPlay {
    std::chrono::steady_clock::duration took;
    /// Whether the player's device was open as the play ended.
    bool open;
};

/// Plays a sound while the server holds up a start of the library, which the player's device joins; that device
/// opens once the server answers again.
HeldUpPlay PlayWhileAStartIsHeldUp(const NullSink& sink, WaveSoundPlayer& player, const WaveSound& sound)
{
    using namespace std::chrono_literals;
    const ProcessFreeze freeze(sink.ServerId());
    const PortAudioSession stuck;
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(PortAudioSession::HeldUp());
    const auto took = TimeOf([&] { player.PlayToEnd(sound, 400ms, 3s); });
    return {took, player.IsOpen()};
}

/// What waited for the server finishes once it answers again.
bool Recovered()
{
    return WaitUntil([] { return bool(PortAudioSession()); }, std::chrono::seconds(10));
}

} // namespace

TEST(WaveSound, ReadsTheSampleFormatsToTheSameScale)
{
    float half = 0.5f;
    QByteArray floatHalf(reinterpret_cast<const char*>(&half), 4);
    struct Case {
        const char* name;
        uint16_t tag;
        uint16_t bits;
        QByteArray data;
        float first;
    };
    const Case cases[] = {
        {"8-bit", 1, 8, ByteList({0xC0, 0x40}), 0.5f},
        {"16-bit", 1, 16, ByteList({0x00, 0x40, 0x00, 0xC0}), 0.5f},
        {"24-bit", 1, 24, ByteList({0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}), 0.5f},
        {"32-bit", 1, 32, ByteList({0, 0, 0, 0x40, 0, 0, 0, 0xC0}), 0.5f},
        {"float", 3, 32, floatHalf + floatHalf, 0.5f},
    };
    for (const Case& c : cases) {
        const QByteArray file = WaveFile(c.tag, 1, 22050, c.bits, c.data);
        const std::optional<WaveSound> sound = ParseWaveFile(AsBytes(file));
        ASSERT_TRUE(sound) << c.name;
        EXPECT_EQ(sound->sampleRate, 22050) << c.name;
        ASSERT_EQ(sound->samples.size(), 2u) << c.name;
        EXPECT_FLOAT_EQ(sound->samples[0], c.first) << c.name;
        if (c.tag == 1) {
            EXPECT_FLOAT_EQ(sound->samples[1], -0.5f) << c.name;
        }
    }
}

TEST(WaveSound, RefusesWhatItCannotPlayAndReadsACutFileAsFarAsItGoes)
{
    const QByteArray stereo = ByteList({0x00, 0x40, 0x00, 0xC0, 0x00, 0x20});
    // A frame cut in half is left out.
    const auto cut = ParseWaveFile(AsBytes(WaveFile(1, 2, 8000, 16, stereo, 1000)));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->channels, 2);
    EXPECT_EQ(cut->samples.size(), 2u);
    EXPECT_DOUBLE_EQ(cut->Seconds(), 1.0 / 8000);

    const QByteArray good = WaveFile(1, 1, 8000, 16, stereo);
    for (const auto& [name, file] : {std::pair{"ADPCM", WaveFile(2, 1, 8000, 4, stereo)},
                                     std::pair{"no channels", WaveFile(1, 0, 8000, 16, stereo)},
                                     std::pair{"12 bits", WaveFile(1, 1, 8000, 12, stereo)},
                                     std::pair{"1 Hz", WaveFile(1, 1, 1, 8, QByteArray(1 << 20, '\x80'))},
                                     std::pair{"2 GHz", WaveFile(1, 1, 0x7FFFFFFF, 16, stereo)},
                                     std::pair{"not RIFF", QByteArray("RIFX") + good.mid(4)},
                                     std::pair{"header cut", good.left(30)}, std::pair{"empty", QByteArray()}})
        EXPECT_FALSE(ParseWaveFile(AsBytes(file))) << name;

    // A hostile length is bounded too: a long sound is cut, whatever its header claims.
    const auto longest = ParseWaveFile(AsBytes(WaveFile(1, 1, 4000, 8, QByteArray(4000 * 40, '\x80'), 0xFFFFFFF0)));
    ASSERT_TRUE(longest);
    EXPECT_DOUBLE_EQ(longest->Seconds(), 30.0);
}

TEST(WaveSound, PlaysWithoutADeviceAndLetsItGo)
{
    const auto sound = ParseWaveFile(AsBytes(WaveFile(1, 1, 8000, 16, QByteArray(1600, '\0'))));
    ASSERT_TRUE(sound);
    WaveSoundPlayer player;
    EXPECT_TRUE(player.CloseWhenQuiet());
    player.Play(*sound);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(player.CloseWhenQuiet());
    // A tenth of a second, paced by the device or by its stand-in.
    for (int wait = 0; wait < 200 && player.IsPlaying(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.CloseWhenQuiet());
}

TEST(WaveSound, ASoundServerThatStopsAnsweringHoldsUpNoEndOfAPlayerOrADevice)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    const WaveSound sound = LoudSound();
    // A player whose device opens while the server hangs, and one whose device is open when it does.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "open" : "opening");
        auto player = std::make_unique<WaveSoundPlayer>();
        if (opened) {
            const size_t before = sink.Heard().size();
            player->Play(sound);
            ASSERT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, before); }, 5s));
        }
        // Sounds asked for while the server hangs are not heard when it answers: one whose device did not open in
        // time is dropped, and one whose player went closes its device unheard.
        std::optional<WaveSoundPlayer> dropping;
        {
            const ProcessFreeze freeze(sink.ServerId());
            if (!opened) {
                dropping.emplace();
                EXPECT_LT(TimeOf([&] { dropping->PlayToEnd(sound, 400ms, 300ms); }), 600ms);
                player->Play(sound);
            }
            EXPECT_LT(TimeOf([&] { player.reset(); }), 100ms);
        }
        const size_t answered = sink.Heard().size();
        ASSERT_TRUE(Recovered());
        if (!opened) {
            // Its device opens once the server answers, or is given up; either is over by now.
            std::this_thread::sleep_for(1500ms);
            EXPECT_FALSE(HeardLoudSince(sink, answered));
        }
    }

    // A device that is closed while the server hangs no longer asks its source for sound.
    std::atomic<int> asked = 0;
    auto output = std::make_unique<AudioOutput>(48000, 2);
    const size_t before = sink.Heard().size();
    output->Start([&](std::span<float> samples, REFERENCE_TIME) {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i / 16 % 2 ? 0.5f : -0.5f;
        ++asked;
    });
    ASSERT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, before); }, 5s));
    {
        const ProcessFreeze freeze(sink.ServerId());
        EXPECT_LT(TimeOf([&] { output.reset(); }), 1s);
    }
    const int afterClose = asked;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(asked, afterClose);
    ASSERT_TRUE(Recovered());

    // A device that opens while the server hangs is waited for only a while: the sound goes to the silent stand-in,
    // which asks for it at the device's pace.
    {
        const PortAudioSession held;
        ASSERT_TRUE(held);
        const ProcessFreeze freeze(sink.ServerId());
        std::unique_ptr<AudioOutput> opening;
        EXPECT_LT(TimeOf([&] { opening = std::make_unique<AudioOutput>(48000, 2); }), 1500ms);
        std::atomic<int> paced = 0;
        opening->Start([&](std::span<float>, REFERENCE_TIME) { ++paced; });
        EXPECT_TRUE(WaitUntil([&] { return paced > 5; }, 1s));
        EXPECT_LT(TimeOf([&] { opening.reset(); }), 500ms);
    }
    EXPECT_TRUE(Recovered());
}

TEST(WaveSound, AStuckServerIsToldOnlyByThoseWhoAskAndANewSoundOpensAfresh)
{
    using namespace std::chrono_literals;
    static std::atomic<int> notices = 0;
    SetNoticeHandler([](const QString&) { ++notices; });
    const NullSink sink;
    const WaveSound sound = LoudSound();
    WaveSoundPlayer player;
    // A start of the library that the server holds up: a sound whose device is closed is dropped once the library has
    // been held up as long as a session waits.
    const HeldUpPlay held = PlayWhileAStartIsHeldUp(sink, player, sound);
    EXPECT_LT(held.took, PortAudioSession::kLongestTail + 100ms);
    EXPECT_FALSE(held.open);
    // Its device's opening joined that start, and opens once the server answers again.
    ASSERT_TRUE(Recovered());
    EXPECT_TRUE(WaitUntil([] { return !PortAudioSession::HeldUp(); }, 5s));
    EXPECT_TRUE(AwaitBesideThreads(5000ms));
    EXPECT_TRUE(player.IsOpen());
    WaveSoundPlayer late;
    {
        // A started library whose devices do not open in time: the sound goes to the silent stand-in.
        const PortAudioSession held;
        ASSERT_TRUE(held);
        const ProcessFreeze freeze(sink.ServerId());
        for (const auto missing : {AudioOutput::MissingDevice::Quiet, AudioOutput::MissingDevice::Told}) {
            AudioOutput output(48000, 2, missing);
            EXPECT_FALSE(output.HasDevice());
            std::atomic<int> paced = 0;
            output.Start([&](std::span<float>, REFERENCE_TIME) { ++paced; });
            EXPECT_TRUE(WaitUntil([&] { return paced > 5; }, 1s));
            EXPECT_EQ(notices, missing == AudioOutput::MissingDevice::Told ? 1 : 0);
        }
        // The player says nothing and keeps no stand-in as its device.
        EXPECT_LT(TimeOf([&] { late.PlayToEnd(sound, 400ms, 3s); }), 2s);
        EXPECT_FALSE(late.IsOpen());
    }
    ASSERT_TRUE(Recovered());
    // The next sound opens a device of its own and is heard.
    const size_t before = sink.Heard().size();
    late.PlayToEnd(sound, 400ms, 3s);
    EXPECT_TRUE(late.IsOpen());
    EXPECT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, before); }, 5s));
    EXPECT_EQ(notices, 1);
    SetNoticeHandler({});
}

TEST(WaveSound, TheFirstSoundAfterAStuckServerAnswersIsHeardBesideAFilmThatPlaysThroughIt)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    const WaveSound sound = LoudSound();
    // The film's output holds a session of the library throughout, so the player's opening is what waits.
    AudioOutput film(48000, 2);
    ASSERT_TRUE(film.HasDevice());
    film.Start([](std::span<float> samples, REFERENCE_TIME) { std::fill(samples.begin(), samples.end(), 0.01f); });
    WaveSoundPlayer player;
    {
        const ProcessFreeze freeze(sink.ServerId());
        player.OpenAhead(sound);
        ASSERT_TRUE(WaitUntil([] { return PortAudioSession::HeldUp(); }, 3s));
        player.PlayToEnd(sound, 400ms, 3s);
        EXPECT_FALSE(player.IsOpen());
    }
    // Once at once, while the opening given up still finishes, and once when all is quiet again.
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled" : "at once");
        if (settled) {
            ASSERT_TRUE(player.CloseWhenQuiet());
            ASSERT_TRUE(AwaitBesideThreads(5000ms));
        }
        const size_t before = sink.Heard().size();
        player.PlayToEnd(sound, 400ms, 3s);
        EXPECT_TRUE(player.IsOpen());
        EXPECT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, before); }, 2s));
    }
    EXPECT_TRUE(film.HasDevice());
}

TEST(WaveSound, AnOutputOpenedWhileTheServerIsStuckIsHeardOnceItAnswers)
{
    using namespace std::chrono_literals;
    static std::atomic<int> notices = 0;
    SetNoticeHandler([](const QString&) { ++notices; });
    const NullSink sink;
    // The device opens late, after the output stopped waiting for it, in the stand-in's stereo when surround was
    // wished; or the library itself did not start, and the output tries again.
    struct Case {
        const char* name;
        bool started;
        int channels;
    };
    for (const Case& c :
         {Case{"opened late", true, 2}, Case{"surround opened late", true, 6}, Case{"library held up", false, 2}}) {
        SCOPED_TRACE(c.name);
        const bool started = c.started;
        std::optional<PortAudioSession> held;
        if (started) {
            held.emplace();
            ASSERT_TRUE(*held);
        }
        std::unique_ptr<AudioOutput> output;
        std::atomic<int> asked = 0;
        int told = 0;
        {
            const ProcessFreeze freeze(sink.ServerId());
            if (!started) {
                const PortAudioSession stuck;
                ASSERT_FALSE(stuck);
            }
            output = std::make_unique<AudioOutput>(48000, c.channels);
            EXPECT_FALSE(output->HasDevice());
            EXPECT_EQ(output->SampleRate(), 48000);
            EXPECT_EQ(output->Channels(), 2);
            output->Start([&](std::span<float> samples, REFERENCE_TIME) {
                for (size_t i = 0; i < samples.size(); ++i)
                    samples[i] = i / 16 % 2 ? 0.5f : -0.5f;
                ++asked;
            });
            EXPECT_TRUE(WaitUntil([&] { return asked > 5; }, 1s));
            told = notices;
        }
        const size_t answered = sink.Heard().size();
        EXPECT_TRUE(WaitUntil([&] { return output->HasDevice(); }, 8s));
        EXPECT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, answered); }, 3s));
        // The device that takes over is told of no more.
        EXPECT_EQ(notices, told);
        // It closes as any other.
        EXPECT_LT(TimeOf([&] { output.reset(); }), 1s);
        held.reset();
        ASSERT_TRUE(AwaitBesideThreads(5000ms));
    }
    EXPECT_EQ(notices, 1);
    SetNoticeHandler({});
}

TEST(WaveSound, ADeviceThatStartsWhileTheServerFreezesLeavesItsSoundToTheStandIn)
{
    using namespace std::chrono_literals;
    const NullSink sink;
    const WaveSound sound = LoudSound();
    // A player whose device opens as the server answers again, played to while it stops once more: the device may be
    // starting then.
    WaveSoundPlayer player;
    PlayWhileAStartIsHeldUp(sink, player, sound);
    ASSERT_TRUE(Recovered());
    {
        // A device still starting is waited for as one still opening is, no longer.
        const ProcessFreeze freeze(sink.ServerId());
        EXPECT_LT(TimeOf([&] { player.PlayToEnd(sound, 400ms, 3s); }), 3s + 400ms + 500ms);
    }
    ASSERT_TRUE(Recovered());
    const size_t before = sink.Heard().size();
    player.PlayToEnd(sound, 400ms, 3s);
    EXPECT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, before); }, 5s));
    EXPECT_TRUE(player.CloseWhenQuiet());
    ASSERT_TRUE(AwaitBesideThreads(5000ms));

    // A device opened while the server answered starts once it has stopped: the start gives up, and the sound goes to
    // the stand-in. Such a start leaves the library a thread that has gone, and nothing may stop the device.
    auto output = std::make_unique<AudioOutput>(48000, 2, AudioOutput::MissingDevice::Quiet);
    ASSERT_TRUE(output->HasDevice());
    std::atomic<int> asked = 0;
    {
        const ProcessFreeze freeze(sink.ServerId());
        output->Start([&](std::span<float> samples, REFERENCE_TIME) {
            std::fill(samples.begin(), samples.end(), 0.5f);
            ++asked;
        });
        EXPECT_FALSE(output->HasDevice());
        EXPECT_TRUE(WaitUntil([&] { return asked > 5; }, 3s));
    }
    ASSERT_TRUE(Recovered());
    EXPECT_LT(TimeOf([&] { output.reset(); }), 1s);
    ASSERT_TRUE(AwaitBesideThreads(5000ms));
}

TEST(WaveSound, AnOutputWhoseServerRestartsIsHeardAgain)
{
    using namespace std::chrono_literals;
    static std::atomic<int> notices = 0;
    SetNoticeHandler([](const QString&) { ++notices; });
    NullSink sink;
    AudioOutput output(48000, 2);
    ASSERT_TRUE(output.HasDevice());
    std::atomic<int> asked = 0;
    output.Start([&](std::span<float> samples, REFERENCE_TIME) {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i / 16 % 2 ? 0.5f : -0.5f;
        ++asked;
    });
    ASSERT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, 0); }, 5s));
    // The server comes back at once, or only after a try has found no device; the second time the device that took
    // over is the one lost.
    for (const auto down : {0s, 3s}) {
        SCOPED_TRACE(down.count());
        sink.StopServer();
        EXPECT_TRUE(WaitUntil([&] { return !output.HasDevice(); }, 3s));
        // The stand-in keeps asking for the sound meanwhile.
        const int before = asked;
        EXPECT_TRUE(WaitUntil([&] { return asked > before + 5; }, 1s));
        std::this_thread::sleep_for(down);
        sink.RestartServer();
        EXPECT_TRUE(WaitUntil([&] { return output.HasDevice(); }, 6s));
        EXPECT_TRUE(WaitUntil([&] { return HeardLoudSince(sink, 0); }, 3s));
    }
    // The stand-in was told once.
    EXPECT_EQ(notices, 1);
    SetNoticeHandler({});
}
