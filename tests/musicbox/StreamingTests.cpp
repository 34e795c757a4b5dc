#include "LoopbackServer.h"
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
#include "support/Process.h"
#include "support/Sound.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include <future>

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

/// The song, served as a web seed at `rate` and announced with one peer; and the engine on loopback.
class Streaming : public testing::Test {
protected:
    Streaming()
    {
        Product().Settings.WriteString(kMusicBoxSection, "ListenAddress", "127.0.0.1");
        QDir(GetModuleFolderPath("Cache")).removeRecursively();
    }

    ~Streaming() override
    {
        closePending = true;
        BtEngineStop();
    }

    HttpResponse Serve(const HttpRequest& request)
    {
        if (request.path.startsWith("/announce"))
            return {200, TrackerReply(peerPort)};
        if (!request.path.startsWith("/qdepot/audio/file/") || !serveSeed)
            return {404};
        ++seedRequests;
        const HttpResponse response = ServeBytes(request, contents, seedRate);
        servedBytes += response.body.size();
        return response;
    }

    /// A torrent of the song that names the loopback tracker, and a record of it whose web seed is the server's.
    SongRecord MakeSong(const QString& tracker)
    {
        const QString torrent = ScratchPath("song.torrent");
        const std::optional<MadeTorrent> made = MakeTorrentFile(kPieceBytes, Song(), torrent, tracker.toStdString());
        EXPECT_TRUE(made);
        torrentPath = torrent;
        SongRecord song = MY_MUSIC_ITEM::Make("Song", "Singer", "song.mp3");
        song->infoHash = made->infoHash;
        std::iota(song->fileHash.begin(), song->fileHash.end(), 0xa0);
        song->sizeAndState = uint32_t(contents.size());
        return song;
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

    /// Whether the downloaded file is the song, once the engine has stopped. A piece counts as there once its hash
    /// has passed, which can be before the disk thread has written its blocks to the file; stopping waits for them.
    bool StoppedWithTheSong(const MY_MUSIC_ITEM& song)
    {
        BtEngineStop();
        return SameFiles(Song(), DownloadedFile(song));
    }

    /// aria2 seeding the song from `folder`, which the tracker names as the one peer.
    ChildProcess Seeder(const QString& folder, const QString& limit)
    {
        const int port = FreePort();
        peerPort = port;
        return ChildProcess({"aria2c", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
                             "--enable-peer-exchange=false", "--disable-ipv6", "--listen-port=" + QString::number(port),
                             "--seed-ratio=0.0", "--bt-seed-unverified=true", "--check-integrity=false", limit,
                             "--summary-interval=0", "--console-log-level=warn", "--dir=" + folder, torrentPath});
    }

    ComPtr<CBTAsyncFilter> Source(const SongRecord& song)
    {
        auto source = MakeCom<CBTAsyncFilter>();
        source->SetTorrentSource(song, contents.size(), 0);
        EXPECT_EQ(source->Load("song.mp3", nullptr), S_OK);
        return source;
    }

    /// Plays the song through the splitter and the decoder; gives the download's percentage when sound came.
    int PlayUntilSound(const SongRecord& song)
    {
        graph = MakeCom<CFilterGraph>();
        source = Source(song);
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

    const QByteArray contents = ToByteArray(FileContents(Song()));
    std::atomic<bool> closePending = false;
    std::atomic<bool> stopped = false;
    std::atomic<int> peerPort = 0;
    std::atomic<bool> serveSeed = true;
    std::atomic<int> seedRate = 400000;
    std::atomic<int> seedRequests = 0;
    std::atomic<int64_t> servedBytes = 0;
    QString torrentPath;
    const CProductContext context;
    LoopbackServer server{[this](const HttpRequest& request) { return Serve(request); }};
    ComPtr<CFilterGraph> graph;
    ComPtr<CBTAsyncFilter> source;
    ComPtr<CCaptureSink> sink;
    std::future<HRESULT> played;
};

} // namespace

TEST_F(Streaming, PlaysFromAWebSeedAloneAndResumesAfterARestart)
{
    const SongRecord song = MakeSong({});
    StartEngine(song);
    EXPECT_LT(PlayUntilSound(song), 50);
    StopPlaying();
    BtEngineStop();
    const std::string hex = HexText(song->infoHash);
    const QString resume = GetModuleFolderPath(
        QString("Cache/$Resume$/%1/%2/%3.resume").arg(hex[0]).arg(hex[1]).arg(QString::fromStdString(hex)));
    EXPECT_TRUE(QFile::exists(resume));
    const int64_t servedBeforeRestart = servedBytes;

    serveSeed = false;
    StartEngine(song);
    EXPECT_TRUE(WaitUntil([&] { return Percent(*song) > 0; }, 10s));
    seedRate = 0;
    serveSeed = true;
    ASSERT_TRUE(WaitUntil([&] { return Percent(*song) == 100; }, 60s));
    EXPECT_EQ(BtEngineGetRangePercent(*song, 0, contents.size()), 100);
    EXPECT_TRUE(StoppedWithTheSong(*song));
    // What came before the restart was not fetched again.
    EXPECT_LT(servedBytes - servedBeforeRestart, contents.size() - servedBeforeRestart / 2);
}

TEST_F(Streaming, PlaysFromAThrottledOutsideSeeder)
{
    const SongRecord song = MakeSong(server.Url() + "/announce");
    serveSeed = false;
    const ChildProcess seeder = Seeder(QFileInfo(Song()).absolutePath(), "--max-overall-upload-limit=300K");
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

TEST_F(Streaming, ACorruptPieceFromAPeerNeverReachesTheReader)
{
    const SongRecord song = MakeSong(server.Url() + "/announce");
    QByteArray damaged = contents;
    damaged[3 * kPieceBytes + 100] = char(~damaged[3 * kPieceBytes + 100]);
    const QString folder = ScratchPath("damaged");
    QDir().mkpath(folder);
    ScratchFile("damaged/song.mp3", AsBytes(damaged));
    const ChildProcess seeder = Seeder(folder, "--max-overall-upload-limit=0");
    seedRate = 200000;
    StartEngine(song);

    const ComPtr<CBTAsyncFilter> reader = Source(song);
    const ComPtr<IAsyncReader> pin = ComQuery<IAsyncReader>(PinsOf(*reader, PinDirection::Output)[0]);
    Bytes read(size_t(contents.size()));
    EXPECT_EQ(pin->SyncRead(0, read), S_OK);
    EXPECT_TRUE(ToByteArray(read) == contents);
    EXPECT_GT(seedRequests, 0);
}

TEST_F(Streaming, ASeekIntoMissingDataWaitsAndGoesOn)
{
    const SongRecord song = MakeSong({});
    StartEngine(song);
    const ComPtr<CBTAsyncFilter> reader = Source(song);
    const ComPtr<IAsyncReader> pin = ComQuery<IAsyncReader>(PinsOf(*reader, PinDirection::Output)[0]);
    const int64_t position = contents.size() * 3 / 5;
    Bytes read(20000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pin->SyncRead(position, read), S_OK);
    EXPECT_GT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(ToByteArray(read), contents.mid(position, qsizetype(read.size())));
}

TEST_F(Streaming, ABlockedReadEndsAtOnceWhenClosed)
{
    const SongRecord song = MakeSong({});
    serveSeed = false;
    StartEngine(song);
    // Neither end of the song is there.
    EXPECT_EQ(BtEngineGetRangePercent(*song, 0, contents.size()), 0);
    for (const bool byClosing : {false, true}) {
        const ComPtr<CBTAsyncFilter> reader = Source(song);
        const ComPtr<IAsyncReader> pin = ComQuery<IAsyncReader>(PinsOf(*reader, PinDirection::Output)[0]);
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

TEST_F(Streaming, TheMusicPlayerPlaysATorrentsSongAndClosesWhileItWaits)
{
    CurrentSettings() = {};
    CurrentSettings().AudioRendererType = kNullUncompressedAudioRendererName.toString();
    RegisterStockFilters();
    const SongRecord song = MakeSong({});
    StartEngine(song);
    auto player = std::make_unique<CMusicPlayerEngine>("song.mp3", MusicPlayerWindow{}, false,
                                                       TorrentSong{song, contents.size(), 0});
    ASSERT_TRUE(player->Built());
    EXPECT_TRUE(player->Graph()->FindFilterByName("BTAsyncFilter"));
    player->Start();
    MusicPlayerPlay(player.get());
    EXPECT_TRUE(WaitUntil([&] { return player->GetPosition() > kUnitsPerSecond; }, 30s));

    serveSeed = false;
    player->QueueSeek(170 * kUnitsPerSecond, SeekReason::ThumbReleased);
    std::this_thread::sleep_for(500ms);
    const auto start = std::chrono::steady_clock::now();
    player.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    WaitForMusicPlayerDeletions();
}
