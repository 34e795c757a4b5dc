/*
 * Drives the music player's engine on short songs made by ffmpeg and checks what it reports:
 * positions, states, notices and the shared song state that the lyrics read. The tests on the
 * MusicPlayer fixture open an engine whose callbacks only record: one raises a flag for graph
 * events, the other appends notices to a list. Handling an event is a separate call that a test
 * makes itself. Seeks and graph events take effect after the call that causes them, so the tests
 * wait for a result rather than read it at once.
 */
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "musicbox/GraphUtilities.h"
#include "musicbox/MusicPlayerEngine.h"
#include "platform/base/Notice.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QFileInfo>

#include <mutex>
#include <thread>

namespace {

// Parts of a second are cut off: 61 s and 9,999,999 units is one unit short of 62 s and still
// shows 01:01. 3599 s is the last length without hours, 3600 s the first with them. A position
// past the duration is shown as it is, while a duration of -1 turns both times to zero, even at 5
// s.
TEST(PlayTime, ShowsHoursOnlyFromAnHourOn)
{
    constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;
    struct Case {
        REFERENCE_TIME position;
        REFERENCE_TIME duration;
        const char* text;
    };
    for (const Case& c :
         {Case{0, 0, "00:00 / 00:00"}, Case{61 * kSecond + 9'999'999, 3599 * kSecond, "01:01 / 59:59"},
          Case{3661 * kSecond, 3600 * kSecond, "01:01:01 / 01:00:00"}, Case{5 * kSecond, -1, "00:00 / 00:00"}}) {
        EXPECT_EQ(FormatPlayTime(c.position, c.duration), c.text);
    }
}

class MusicPlayer : public testing::Test {
protected:
    // The settings are global to the process, so each test starts from fresh ones and names the
    // null renderer, which needs no sound card.
    void SetUp() override
    {
        CurrentSettings() = {};
        CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
        RegisterStockFilters();
    }

    // Runs after the engines local to a test have gone out of scope, and before the fixture's
    // flag, lock and list, which the engines' callbacks write to, are destroyed.
    void TearDown() override { WaitForMusicPlayerDeletions(); }

    // The callbacks hold a pointer to the fixture, so an engine must not outlive it. The caller
    // has to check Built(), since an engine comes back even for a file that cannot be opened.
    std::unique_ptr<CMusicPlayerEngine> Open(const QString& path)
    {
        MusicPlayerWindow window{.graphEvents = [this] { events = true; },
                                 .notice =
                                     [this](MusicPlayerNotice notice) {
                                         const std::scoped_lock lock(noticeLock);
                                         notices.push_back(notice);
                                     }};
        return std::make_unique<CMusicPlayerEngine>(path, std::move(window), true);
    }

    // Gives a copy made under the lock, so that a matcher can walk through it while the engine
    // adds notices.
    std::vector<MusicPlayerNotice> Notices()
    {
        const std::scoped_lock lock(noticeLock);
        return notices;
    }

    static QString Song() { return FfmpegFixture("song.mp3", "-f lavfi -i sine=f=440:d=3 -c:a libmp3lame -b:a 128k"); }

    // Declared first, so it is built before the flag and the list and destroyed after them.
    CProductContext product{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("music-player.ini"))};
    std::atomic<bool> events = false;
    std::mutex noticeLock;
    std::vector<MusicPlayerNotice> notices;
};

TEST_F(MusicPlayer, ASongPlaysToItsEndAndOncePausesBackAtItsStart)
{
    const std::unique_ptr<CMusicPlayerEngine> engine = Open(Song());
    ASSERT_TRUE(engine->Built());
    QStringList names;
    for (IBaseFilter* filter : engine->Graph()->EnumFilters())
        names.append(filter->Name());
    EXPECT_TRUE(FindStreamSelectFilter(engine->Graph())) << "the audio switcher " << names.join(", ").toStdString();
    MusicPlayerPlay(engine.get());
    EXPECT_EQ(product.Karaoke.song->playState, SongPlayState::Playing);
    ASSERT_TRUE(WaitUntil([&] { return events.load(); }));
    // The callback has only raised the flag; this call acts on the end of the song. With Once it
    // asks for a pause and a return to the start, where List could go on to another song.
    MusicPlayerHandleGraphEvents(engine.get(), MusicRepeatMode::Once);
    EXPECT_THAT(Notices(), testing::ElementsAre(MusicPlayerNotice::Pause));
    EXPECT_TRUE(WaitUntil([&] { return engine->GetPosition() == 0; }));
    // It stays there, paused, without waiting for the window to act on the notice.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(engine->GetPosition(), 0);
    // A timeout of zero asks for the state as it is now, without waiting for a change still under
    // way.
    EXPECT_EQ(engine->Control()->GetState(std::chrono::milliseconds(0)).state, FilterState::Paused);
    EXPECT_EQ(product.Karaoke.song->playState, SongPlayState::Paused);
}

TEST_F(MusicPlayer, SeeksFollowTheirReasonAndNothingIsQueuedAfterTheStop)
{
    const std::unique_ptr<CMusicPlayerEngine> engine = Open(Song());
    ASSERT_TRUE(engine->Built());
    MusicPlayerSeek(engine.get(), 2 * kUnitsPerSecond, SeekReason::ThumbDragged);
    // The exact comparison holds because this song is never played: its position changes by seeks
    // alone.
    EXPECT_TRUE(WaitUntil([&] { return engine->GetPosition() == 2 * kUnitsPerSecond; }));
    MusicPlayerSeek(engine.get(), 0, SeekReason::ScrollEnded);
    EXPECT_TRUE(WaitUntil([&] { return !Notices().empty(); }));
    // The list holds this one notice, so the drag before it sent none. The target of 0 given with
    // ScrollEnded is ignored.
    EXPECT_THAT(Notices(), testing::ElementsAre(MusicPlayerNotice::SeekEnded));
    EXPECT_EQ(engine->GetPosition(), 2 * kUnitsPerSecond) << "the end of a scroll moves nothing";

    engine->StopCommandThread();
    MusicPlayerSeek(engine.get(), kUnitsPerSecond, SeekReason::ThumbReleased);
    // Time for a seek wrongly queued to show itself; the position would then be 1 s instead of 2
    // s.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine->GetPosition(), 2 * kUnitsPerSecond);
}

TEST_F(MusicPlayer, TheLyricsFollowTheLinkedEngineUntilTheSongIsReset)
{
    std::unique_ptr<CMusicPlayerEngine> engine = Open(Song());
    ASSERT_TRUE(engine->Built());
    LinkSongToEngine(*engine);
    MusicPlayerSeek(engine.get(), kUnitsPerSecond, SeekReason::ThumbReleased);
    CKtvSongState& song = *product.Karaoke.song;
    EXPECT_TRUE(WaitUntil([&] {
        // The lyrics' position function is read under this lock, as the engine can change the
        // song's state from elsewhere. It takes a time and gives seconds, hence 1.0 after a seek
        // to one second.
        const CAutoLock lock(product.Karaoke.lock);
        return song.playerPosition && song.playerPosition(SteadyTime()) == 1.0;
    }));
    EXPECT_TRUE(song.songLoaded);
    // An MP3 holds whole frames of some 26 ms each, so its length is seldom exactly that of the
    // sound put in.
    EXPECT_NEAR(song.lengthSeconds, 3, 0.1);

    // Takes over the old engine and returns a new one for the same path. The new one is not linked
    // to the song, so the position function stays empty until LinkSongToEngine is called again.
    engine = ReplaceMusicPlayer(Song(), std::move(engine), {});
    EXPECT_FALSE(song.playerPosition);
    EXPECT_FALSE(song.songLoaded);
    EXPECT_TRUE(engine->Built());
}

TEST_F(MusicPlayer, WithoutASoundDeviceTheSongKeepsTheWallClocksPace)
{
    // The default renderer, on a machine whose only sound card is missing: the sound is taken at the device's pace
    // and thrown away, and the position must go no faster than the time that passes.
    qputenv("ALSA_CONFIG_PATH",
            ScratchFile("no-card.conf", AsBytes(std::string_view("pcm.default { type hw card 30 }"))).toLocal8Bit());
    SetNoticeHandler([](const QString&) {});
    // Undoes the null renderer chosen in SetUp, so that the default one is built and meets the
    // missing card.
    CurrentSettings().AudioRendererType.clear();
    const std::unique_ptr<CMusicPlayerEngine> engine = Open(Song());
    ASSERT_TRUE(engine->Built());
    LinkSongToEngine(*engine);
    // Taken before the call to play, so the time measured includes the start-up and can only make
    // the upper bound looser.
    const REFERENCE_TIME started = SteadyTime();
    MusicPlayerPlay(engine.get());
    // 3,000,000 units, or 0.3 s, by which the position may lead the clock.
    constexpr REFERENCE_TIME kSlack = 3 * kUnitsPerSecond / 10;
    REFERENCE_TIME furthest = 0;
    // Ends at the song's end event, or after 10 s if none comes; the check after the loop tells
    // the two apart.
    while (!events && SteadyTime() - started < 10 * kUnitsPerSecond) {
        // Read before the elapsed time, so a delay between the two lines cannot make the position
        // look too far ahead.
        const REFERENCE_TIME position = engine->GetPosition();
        const REFERENCE_TIME elapsed = SteadyTime() - started;
        ASSERT_LE(position, elapsed + kSlack) << "the song ran ahead of the clock";
        furthest = std::max(furthest, position);
        {
            const CAutoLock lock(product.Karaoke.lock);
            const CKtvSongState& song = *product.Karaoke.song;
            EXPECT_LE(song.playerPosition(SteadyTime()) * kUnitsPerSecond, double(SteadyTime() - started + kSlack))
                << "the lyrics ran ahead of the clock";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(events) << "the song never ended";
    // 2.7 s: the song's 3 s less the same slack of 0.3 s.
    EXPECT_GE(SteadyTime() - started, 27 * kUnitsPerSecond / 10) << "a song of 3 s ended early";
    // A position stuck at zero would pass each check in the loop, so the furthest one seen must be
    // beyond 1 s.
    EXPECT_GT(furthest, kUnitsPerSecond) << "the position never moved";
}

TEST_F(MusicPlayer, AWindowsMediaSongFromTheStreamSourceGoesThroughTheDemultiplexer)
{
    // Without a torrent's record the source reads the file whole, as it does for a song that has finished.
    const QString path = FfmpegFixture("song.wma", "-f lavfi -i sine=f=440:d=3 -c:a wmav2 -b:a 64k");
    // Built here and not through Open, which passes no TorrentSong; that argument is what brings
    // in the stream source.
    const auto engine =
        std::make_unique<CMusicPlayerEngine>(path, MusicPlayerWindow{.graphEvents = [this] { events = true; }}, true,
                                             TorrentSong{nullptr, QFileInfo(path).size(), 0});
    ASSERT_TRUE(engine->Built());
    EXPECT_TRUE(engine->Graph()->FindFilterByName("BTAsyncFilter"));
    EXPECT_TRUE(engine->Graph()->FindFilterByName("AsfDemuxFilter"));
    MusicPlayerPlay(engine.get());
    EXPECT_TRUE(WaitUntil([&] { return engine->GetPosition() > kUnitsPerSecond; }));
    EXPECT_TRUE(WaitUntil([&] { return events.load(); })) << "the song ends";
}

TEST_F(MusicPlayer, TellsTheLengthAndTheTagsOfTheSongsFile)
{
    // The inner quotes become part of the title tag itself, so the reader has to take them off.
    const QString tagged = FfmpegFixture("tagged.mp3", "-f lavfi -i sine=f=440:d=3 -c:a libmp3lame -b:a 128k "
                                                       "-metadata 'title=\"Morning\"' -metadata artist=Testers");
    const auto engine = Open(tagged);
    ASSERT_TRUE(engine->Built());
    const MusicMediaInfo info = MusicPlayerGetMediaInfo(engine.get());
    EXPECT_EQ(info.durationSeconds, 3);
    EXPECT_EQ(info.title, "Morning") << "without the quotes round it";
    EXPECT_EQ(info.artist, "Testers");
    EXPECT_EQ(MusicPlayerGetMediaInfo(nullptr).durationSeconds, 0);
}

// The engine object exists without a working graph, and its owner may still pass it to these
// calls. They must return quietly, as they must for a null engine, whose position reads as 0.
TEST_F(MusicPlayer, AMissingFileBuildsNothingAndEveryCallIsHarmless)
{
    const std::unique_ptr<CMusicPlayerEngine> engine = Open(ScratchPath("missing.mp3"));
    EXPECT_FALSE(engine->Built());
    MusicPlayerPlay(engine.get());
    MusicPlayerSetVolumePercent(engine.get(), 50);
    MusicPlayerSelectAudioStream(engine.get(), 3);
    MusicPlayerHandleGraphEvents(engine.get(), MusicRepeatMode::List);
    MusicPlayerPlay(nullptr);
    EXPECT_EQ(MusicPlayerGetPositionSeconds(nullptr), 0);
}

TEST(TorrentReadCancel, ReachesTheSourceWhetherItComesBeforeOrAfterIt)
{
    // Late: the function is set, the first Cancel runs it, the second does nothing. Early: the
    // first Cancel finds no function and is remembered, so setting one runs it at once, and the
    // later Cancel adds nothing. Both ways count 1.
    for (const bool early : {false, true}) {
        int cancels = 0;
        // A new object for each pass, since a cancel is remembered.
        TorrentReadCancel cancel;
        if (early)
            cancel.Cancel();
        cancel.SetSourceCancel([&] { ++cancels; });
        if (!early)
            cancel.Cancel();
        cancel.Cancel();
        EXPECT_EQ(cancels, 1) << early;
    }
    int late = 0;
    TorrentReadCancel taken;
    taken.SetSourceCancel([&] { ++late; });
    // An empty function takes the earlier one back, so the cancel that follows has nothing to
    // call.
    taken.SetSourceCancel({});
    taken.Cancel();
    EXPECT_EQ(late, 0) << "a source taken back once its graph stands is left alone";
}

} // namespace
