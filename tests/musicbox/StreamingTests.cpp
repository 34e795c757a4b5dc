#include "CatalogueFixtures.h"
#include "LoopbackServer.h"
#include "LyingPeer.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "musicbox/BTAsyncFilter.h"
#include "musicbox/BtEngine.h"
#include "musicbox/MusicPlayerEngine.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Paths.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/Topology.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Ports.h"
#include "support/Process.h"
#include "support/Sound.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <future>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kPieceBytes = 65536;

bool SameFiles(const QString& a, const QString& b)
{
    return RunProcess({"cmp", a, b}).exitCode == 0;
}

QString Song()
{
    return FfmpegFixture("song.mp3", "-f lavfi -i sine=frequency=440:duration=180 -ac 2 -b:a 192k");
}

/// Where the song's pieces come from: the web seed of its record alone, or an outside seeder (aria2) that the tracker
/// names while the web seed answers nothing.
enum class Source { WebSeedAlone, OutsideSeeder };

/// Bytes a second that a throttled source sends: a few times the song's bit rate, so that playing overtakes it.
constexpr int kThrottledRate = 300 * 1024;
/// The song's bytes a second: 192 kb/s.
constexpr int kSongRate = 24000;
/// Slow enough that no piece arrives while a test looks.
constexpr int kCrawlingRate = 1024;
/// The byte that a damaged copy of the song has changed, in its fourth piece.
constexpr qsizetype kDamagedByte = 3 * kPieceBytes + 100;

/// The TCP ports that this process listens on.
std::set<int> ListeningPorts()
{
    std::set<int> ports;
    for (const ListeningSocket& socket : ListeningSockets())
        ports.insert(socket.port);
    return ports;
}

QByteArray Damaged(QByteArray contents)
{
    contents[kDamagedByte] = char(~contents[kDamagedByte]);
    return contents;
}

/// The song, from the chosen source, and the engine on loopback.
class Streaming : public testing::TestWithParam<Source> {
protected:
    Streaming()
    {
        Product().Settings.WriteString(kMusicBoxSection, MusicBoxService::kListenAddress, "127.0.0.1");
        QDir(GetModuleFolderPath("Cache")).removeRecursively();
    }

    ~Streaming() override
    {
        seedQuiet = false;
        middleHeld = false;
        closePending = true;
        BtEngineStop();
    }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (request.path.startsWith("/announce")) {
            ++announces;
            return {200, TrackerReply(peerPort)};
        }
        if (!request.path.startsWith("/qdepot/audio/file/") || !serveSeed)
            return {404};
        while (seedQuiet || (middleHeld && InTheMiddle(request)))
            std::this_thread::sleep_for(20ms);
        ++seedRequests;
        const bool corrupt = !damagedWebSeed.isEmpty() && (!corruptServed || alwaysDamaged);
        const HttpResponse response = ServeBytes(request, corrupt ? damagedWebSeed : contents, seedRate);
        if (corrupt && response.rangeStart <= kDamagedByte && kDamagedByte < response.rangeStart + response.body.size())
            corruptServed = true;
        servedBytes += response.body.size();
        return response;
    }

    /// Whether the range asked for starts after the song's first piece and before its last.
    bool InTheMiddle(const HttpRequest& request) const
    {
        const auto range = request.headers.find("range");
        if (range == request.headers.end())
            return true;
        const int64_t first = range->second.mid(qsizetype(strlen("bytes="))).split('-').value(0).toLongLong();
        return first >= kPieceBytes && first < (contents.size() - 1) / kPieceBytes * kPieceBytes;
    }

    /// A torrent of the song, which names the loopback tracker for an outside seeder, and a record of it whose web
    /// seed is the server's.
    SongRecord MakeSong(const QString& path = Song())
    {
        const QString tracker = GetParam() == Source::OutsideSeeder ? server.Url() + "/announce" : QString();
        const QString torrent = ScratchPath("song.torrent");
        const std::optional<MadeTorrent> made = MakeTorrentFile(kPieceBytes, path, torrent, tracker.toStdString());
        EXPECT_TRUE(made);
        torrentPath = torrent;
        return TorrentSongRecord("Song", "Singer", made->infoHash, uint32_t(contents.size()));
    }

    /// Lets the source send the song from `folder` at `rate` bytes a second (0 for as fast as it goes).
    void StartSource(int rate, const QString& folder = QFileInfo(Song()).absolutePath())
    {
        if (GetParam() == Source::WebSeedAlone) {
            seedRate = rate;
            serveSeed = true;
            return;
        }
        serveSeed = false;
        StartSeeder(folder, rate);
    }

    /// Holds the source back, or lets it go on. The outside seeder is stopped rather than ended, so that it keeps the
    /// port that the tracker names: the engine hears of a peer only when it announces, at its start.
    void HoldSource(bool held)
    {
        if (seeder)
            seeder->Signal(held ? SIGSTOP : SIGCONT);
        else
            serveSeed = !held;
    }

    void StopSource()
    {
        serveSeed = false;
        seeder.reset();
    }

    void StartEngine(const SongRecord& song)
    {
        CreateDataSubfolder("Cache");
        BtEngineStart(server.Url().toStdString(), &closePending);
        BtEngineAddTorrent(torrentPath);
        ASSERT_TRUE(BtEngineHasTorrent(song->infoHash));
        EXPECT_TRUE(BtEngineSetStreamRange(*song, 0, contents.size()));
    }

    int Percent(MY_MUSIC_ITEM& song)
    {
        BtTorrentStatus status;
        return BtEngineGetTorrentStatus(&status, &song, nullptr) == BtStatusResult::Filled ? status.percent : -1;
    }

    QString DownloadedFile(const MY_MUSIC_ITEM& song) const
    {
        const std::string hex = HexText(song.infoHash);
        return GetModuleFolderPath(QString("Cache/$Files$/%1/%2/song.mp3").arg(hex[0]).arg(hex[1]));
    }

    QString ResumeFile(const MY_MUSIC_ITEM& song) const
    {
        const std::string hex = HexText(song.infoHash);
        return GetModuleFolderPath(
            QString("Cache/$Resume$/%1/%2/%3.resume").arg(hex[0]).arg(hex[1]).arg(QString::fromStdString(hex)));
    }

    /// Whether the downloaded file is the song, once the engine has stopped. A piece counts as there once its hash
    /// has passed, which can be before the disk thread has written its blocks to the file; stopping waits for them.
    bool StoppedWithTheSong(const MY_MUSIC_ITEM& song)
    {
        BtEngineStop();
        return SameFiles(Song(), DownloadedFile(song));
    }

    /// aria2 seeding the song from `folder` at `rate`, as the one peer that the tracker names.
    void StartSeeder(const QString& folder, int rate)
    {
        const int port = FreeLocalPort();
        peerPort = port;
        seeder.emplace(OutsideSeederCommand(torrentPath, folder, port, rate));
        // The engine hears of it at its first announce: it must be there by then.
        EXPECT_TRUE(WaitUntil([port] { return Accepts(port); }, 10s)) << "aria2 does not listen";
    }

    ComPtr<CBTAsyncFilter> Reader(const SongRecord& song)
    {
        auto reader = MakeCom<CBTAsyncFilter>();
        reader->SetTorrentSource(song, contents.size(), 0);
        EXPECT_EQ(reader->Load("song.mp3", nullptr), S_OK);
        return reader;
    }

    static ComPtr<IAsyncReader> PinOf(const ComPtr<CBTAsyncFilter>& reader)
    {
        return ComQuery<IAsyncReader>(PinsOf(*reader, PinDirection::Output)[0]);
    }

    /// Plays the song through the splitter and the decoder; gives the download's percentage when sound came.
    int PlayUntilSound(const SongRecord& song)
    {
        graph = MakeCom<CFilterGraph>();
        source = Reader(song);
        auto splitter = MakeCom<CMpaSplitterFilter>();
        auto decoder = MakeCom<CMpaDecFilter>();
        sink = MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Audio});
        graph->AddFilter(*source, "BTAsyncFilter");
        graph->AddFilter(*splitter, "Splitter");
        graph->AddFilter(*decoder, "Decoder");
        graph->AddFilter(*sink, "Sink");
        EXPECT_EQ(graph->ConnectDirect(*PinsOf(*source, PinDirection::Output)[0],
                                       *PinsOf(*splitter, PinDirection::Input)[0], nullptr),
                  S_OK);
        EXPECT_EQ(graph->ConnectDirect(*PinsOf(*splitter, PinDirection::Output)[0],
                                       *PinsOf(*decoder, PinDirection::Input)[0], nullptr),
                  S_OK);
        EXPECT_EQ(graph->ConnectDirect(*PinsOf(*decoder, PinDirection::Output)[0], sink->Input(), nullptr), S_OK);
        ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
        EXPECT_TRUE(Succeeded(ComQuery<IMediaControl>(graph)->Run()));
        played = std::async(std::launch::async, [this] {
            HRESULT result = VFW_E_TIMEOUT;
            while (result == VFW_E_TIMEOUT && !stopped)
                result = ComQuery<IMediaEventEx>(graph)->WaitForCompletion(200ms);
            return result;
        });
        EXPECT_TRUE(WaitUntil([&] { return sink->Count() > 0; }, 60s));
        return Percent(*song);
    }

    void StopPlaying()
    {
        source->CancelReads();
        stopped = true;
        played.wait();
        ComQuery<IMediaControl>(graph)->Stop();
    }

    QByteArray contents = ToByteArray(FileContents(Song()));
    /// What the web seed sends until it has sent the damaged byte once; empty for the song itself.
    QByteArray damagedWebSeed;
    std::atomic<bool> corruptServed = false;
    /// The web seed sends the damaged copy every time.
    std::atomic<bool> alwaysDamaged = false;
    std::atomic<int> announces = 0;
    /// The web seed keeps its requests waiting: a source that has gone quiet, and not away.
    std::atomic<bool> seedQuiet = false;
    /// The web seed keeps waiting the requests for any piece but the first and the last.
    std::atomic<bool> middleHeld = false;
    std::atomic<bool> closePending = false;
    std::atomic<bool> stopped = false;
    std::atomic<int> peerPort = 0;
    std::atomic<bool> serveSeed = false;
    std::atomic<int> seedRate = 0;
    std::atomic<int> seedRequests = 0;
    std::atomic<int64_t> servedBytes = 0;
    QString torrentPath;
    const CProductContext context;
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
    std::optional<ChildProcess> seeder;
    ComPtr<CFilterGraph> graph;
    ComPtr<CBTAsyncFilter> source;
    ComPtr<CCaptureSink> sink;
    std::future<HRESULT> played;

    friend double StartDelay(Streaming& test, double times);
};

/// Seconds from the start of the stream to its first sound, when the source sends `times` the song's bit rate: the
/// mini player's way, which opens the song once both its ends are there.
double StartDelay(Streaming& test, double times)
{
    const SongRecord song = test.MakeSong();
    test.StartSource(int(kSongRate * times));
    const auto start = std::chrono::steady_clock::now();
    test.StartEngine(song);
    EXPECT_TRUE(WaitUntil([&] { return BtEngineGetRangePercent(*song, 0, test.contents.size()) == 100; }, 60s));
    test.PlayUntilSound(song);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    test.StopPlaying();
    return seconds;
}

} // namespace

TEST_P(Streaming, SoundStartsBeforeHalfHasArrivedAndTheFinishedFileIsTheSong)
{
    const SongRecord song = MakeSong();
    StartSource(kThrottledRate);
    StartEngine(song);
    EXPECT_LT(PlayUntilSound(song), 50);
    ASSERT_EQ(played.get(), S_OK);
    const Bytes sound = sink->Payload();
    ASSERT_GT(sound.size(), size_t(175 * 44100 * 4));
    // ffmpeg's sine has an amplitude of 1/8.
    const ByteSpan second = ByteSpan(sound).subspan(44100 * 4, 44100 * 4);
    EXPECT_GT(LeftAmplitudeAt(440, second, 44100), 0.06);
    EXPECT_LT(LeftAmplitudeAt(1000, second, 44100), 0.01);
    ASSERT_TRUE(WaitUntil([&] { return Percent(*song) == 100; }, 60s));
    EXPECT_TRUE(StoppedWithTheSong(*song));
}

/// The start of a song that its web seed sends at a few times its bit rate. An outside seeder is left out here: aria2
/// lets a new peer wait for its next round of unchoking, several seconds, before it sends a byte.
class StreamStart : public Streaming {};

TEST_P(StreamStart, SoundStartsSoonAtTwiceTheSongsBitRate)
{
    // Before the pieces came in their order, the first sound came after more than 15 s; the 5 s aimed for is the
    // benchmarks' to judge, on a machine that is not busy.
    const double seconds = StartDelay(*this, 2);
    RecordProperty("StartSecondsAt2x", std::to_string(seconds));
    EXPECT_LT(seconds, 12);
}

TEST_P(StreamStart, SoundStartsSoonAtATenthMoreThanTheSongsBitRate)
{
    // Before, more than 23 s.
    const double seconds = StartDelay(*this, 1.1);
    RecordProperty("StartSecondsAt1.1x", std::to_string(seconds));
    EXPECT_LT(seconds, 16);
}

TEST_P(StreamStart, TheEngineListensOnlyWhileASongDownloads)
{
    const auto engineListens = [&] {
        std::set<int> ports = ListeningPorts();
        ports.erase(server.Port());
        return !ports.empty();
    };
    CreateDataSubfolder("Cache");
    BtEngineStart(server.Url().toStdString(), &closePending);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(engineListens()) << "listening without a song";
    const SongRecord song = MakeSong();
    StartSource(kCrawlingRate);
    StartEngine(song);
    EXPECT_TRUE(WaitUntil(engineListens, 3s)) << "not listening while a song downloads";
    EXPECT_TRUE(BtEngineTogglePause());
    EXPECT_TRUE(WaitUntil([&] { return !engineListens(); }, 3s)) << "listening while paused";
}

TEST_P(StreamStart, ATorrentWhosePieceNeverMatchesItsHashIsGivenUp)
{
    const SongRecord song = MakeSong();
    damagedWebSeed = Damaged(contents);
    alwaysDamaged = true;
    StartSource(0);
    StartEngine(song);
    const ComPtr<CBTAsyncFilter> reader = Reader(song);
    const ComPtr<IAsyncReader> pin = PinOf(reader);
    Bytes read(kPieceBytes);
    auto blocked = std::async(std::launch::async, [&] { return pin->SyncRead(kDamagedByte, read); });
    const bool givenUp = WaitUntil([&] { return BtEngineTorrentFailed(song->infoHash); }, 30s);
    const bool readEnded = blocked.wait_for(2s) == std::future_status::ready;
    reader->CancelReads();
    ASSERT_TRUE(givenUp) << seedRequests << " requests to the web seed";
    EXPECT_TRUE(readEnded) << "a read still waits for the given-up piece";
    EXPECT_EQ(blocked.get(), S_FALSE);
    const int requests = seedRequests;
    std::this_thread::sleep_for(5s);
    EXPECT_LE(seedRequests - requests, 1) << "the web seed is still asked";
    RecordProperty("WebSeedRequestsUntilGivenUp", requests);
}

/// An outside seeder that goes away and comes back, on another port that the tracker names.
class SeederComesBack : public Streaming {};

TEST_P(SeederComesBack, AndTheSongGoesOnAtTheTrackersNextInterval)
{
    const SongRecord song = MakeSong();
    StartSource(kThrottledRate / 4);
    StartEngine(song);
    ASSERT_TRUE(WaitUntil([&] { return Percent(*song) >= 5; }, 60s));
    StopSource();
    peerPort = 0;
    std::this_thread::sleep_for(2s);
    const int before = Percent(*song);
    StartSource(kThrottledRate / 4);
    const auto back = std::chrono::steady_clock::now();
    // The tracker asks for an announce every 5 seconds.
    EXPECT_TRUE(WaitUntil([&] { return Percent(*song) > before + 1; }, 45s))
        << announces << " announces; the download stayed at " << before << "%";
    RecordProperty("SecondsUntilFoundAgain",
                   std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count()));
}

TEST_P(Streaming, ARestartResumesTheDownload)
{
    const SongRecord song = MakeSong();
    StartSource(kThrottledRate);
    StartEngine(song);
    PlayUntilSound(song);
    StopPlaying();
    HoldSource(true);
    const int percentBeforeStop = Percent(*song);
    BtEngineStop();
    EXPECT_TRUE(QFile::exists(ResumeFile(*song)));
    const int64_t servedBeforeRestart = servedBytes;

    // While the source sends nothing, what is there after the restart is what was kept.
    StartEngine(song);
    EXPECT_TRUE(WaitUntil([&] { return Percent(*song) >= std::max(percentBeforeStop, 1); }, 10s))
        << Percent(*song) << "% after the restart, " << percentBeforeStop << "% before";
    HoldSource(false);
    ASSERT_TRUE(WaitUntil([&] { return Percent(*song) == 100; }, 60s));
    EXPECT_EQ(BtEngineGetRangePercent(*song, 0, contents.size()), 100);
    EXPECT_TRUE(StoppedWithTheSong(*song));
    if (GetParam() == Source::WebSeedAlone) {
        // What came before the restart was not fetched again.
        EXPECT_LT(servedBytes - servedBeforeRestart, contents.size() - servedBeforeRestart / 2);
    }
}

TEST_P(Streaming, ACorruptPieceNeverReachesTheReader)
{
    const SongRecord song = MakeSong();
    if (GetParam() == Source::WebSeedAlone) {
        damagedWebSeed = Damaged(contents);
        StartSource(kThrottledRate);
    } else {
        // The outside seeder's copy is damaged; the web seed has the song.
        const QString folder = ScratchPath("damaged");
        QDir().mkpath(folder);
        ScratchFile("damaged/song.mp3", AsBytes(Damaged(contents)));
        StartSource(0, folder);
        seedRate = 200000;
        serveSeed = true;
    }
    StartEngine(song);

    Bytes read(size_t(contents.size()));
    const ComPtr<CBTAsyncFilter> reader = Reader(song);
    auto done = std::async(std::launch::async, [&] { return PinOf(reader)->SyncRead(0, read); });
    if (done.wait_for(90s) == std::future_status::timeout)
        reader->CancelReads();
    EXPECT_EQ(done.get(), S_OK) << "the download stopped at " << Percent(*song) << "%";
    EXPECT_TRUE(ToByteArray(read) == contents);
    if (GetParam() == Source::WebSeedAlone)
        EXPECT_TRUE(corruptServed);
    else
        EXPECT_GT(seedRequests, 0);
}

/// An outside seeder that lies and then falls silent, beside the web seed.
class LyingSeeder : public Streaming {};

TEST_P(LyingSeeder, ThatFallsSilentLeavesTheSongToTheWebSeed)
{
    // A few pieces, so that the piece with the lie in it is among the last.
    constexpr int kPieces = 2;
    contents = QByteArray(kPieces * kPieceBytes - 1000, '\0');
    for (qsizetype i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 7 + i / 251);
    const SongRecord song = MakeSong(ScratchFile("few pieces/song.mp3", AsBytes(contents)));
    LyingPeer liar(song->infoHash, kPieces, 1);
    peerPort = liar.Port();
    // The web seed waits until the liar has been asked, and then sends faster than the liar is found to be slow: the
    // piece fails while a request in it is still with the liar.
    seedRate = 100000;
    serveSeed = true;
    seedQuiet = true;
    StartEngine(song);
    EXPECT_TRUE(WaitUntil([&] { return liar.Requests() >= 2; }, 20s));
    seedQuiet = false;

    Bytes read(size_t(contents.size()));
    const ComPtr<CBTAsyncFilter> reader = Reader(song);
    auto done = std::async(std::launch::async, [&] { return PinOf(reader)->SyncRead(0, read); });
    if (done.wait_for(30s) == std::future_status::timeout)
        reader->CancelReads();
    EXPECT_EQ(done.get(), S_OK) << "the download stopped at " << Percent(*song) << "% after " << liar.Lies()
                                << " lies and " << liar.Unanswered() << " requests left unanswered";
    EXPECT_TRUE(ToByteArray(read) == contents);
    EXPECT_EQ(liar.Lies(), 1);
}

TEST_P(Streaming, ASeekIntoMissingDataWaitsAndGoesOn)
{
    const SongRecord song = MakeSong();
    StartSource(kThrottledRate);
    StartEngine(song);
    const ComPtr<IAsyncReader> pin = PinOf(Reader(song));
    const int64_t position = contents.size() * 3 / 5;
    constexpr int64_t kReadBytes = 20000;
    ASSERT_EQ(BtEngineGetRangePercent(*song, position, kReadBytes), 0);
    // The read at the seek waits for its pieces; the reads after it go on from there.
    for (int64_t at = position; at < position + 3 * kPieceBytes; at += kReadBytes) {
        Bytes read(kReadBytes);
        ASSERT_EQ(pin->SyncRead(at, read), S_OK);
        ASSERT_EQ(ToByteArray(read), contents.mid(at, kReadBytes)) << "at " << at;
    }
}

TEST_P(Streaming, ABlockedReadEndsAtOnceWhenClosed)
{
    const SongRecord song = MakeSong();
    StartSource(kCrawlingRate);
    StartEngine(song);
    // Neither end of the song is there.
    EXPECT_EQ(BtEngineGetRangePercent(*song, 0, contents.size()), 0);
    for (const bool byClosing : {false, true}) {
        const ComPtr<CBTAsyncFilter> reader = Reader(song);
        const ComPtr<IAsyncReader> pin = PinOf(reader);
        Bytes read(1000);
        auto blocked = std::async(std::launch::async, [&] { return pin->SyncRead(contents.size() / 2, read); });
        EXPECT_EQ(blocked.wait_for(300ms), std::future_status::timeout);
        const auto start = std::chrono::steady_clock::now();
        if (byClosing)
            closePending = true;
        else
            reader->CancelReads();
        EXPECT_EQ(blocked.wait_for(5s), std::future_status::ready);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_EQ(blocked.get(), S_FALSE);
    }
}

TEST_P(StreamStart, APlayerWhoseSoundCatchesUpWithTheDownloadHoldsItsClockThere)
{
    CurrentSettings() = {};
    CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
    RegisterStockFilters();
    const SongRecord song = MakeSong();
    StartSource(kSongRate * 3 / 2);
    StartEngine(song);
    ASSERT_TRUE(WaitUntil([&] { return BtEngineGetRangePercent(*song, 0, contents.size()) == 100; }, 30s));
    auto player = std::make_unique<CMusicPlayerEngine>("song.mp3", MusicPlayerWindow{}, false,
                                                       TorrentSong{song, contents.size(), 0});
    ASSERT_TRUE(player->Built());
    player->Start();
    MusicPlayerPlay(player.get());
    ASSERT_TRUE(WaitUntil([&] { return player->GetPosition() > 2 * kUnitsPerSecond; }, 30s));
    seedQuiet = true;
    // The seconds of the song that lie on disk without a gap from its start.
    const auto secondsThere = [&] {
        int64_t bytes = 0;
        while (bytes < contents.size() && BtEngineHasRange(*song, bytes, kPieceBytes))
            bytes += kPieceBytes;
        return double(bytes) / kSongRate;
    };
    std::this_thread::sleep_for(20s);
    const double position = double(player->GetLivePosition(SteadyTime())) / kUnitsPerSecond;
    EXPECT_LT(position, secondsThere() + 0.5) << "the clock ran on past the sound";
    EXPECT_TRUE(player->IsStalled());
    seedQuiet = false;
    EXPECT_TRUE(WaitUntil([&] { return !player->IsStalled(); }, 30s));
    EXPECT_TRUE(
        WaitUntil([&] { return player->GetPosition() > REFERENCE_TIME((position + 1) * kUnitsPerSecond); }, 20s))
        << "the song did not go on";
    player.reset();
    WaitForMusicPlayerDeletions();
}

TEST_P(StreamStart, ThePlayerOfAnMp3IsBuiltFromItsFirstAndLastPiecesAlone)
{
    // The song is told apart from the kinds that other splitters look for far into a file: with only its ends there,
    // its player must not wait for the pieces between them.
    CurrentSettings() = {};
    CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
    RegisterStockFilters();
    const SongRecord song = MakeSong();
    middleHeld = true;
    StartSource(0);
    StartEngine(song);
    ASSERT_TRUE(WaitUntil([&] { return BtEngineGetRangePercent(*song, 0, contents.size()) == 100; }, 30s));
    auto built = std::async(std::launch::async, [&] {
        return std::make_unique<CMusicPlayerEngine>("song.mp3", MusicPlayerWindow{}, false,
                                                    TorrentSong{song, contents.size(), 0});
    });
    const bool inTime = built.wait_for(10s) == std::future_status::ready;
    middleHeld = false;
    std::unique_ptr<CMusicPlayerEngine> player = built.get();
    EXPECT_TRUE(inTime) << "the player waited for pieces between the song's ends";
    EXPECT_TRUE(player->Built());
    EXPECT_TRUE(player->Graph()->FindFilterByName("Mpa Splitter"));
    player.reset();
    WaitForMusicPlayerDeletions();
}

TEST_P(Streaming, TheMusicPlayerPlaysATorrentsSongAndClosesWhileItWaits)
{
    CurrentSettings() = {};
    CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
    RegisterStockFilters();
    const SongRecord song = MakeSong();
    StartSource(kThrottledRate);
    StartEngine(song);
    auto player = std::make_unique<CMusicPlayerEngine>("song.mp3", MusicPlayerWindow{}, false,
                                                       TorrentSong{song, contents.size(), 0});
    ASSERT_TRUE(player->Built());
    EXPECT_TRUE(player->Graph()->FindFilterByName("BTAsyncFilter"));
    player->Start();
    MusicPlayerPlay(player.get());
    EXPECT_TRUE(WaitUntil([&] { return player->GetPosition() > kUnitsPerSecond; }, 30s));

    StopSource();
    player->QueueSeek(170 * kUnitsPerSecond, SeekReason::ThumbReleased);
    std::this_thread::sleep_for(500ms);
    const auto start = std::chrono::steady_clock::now();
    player.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    WaitForMusicPlayerDeletions();
}

INSTANTIATE_TEST_SUITE_P(, StreamStart, testing::Values(Source::WebSeedAlone),
                         [](const auto&) { return "WebSeedAlone"; });
INSTANTIATE_TEST_SUITE_P(, SeederComesBack, testing::Values(Source::OutsideSeeder),
                         [](const auto&) { return "OutsideSeeder"; });
INSTANTIATE_TEST_SUITE_P(, LyingSeeder, testing::Values(Source::OutsideSeeder),
                         [](const auto&) { return "OutsideSeeder"; });
INSTANTIATE_TEST_SUITE_P(, Streaming, testing::Values(Source::WebSeedAlone, Source::OutsideSeeder),
                         [](const auto& source) {
                             return source.param == Source::WebSeedAlone ? "WebSeedAlone" : "OutsideSeeder";
                         });
