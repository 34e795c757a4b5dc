/*
 * Drives the mini player against a FakeSongList: playing and replaying generated songs, choosing
 * the next row, storing modes, showing buffering and failures, and drawing the ground under the
 * buttons. The fixture hands its list to the player code through SetShownSongListProvider and
 * selects the null audio renderer. Song starts finish some time after PlayItem returns, so the
 * tests pump events until a condition holds instead of reading the state at once. TearDown
 * withdraws the list and then waits for starts and player deletions that are still under way.
 */
#include "FakeSongList.h"
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "musicbox/player/SongValues.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaSeekbar.h"
#include "skin/AlphaSpectrumMeter.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace {

class MiniPlayer : public testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so they are reset for each test; the
        // renderer must be chosen after this, or the reset would wipe it out.
        CurrentSettings() = {};
        CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
        RegisterStockFilters();
        SetShownSongListProvider([this] { return &list; });
    }

    void TearDown() override
    {
        // The provider holds a pointer to this fixture, so it is withdrawn before the waits and
        // before list is destroyed.
        SetShownSongListProvider({});
        WaitForSongStarts();
        WaitForMusicPlayerDeletions();
    }

    /// A local song of its own name, with stereo sound whose sides differ.
    static SongRecord LocalSong(const QString& name, int seconds = 6)
    {
        const QString folder = ScratchPath("songs");
        QDir().mkpath(folder);
        const QString path = folder + '/' + name + ".mp3";
        // The copy is made once for each name: while the file exists, a call with the same name
        // and another length still gets the first one. Tests that need their own length therefore
        // use their own name.
        if (!QFile::exists(path))
            QFile::copy(FfmpegFixture(name + ".mp3", QString("-f lavfi -i sine=f=440:d=%1 -f lavfi -i "
                                                             "sine=f=1200:d=%1 -filter_complex amerge=inputs=2 "
                                                             "-c:a libmp3lame -b:a 128k")
                                                         .arg(seconds)),
                        path);
        SongRecord song = MY_MUSIC_ITEM::Make(name.toStdString(), "Singer", path.toStdString());
        song->SetState(SongState::Local);
        return song;
    }

    /// Plays the row as the song list does, and waits until the player has its engine.
    void PlayRow(CChildViewMusicBoxViewRightPlayer& player, int row)
    {
        // Needs playSongs, without which PlayItem only records the row. If the player already
        // holds this song, the wait below ends at once, so it cannot tell when a replay has
        // started.
        list.PlayItem(row);
        ASSERT_TRUE(Pump([&] { return player.engineSong() == list.songs[size_t(row)]; }));
    }

    // QApplication keeps a reference to the argument count, so the count is a member declared
    // before it and lives longer.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    // A profile of each test's own, so that the modes one test chooses are not another's defaults.
    CProductContext product{
        QStringLiteral("skins\\default\\default.ini"),
        Profile::InIniFile(ScratchPath(
            QString("mini-player-%1.ini").arg(testing::UnitTest::GetInstance()->current_test_info()->name())))};
    FakeSongList list;
};

TEST_F(MiniPlayer, ALocalSongPlaysWithItsTimeAndTheSpectrumMovesAndAReplayKeepsItsEngine)
{
    list.playSongs = true;
    list.Add(LocalSong("first"));
    CChildViewMusicBoxViewRight view;
    view.resize(300, 360);
    view.show();
    CChildViewMusicBoxViewRightPlayer& player = view.Player();
    ASSERT_TRUE(player.playButton() && player.seekBar() && player.meter()) << "the skin has the mini player's pictures";
    EXPECT_FALSE(player.playButton()->isEnabled());
    EXPECT_EQ(player.title()->Title(), "00:00 / 00:00");

    PlayRow(player, 0);
    EXPECT_TRUE(player.pauseButton()->isVisible());
    EXPECT_TRUE(player.seekBar()->isEnabled());
    EXPECT_FALSE(player.startInProgress);
    EXPECT_EQ(product.Karaoke.song->playState, SongPlayState::Playing);
    // The title is redrawn twice a second from the last position read, so a busy machine can skip a second of it.
    const auto shownSeconds = [&] {
        const QString title = player.title()->Title();
        // "00:04 / 00:06" gives 0 * 60 + 4 = 4. Any other length gives -1, so the "00:00 / 00:00"
        // of a player without a song can't satisfy the wait.
        return title.endsWith(" / 00:06") ? title.left(2).toInt() * 60 + title.mid(3, 2).toInt() : -1;
    };
    EXPECT_TRUE(Pump([&] { return shownSeconds() >= 2; }, 10s)) << player.title()->Title().toStdString();
    const auto moving = [&] {
        const auto& bars = player.meter()->Bars();
        return std::any_of(bars.begin(), bars.end(), [](float bar) { return bar > 0.05f; });
    };
    EXPECT_TRUE(Pump(moving, 5s)) << "the spectrum follows the sound";

    // The song again: from its start, in the same engine.
    CMusicPlayerEngine* engine = player.engine();
    // PlayItem is called directly because engineSong is this song already and PlayRow would not
    // wait; the end of startInProgress is the sign to watch for.
    list.PlayItem(0);
    EXPECT_TRUE(Pump([&] { return !player.startInProgress; }));
    EXPECT_EQ(player.engine(), engine);
    // The title had reached two seconds or more before, so 00:00 or 00:01 shows that the position
    // went back. Both are accepted because the song moves on while the title catches up.
    EXPECT_TRUE(
        Pump([&] { return player.title()->Title().startsWith("00:00") || player.title()->Title().startsWith("00:01"); },
             3s));

    // "Remove Vocal" is kept with the song, and comes back when it plays again.
    player.ApplyMenuCommand(CChildViewMusicBoxViewRightPlayer::kChannelRemoveVocalCommand);
    EXPECT_EQ(player.channelMode(), ChannelMode::RemoveVocal);
    player.CloseSong();
    EXPECT_EQ(player.engine(), nullptr);
    EXPECT_FALSE(player.playButton()->isEnabled());
    EXPECT_EQ(player.title()->Title(), "00:00 / 00:00");
    EXPECT_FALSE(product.Karaoke.song->songLoaded);
    // Stereo is chosen while no song is loaded, so the RemoveVocal found after the next PlayRow
    // can only have come back with the song, not stayed on from the player's last mode.
    player.ApplyMenuCommand(CChildViewMusicBoxViewRightPlayer::kChannelStereoCommand);
    EXPECT_EQ(player.channelMode(), ChannelMode::Stereo);
    PlayRow(player, 0);
    EXPECT_EQ(player.channelMode(), ChannelMode::RemoveVocal);
}

TEST_F(MiniPlayer, ASongPlayedOnceEndsPausedAndShowsItsStart)
{
    // Long enough that a busy machine, which can hold up the half-second title for seconds, still shows it moving.
    constexpr int kSeconds = 8;
    list.playSongs = true;
    list.Add(LocalSong("once", kSeconds));
    CChildViewMusicBoxViewRight view;
    view.resize(300, 360);
    view.show();
    CChildViewMusicBoxViewRightPlayer& player = view.Player();
    player.ApplyMenuCommand(CChildViewMusicBoxViewRightPlayer::kRepeatOnceCommand);
    ASSERT_EQ(player.repeatMode(), MusicRepeatMode::Once);
    PlayRow(player, 0);
    // The seek bar has to leave 0 first; otherwise the later check that it is at 0 would hold for
    // a song that never moved.
    ASSERT_TRUE(Pump([&] { return player.seekBar()->Value() >= 1; }, 10s)) << player.title()->Title().toStdString();

    ASSERT_TRUE(Pump([&] { return player.playButton()->isVisible(); }, 20s)) << "the end pauses the song";
    EXPECT_EQ(product.Karaoke.song->playState, SongPlayState::Paused);
    // Pads the seconds to two digits, so 8 gives " / 00:08"; this fits lengths under a minute.
    const QString length = QString(" / 00:%1").arg(kSeconds, 2, 10, QChar('0'));
    const auto atStart = [&] { return player.title()->Title() == "00:00" + length && player.seekBar()->Value() == 0; };
    EXPECT_TRUE(atStart()) << player.title()->Title().toStdString() << ", seek bar at " << player.seekBar()->Value();
    // The wait is expected to run out. Events go on being handled for 1500 ms, the time of about
    // three title updates, and none of them may move the title or the seek bar away from the
    // start.
    EXPECT_FALSE(Pump([&] { return !atStart(); }, 1500ms)) << "and it stays at the start";

    player.OnMusicPlayerPlay();
    const auto movedOn = [&] {
        const QString title = player.title()->Title();
        // The character at index 4 is the last digit of the seconds: "00:03 / 00:08" gives 3. One
        // digit is enough because the song is shorter than ten seconds.
        return title.endsWith(length) && title.startsWith("00:0") && title.mid(4, 1).toInt() >= 1;
    };
    EXPECT_TRUE(Pump(movedOn, 10s)) << "it plays from the start again: " << player.title()->Title().toStdString();
}

// Checks only which row is chosen: playSongs stays false, so PlayItem notes the row and the path
// of these records is never played.
TEST_F(MiniPlayer, NextAndPreviousTakeTheLocalRowsRoundTheList)
{
    for (const char* name : {"a", "b", "c", "d"})
        list.Add(MY_MUSIC_ITEM::Make(name, "", "/nowhere.mp3"));
    const auto setLocal = [&](std::initializer_list<int> rows) {
        // Every row goes back to Online first, so that no local row is left over from the case
        // before.
        for (size_t i = 0; i < list.songs.size(); ++i)
            list.songs[i]->SetState(SongState::Online);
        for (int row : rows)
            list.songs[size_t(row)]->SetState(SongState::Local);
    };
    CChildViewMusicBoxViewRightPlayer player;
    struct Case {
        std::initializer_list<int> local;
        int playing;
        bool next;
        int expected; ///< -1: nothing starts.
    };
    // With rows 0 and 2 local and 2 playing, next passes the online row 3 and wraps round to 0;
    // with 1 and 3 local, previous from 1 passes row 0 and wraps to 3. Nothing starts when the
    // playing row is the only local one, or when no row is playing (-1), even though rows 0 and 1
    // are local.
    for (const Case& c : {Case{{0, 1, 2, 3}, 1, true, 2}, Case{{0, 2}, 2, true, 0}, Case{{1, 3}, 1, false, 3},
                          Case{{0, 1, 3}, 1, false, 0}, Case{{2}, 2, true, -1}, Case{{0, 1}, -1, true, -1}}) {
        setLocal(c.local);
        // PlayItem moves playing to the row it starts, so each case has to set its own starting
        // row.
        list.playing = c.playing;
        list.played.clear();
        if (c.next)
            player.PlayNextSong();
        else
            player.PlayPreviousSong();
        if (c.expected < 0)
            EXPECT_TRUE(list.played.empty()) << c.playing;
        else
            EXPECT_THAT(list.played, testing::ElementsAre(c.expected)) << c.playing << (c.next ? " next" : " previous");
    }
    setLocal({1, 3});
    list.playing = 0;
    // The first pick is made from row 0, which is online; each pick then becomes the playing row,
    // so later ones are made from 1 or 3. Twenty rounds give the online rows 0 and 2 many chances
    // to turn up wrongly.
    for (int i = 0; i < 20; ++i)
        player.PlayRandomSong();
    EXPECT_THAT(list.played, testing::Each(testing::AnyOf(1, 3)));
}

// Two players use the fixture's profile in turn. The first is destroyed at the end of the inner
// block, before the second is built, so what the second shows must have been stored.
TEST_F(MiniPlayer, RepeatVolumeMuteAndTheBandsSurviveARestart)
{
    {
        CChildViewMusicBoxViewRightPlayer player;
        EXPECT_EQ(player.repeatMode(), MusicRepeatMode::Song) << "the default";
        player.ApplyMenuCommand(CChildViewMusicBoxViewRightPlayer::kRepeatListCommand);
        EXPECT_EQ(player.repeatMode(), MusicRepeatMode::List);
        player.ApplyMenuCommand(0);
        EXPECT_EQ(player.repeatMode(), MusicRepeatMode::List) << "a cancelled menu changes nothing";

        // The volume at 0 presses mute, and away from it releases it.
        Q_EMIT player.volumeBar()->ValueChanged(0, true);
        EXPECT_TRUE(player.muteButton()->isChecked());
        Q_EMIT player.volumeBar()->ValueChanged(40, true);
        EXPECT_FALSE(player.muteButton()->isChecked());

        player.equalizerButton()->click();
        // The player is never shown here, so isVisible would be false whatever the equalizer
        // button did; isVisibleTo tells whether the meter itself was hidden.
        EXPECT_FALSE(player.meter()->isVisibleTo(&player));
        auto* band = player.findChild<QWidget*>("MusicPlayerEQSeekbar3");
        ASSERT_TRUE(band);
        // Invokes the seek bar's PositionChanged by name, with band 3 at position 0. Both objects
        // live in this thread, so the call is made directly and the band value can be read on the
        // next line. Position 0 stands for the value 15, not 0.
        ASSERT_TRUE(QMetaObject::invokeMethod(band, "PositionChanged", Q_ARG(int, 3), Q_ARG(int, 0)));
        EXPECT_EQ(player.bandValue(3), 15);
    }
    CChildViewMusicBoxViewRightPlayer player;
    EXPECT_EQ(player.repeatMode(), MusicRepeatMode::List);
    EXPECT_EQ(player.volumeBar()->Value(), 40);
    EXPECT_FALSE(player.muteButton()->isChecked());
    EXPECT_EQ(player.bandValue(3), 15) << "the stored band values come back";
    // A band that was not moved stays at 0, so the stored 15 came back to its own band only.
    EXPECT_EQ(player.bandValue(0), 0);
}

TEST_F(MiniPlayer, BufferingNoticesShowTheStartOfTheirOwnSong)
{
    CChildViewMusicBoxViewRightPlayer player;
    const SongRecord song = MY_MUSIC_ITEM::Make("s", "", "x.mp3");
    const SongRecord other = MY_MUSIC_ITEM::Make("o", "", "y.mp3");
    player.currentSong.Set(song);
    struct Case {
        SongStartStage stage;
        int value;
        SongRecord from;
        const char* title;
    };
    // The stage decides how a value reads: 37 is a percentage while Buffering, but 12 in Idle is a
    // rate in kb/s. The cases share one player, so the notice from the other song finds
    // "Buffering...(12kb/s)" in the title and has to end with the plain time, not with its own 5%.
    // A notice without a song is still shown, as "Opening..." for 0.
    for (const Case& c : {Case{SongStartStage::Buffering, 37, song, "Buffering...(37%)"},
                          Case{SongStartStage::Buffering, -1, song, "Buffering... Failure"},
                          Case{SongStartStage::Idle, 12, song, "Buffering...(12kb/s)"},
                          Case{SongStartStage::Buffering, 5, other, "00:00 / 00:00"},
                          Case{SongStartStage::Buffering, 0, nullptr, "Opening..."}}) {
        player.stage = c.stage;
        player.OnBufferingNotice(c.value, c.from);
        EXPECT_EQ(player.title()->Title(), c.title);
    }
    // In Idle a negative value is a signal rather than a failure: -1 makes the time line wait for
    // data and -2 lets it show again. The same -1 read as "Failure" in the Buffering stage above.
    player.stage = SongStartStage::Idle;
    player.OnBufferingNotice(-1, song);
    EXPECT_EQ(player.refreshMode, TimeLineRefresh::WaitingForData);
    player.OnBufferingNotice(-2, song);
    EXPECT_EQ(player.refreshMode, TimeLineRefresh::Showing);

    // A failure of a start that a later one replaced leaves the later one alone.
    player.stage = SongStartStage::Buffering;
    player.startInProgress = true;
    // Each start takes a new serial. If startSerial was 0, the earlier start has 1 and the current
    // one 2: a failure reported with 1 is ignored, and one with 2 ends the start and shows in the
    // title.
    const uint64_t earlier = ++player.startSerial;
    ++player.startSerial;
    player.OnStartFailed(earlier, true);
    EXPECT_TRUE(player.startInProgress);
    EXPECT_EQ(player.stage, SongStartStage::Buffering);
    player.OnStartFailed(player.startSerial, true);
    EXPECT_FALSE(player.startInProgress);
    EXPECT_EQ(player.title()->Title(), "Buffering... Failure");
}

TEST_F(MiniPlayer, ASongThatDoesNotOpenShowsSoAndTheSongBeforeGoesOn)
{
    list.playSongs = true;
    list.Add(LocalSong("good"));
    // The file exists and its record is marked Local, so the start gets as far as opening it and
    // fails on the contents, not on a missing file.
    const QString broken = ScratchFile("songs/broken.mp3", AsBytes(std::string_view("not a song at all")));
    SongRecord bad = MY_MUSIC_ITEM::Make("broken", "", broken.toStdString());
    bad->SetState(SongState::Local);
    list.Add(bad);
    CChildViewMusicBoxViewRightPlayer player;
    PlayRow(player, 0);
    // PlayRow can't be used for this row, since engineSong never becomes the broken song; the end
    // of startInProgress is what both outcomes share.
    list.PlayItem(1);
    ASSERT_TRUE(Pump([&] { return !player.startInProgress; }));
    EXPECT_EQ(player.title()->Title(), "Cannot open the song");
    EXPECT_EQ(player.engineSong(), list.songs[0]);
    EXPECT_TRUE(player.playButton()->isEnabled()) << "the buttons come back";

    // A click on the song before now plays it again rather than the broken one.
    player.OnMusicPlayerPlay();
    EXPECT_EQ(product.Karaoke.song->playState, SongPlayState::Playing);
}

} // namespace

TEST_F(MiniPlayer, TheReflectionUnderTheButtonsFadesIntoTheSkinsDarkGround)
{
    // The default skin's picture is dark: a reflection fading into a vivid colour would light a band of it.
    constexpr int kBand = 50;
    constexpr int kLightestGround = 40;
    CChildViewMusicBoxViewRight view;
    view.resize(300, 360);
    view.show();
    CChildViewMusicBoxViewRightPlayer& player = view.Player();
    // Waits until the layout has made the player more than 4 * 50 = 200 pixels high, so that the
    // lowest 50 rows are only a small part of it when it is grabbed.
    ASSERT_TRUE(Pump([&] { return player.isVisible() && player.height() > 4 * kBand; }));
    const QImage shown = player.grab().toImage();
    std::vector<int> lightness;
    for (int y = shown.height() - kBand; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            lightness.push_back(QColor(shown.pixel(x, y)).lightness());
    // Puts the median in the middle place without sorting the rest. The median is compared, not
    // the mean or the maximum, so a few light pixels in the band don't decide the result;
    // lightness runs from 0 to 255.
    std::nth_element(lightness.begin(), lightness.begin() + lightness.size() / 2, lightness.end());
    EXPECT_LE(lightness[lightness.size() / 2], kLightestGround);
}
