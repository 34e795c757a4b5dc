/*
 * Tests the song download at two levels: the status and start functions on bare records in a
 * FakeSongList, and whole streams in which the torrent engine fetches a generated song from a
 * loopback server while the mini player plays it. For a stream, MakeSong builds a torrent from the
 * file that Serve hands out and starts the engine against the server; PlayItem on the list then
 * begins the playback. The fixture's destructor ends starts, player and engine in that order.
 */
#include "../CatalogueFixtures.h"
#include "../LoopbackServer.h"
#include "FakeSongList.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "musicbox/BtEngine.h"
#include "musicbox/TorrentMaker.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "musicbox/player/SongValues.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "skin/AlphaSeekbar.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QDir>

using namespace std::chrono_literals;

namespace {

TEST(SongDownload, ProgressTextsChangeTheirUnitAboveAMegabyteASecond)
{
    struct Case {
        int rate;
        const char* text;
    };
    // Units are powers of ten: 1'000'000 bytes still read as 1000.0kB/s, and a single byte more
    // switches to 1.0MB/s.
    for (const Case& c :
         {Case{1'000'000, "37%,1000.0kB/s,3P"}, Case{1'000'001, "37%,1.0MB/s,3P"}, Case{0, "37%,0.0kB/s,3P"}}) {
        BtTorrentStatus status;
        status.downloadRate = c.rate;
        status.peers = 3;
        EXPECT_EQ(FormatProgressText(37, status), c.text);
    }
}

TEST(SongDownload, AShownPercentageStepsTowardsTheNewOne)
{
    const CProductContext context;
    struct Case {
        QString shown;
        int percent;
        std::vector<int> steps;
    };
    // From 30 to 37 every percentage is shown. From 10 the gap of 27 is cut short: the steps begin
    // at 29, which is 8 below the target, so a large jump doesn't repaint the row for each
    // percent. From 40 they count down, and "Down..." holds no percentage to step from, so 37 is
    // shown at once.
    for (const Case& c : {Case{"30%,1.0kB/s,1P", 37, {31, 32, 33, 34, 35, 36, 37}},
                          Case{"10%,1.0kB/s,1P", 37, {29, 30, 31, 32, 33, 34, 35, 36, 37}},
                          Case{"40%,1.0kB/s,1P", 37, {39, 38, 37}}, Case{"Down...", 37, {37}}}) {
        FakeSongList list;
        const SongRecord song = MY_MUSIC_ITEM::Make("s", "", "s.mp3");
        list.Add(song, c.shown);
        BtTorrentStatus status;
        status.size = 1000;
        status.percent = c.percent;
        status.downloadRate = 1000;
        status.peers = 1;
        ApplyTorrentStatus(list, BtStatusResult::Filled, 0, *song, status);
        std::vector<int> steps;
        // Takes the number before the percent sign, so "31%,1.0kB/s,1P" gives 31; the rate and the
        // peers play no part in the comparison.
        for (const QString& text : list.shownTexts)
            steps.push_back(text.section('%', 0, 0).toInt());
        EXPECT_EQ(steps, c.steps) << c.shown.toStdString();
        EXPECT_EQ(song->State(), SongState::Downloading);
    }
    FakeSongList list;
    const SongRecord song = MY_MUSIC_ITEM::Make("s", "", "s.mp3");
    list.Add(song, "Down...");
    song->SetState(SongState::Requested);
    ApplyTorrentStatus(list, BtStatusResult::Unknown, 0, *song, {});
    EXPECT_EQ(song->State(), SongState::Requested) << "a requested song keeps waiting for its torrent";
    BtTorrentStatus complete;
    complete.size = 10;
    complete.percent = 100;
    // A full torrent takes the song from Requested straight to Local, without a Downloading status
    // in between.
    ApplyTorrentStatus(list, BtStatusResult::Filled, 0, *song, complete);
    EXPECT_EQ(song->State(), SongState::Local);
    EXPECT_EQ(list.status[0], "Local√");
}

TEST(SongDownload, AStartCountsAndGoesToTheFavouritesThatTheTreeChooses)
{
    const CProductContext context{QStringLiteral("skins\\default\\default.ini"),
                                  Profile::InIniFile(ScratchPath("start-song.ini"))};
    FakeSongList list;
    list.favourite = false;
    std::vector<QString> added;
    const auto entry = [&](QString caption, bool selected) {
        // The caption is copied into the callback because the parameter is gone by the time
        // StartSong calls it. Only calls that ask for saving are recorded.
        return FavouriteListEntry{caption, selected, [&added, caption](const SongRecord&, bool save) {
                                      if (save)
                                          added.push_back(caption);
                                  }};
    };
    const SongRecord local = MY_MUSIC_ITEM::Make("l", "", "/songs/l.mp3");
    local->SetState(SongState::Local);
    const SongRecord fresh = MY_MUSIC_ITEM::Make("n", "", "n.mp3");
    fresh->fileHash[0] = 1;
    list.Add(local);
    list.Add(fresh, {});
    struct Case {
        std::vector<FavouriteListEntry> favourites;
        const char* target;
    };
    // A selected "Mine" is taken before a selected "New Item", but a selected "New Item" before a
    // "Mine" that is not selected. With no selection "Mine" is taken although it comes second, and
    // "New Item" only when it stands alone.
    for (const Case& c : {Case{{entry("New Item", true), entry("Mine", true)}, "Mine"},
                          Case{{entry("Mine", false), entry("New Item", true)}, "New Item"},
                          Case{{entry("New Item", false), entry("Mine", false)}, "Mine"},
                          Case{{entry("New Item", false)}, "New Item"}}) {
        added.clear();
        list.favourites = c.favourites;
        list.played.clear();
        StartSong(list, 0, false);
        EXPECT_THAT(list.played, testing::ElementsAre(0)) << "a local song plays at once";
        EXPECT_THAT(added, testing::ElementsAre(c.target));
    }
    // Each of the four cases started the song once; the count stays with the record, so clearing
    // played and added between cases does not reset it.
    EXPECT_EQ(SongPlayCount(*local), 4);

    // A song not yet examined does nothing more than count.
    added.clear();
    list.played.clear();
    StartSong(list, 1, true);
    EXPECT_TRUE(list.played.empty());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(SongPlayCount(*fresh), 1);
    // Once online, a start requests it and shows so.
    fresh->SetState(SongState::Online);
    StartSong(list, 1, true);
    EXPECT_EQ(fresh->State(), SongState::Requested);
    EXPECT_EQ(list.status[1], "Down...");
    EXPECT_TRUE(fresh->HasFlag(SongFlag::kPlayWhenReady));
    // The list has only rows 0 and 1. The start must return without asking for row 5, since the
    // list would throw.
    StartSong(list, 5, true);
}

QString LongSong()
{
    // At 192 kbit/s a second takes 24,000 bytes, so 180 seconds come to about 4.3 MB: enough for
    // playback to begin well before the last byte, and a length shown as 03:00.
    return FfmpegFixture("song.mp3", "-f lavfi -i sine=frequency=440:duration=180 -ac 2 -b:a 192k");
}

/// The catalogue's song served by a slow web seed on loopback, with the torrent engine and the mini player.
class SongStream : public testing::Test {
protected:
    // The members, the player among them, are already built when this body runs, so the settings
    // made here reach the starts that follow, not the player's construction.
    SongStream()
    {
        CurrentSettings() = {};
        CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
        RegisterStockFilters();
        Product().Settings.WriteString(kMusicBoxSection, MusicBoxService::kListenAddress, "127.0.0.1");
        // Removes what an earlier test downloaded; a song already in the cache would not have to
        // buffer.
        QDir(GetModuleFolderPath("Cache")).removeRecursively();
        SetShownSongListProvider([this] { return &list; });
    }

    ~SongStream() override
    {
        SetShownSongListProvider({});
        // Raised before the wait, because a start may still be waiting for data that arrives
        // slowly.
        context.Closing = true;
        WaitForSongStarts();
        // The player goes before the engine, since its graph may still be reading from the
        // torrent; its deletion can finish later, hence the wait that follows.
        player.reset();
        WaitForMusicPlayerDeletions();
        BtEngineStop();
    }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (request.path.startsWith("/announce"))
            return {200, TrackerReply(0)};
        // Matched by its beginning only, so every file name under this path gets the same
        // contents.
        if (!request.path.startsWith("/qdepot/audio/file/"))
            return {404};
        return ServeBytes(request, contents, seedRate);
    }

    SongRecord MakeSong()
    {
        const QString torrent = ScratchPath("song.torrent");
        const std::optional<MadeTorrent> made = MakeTorrentFile(65536, LongSong(), torrent, {});
        EXPECT_TRUE(made);
        SongRecord song = TorrentSongRecord("Song", "Singer", made->infoHash, uint32_t(contents.size()));
        CreateDataSubfolder("Cache");
        // The engine keeps working after this returns and has been given the server's address and
        // a pointer to Closing, so the destructor must stop it before those members go.
        BtEngineStart(server.Url().toStdString(), &context.Closing);
        BtEngineAddTorrent(torrent);
        // Looks the torrent up by the record's hash, which shows that the engine and the song list
        // mean the same torrent.
        EXPECT_TRUE(BtEngineHasTorrent(song->infoHash));
        return song;
    }

    int Percent(MY_MUSIC_ITEM& song)
    {
        BtTorrentStatus status;
        // -1 means that there is no filled status, as distinct from a torrent at 0 percent.
        return BtEngineGetTorrentStatus(&status, &song, nullptr) == BtStatusResult::Filled ? status.percent : -1;
    }

    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext context{QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("song-stream.ini"))};
    const QByteArray contents = ToByteArray(FileContents(LongSong()));
    // Atomic, so that it can be changed while the server is answering requests.
    std::atomic<int> seedRate = 300000;
    // The handler reads contents and seedRate, so the server is declared after them and is
    // destroyed first.
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
    FakeSongList list;
    // Held by pointer so that the destructor can end the player at a chosen point, ahead of the
    // other members.
    std::unique_ptr<CChildViewMusicBoxViewRightPlayer> player = std::make_unique<CChildViewMusicBoxViewRightPlayer>();
};

TEST_F(SongStream, ACatalogueSongPlaysBeforeItsDownloadEndsAndShowsItsBuffering)
{
    const SongRecord song = MakeSong();
    list.Add(song, "Down...");
    list.playSongs = true;
    list.PlayItem(0);
    // The stage is already set when PlayItem returns, before any event has been handled.
    EXPECT_EQ(player->stage, SongStartStage::Buffering);
    std::set<QString> titles;
    const auto pump = [&](const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        return WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                // Collects the title on every round of the wait, because the opening and buffering
                // titles are replaced while the song starts and could not be checked afterwards.
                titles.insert(player->title()->Title());
                return condition();
            },
            timeout);
    };
    ASSERT_TRUE(pump([&] { return player->engineSong() == song; }, 60s));
    EXPECT_TRUE(player->engine()->Graph()->FindFilterByName("BTAsyncFilter")) << "read from the torrent";
    // A position beyond one second shows that sound is really advancing, not only that the graph
    // was built.
    ASSERT_TRUE(pump([&] { return player->engine()->GetPosition() > kUnitsPerSecond; }, 30s));
    EXPECT_LT(Percent(*song), 100) << "sound before the download's end";
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [](const QString& t) {
        return t.startsWith("Buffering...(");
    })) << "the buffering percentage was shown";
    EXPECT_TRUE(titles.count("Opening..."));
    EXPECT_TRUE(pump([&] { return player->title()->Title().endsWith("/ 03:00"); }, 5s));
}

TEST_F(SongStream, AStartThatReplacesABufferingOneLeavesItsOwnStateAlone)
{
    // Lowered before the engine starts, so that the first song is still buffering when the short
    // one has been made and takes its place.
    seedRate = 20000;
    const SongRecord song = MakeSong();
    list.Add(song, "Down...");
    list.playSongs = true;
    list.PlayItem(0);
    EXPECT_TRUE(player->startInProgress);
    EXPECT_EQ(player->stage, SongStartStage::Buffering);

    // A local song takes its place, and the stream thread gives up without touching the new start.
    const QString path = FfmpegFixture("short.mp3", "-f lavfi -i sine=f=440:d=4 -c:a libmp3lame -b:a 128k");
    const SongRecord local = MY_MUSIC_ITEM::Make("Local", "", path.toStdString());
    local->SetState(SongState::Local);
    list.Add(local);
    list.PlayItem(1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return player->engineSong() == local;
        },
        30s));
    EXPECT_FALSE(player->startInProgress);
    // Gives the replaced start time to give up, and then handles whatever it has posted. Without
    // both steps the checks below could pass merely because its notice had not arrived yet.
    std::this_thread::sleep_for(300ms);
    QCoreApplication::processEvents();
    EXPECT_NE(player->title()->Title(), "Buffering... Failure");
    EXPECT_EQ(player->engineSong(), local);
}

} // namespace
