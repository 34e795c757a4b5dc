// How soon a song that plays while it downloads is heard, when its web seed sends a little more than its bit rate and
// twice it, against the time that the music box aims for: from the start of the stream to its first decoded sound, and
// in the real program from the double-click on the catalogue song to its first sound at the null sink's monitor.

#include "CatalogueFixtures.h"
#include "LoopbackServer.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "e2e/Player.h"
#include "e2e/WindowPlaces.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "musicbox/BTAsyncFilter.h"
#include "musicbox/BtEngine.h"
#include "musicbox/TorrentMaker.h"
#include "platform/base/Profile.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/Topology.h"
#include "settings/Settings.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <thread>

namespace {

using namespace std::chrono_literals;

/// 192 kb/s.
constexpr int kSongBytesPerSecond = 24000;

QString Song()
{
    return FfmpegFixture("bench stream.mp3", "-f lavfi -i sine=frequency=440:duration=120 -ac 2 -b:a 192k");
}

/// Seconds from the stream's start to its first sound, with the web seed at `times` the song's bit rate.
double StartSeconds(double times)
{
    const CProductContext context;
    Product().Settings.WriteString(kMusicBoxSection, MusicBoxService::kListenAddress, "127.0.0.1");
    QDir(GetModuleFolderPath("Cache")).removeRecursively();
    QFile file(Song());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no song");
    const QByteArray contents = file.readAll();
    LoopbackServer server([&](const HttpRequest& request) {
        if (!request.path.startsWith("/qdepot/audio/file/"))
            return HttpResponse{404};
        return ServeBytes(request, contents, int(kSongBytesPerSecond * times));
    });
    const QString torrent = ScratchPath("bench stream.torrent");
    const std::optional<MadeTorrent> made = MakeTorrentFile(65536, Song(), torrent, {});
    const SongRecord song = TorrentSongRecord("Song", "Singer", made->infoHash, uint32_t(contents.size()));

    std::atomic<bool> closing = false;
    CreateDataSubfolder("Cache");
    const auto start = std::chrono::steady_clock::now();
    BtEngineStart(server.Url().toStdString(), &closing);
    BtEngineAddTorrent(torrent);
    BtEngineSetStreamRange(*song, 0, contents.size());
    while (BtEngineGetRangePercent(*song, 0, contents.size()) < 100)
        std::this_thread::sleep_for(100ms);

    auto graph = MakeCom<CFilterGraph>();
    auto source = MakeCom<CBTAsyncFilter>();
    source->SetTorrentSource(song, contents.size(), 0);
    source->Load("song.mp3", nullptr);
    auto splitter = MakeCom<CMpaSplitterFilter>();
    auto decoder = MakeCom<CMpaDecFilter>();
    auto sink = MakeCom<CCaptureSink>(MediaTypePair{MEDIATYPE_Audio});
    graph->AddFilter(*source, "BTAsyncFilter");
    graph->AddFilter(*splitter, "Splitter");
    graph->AddFilter(*decoder, "Decoder");
    graph->AddFilter(*sink, "Sink");
    graph->ConnectDirect(*PinsOf(*source, PinDirection::Output)[0], *PinsOf(*splitter, PinDirection::Input)[0],
                         nullptr);
    graph->ConnectDirect(*PinsOf(*splitter, PinDirection::Output)[0], *PinsOf(*decoder, PinDirection::Input)[0],
                         nullptr);
    graph->ConnectDirect(*PinsOf(*decoder, PinDirection::Output)[0], sink->Input(), nullptr);
    ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr);
    ComQuery<IMediaControl>(graph)->Run();
    while (sink->Count() == 0 && std::chrono::steady_clock::now() - start < 120s)
        std::this_thread::sleep_for(10ms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    source->CancelReads();
    ComQuery<IMediaControl>(graph)->Stop();
    closing = true;
    BtEngineStop();
    return seconds;
}

/// Seconds from a double-click on the one song of a catalogue until the program is heard playing it, with the content
/// service, the tracker and the song's web seed (at `times` its bit rate) on loopback.
double ClickToSoundSeconds(double times)
{
    static int runs = 0;
    const QString home = ScratchPath(QString("bench streamed home %1").arg(++runs));
    const QByteArray sharedHome = qgetenv("MELODRA_HOME");
    QDir(home).removeRecursively();
    qputenv("MELODRA_HOME", home.toUtf8());
    QFile file(Song());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no song");
    const QByteArray contents = file.readAll();
    QByteArray torrentBytes;
    LoopbackServer server([&](const HttpRequest& request) {
        if (request.path.startsWith("/announce"))
            return HttpResponse{200, TrackerReply(0)};
        if (request.path.startsWith("/qdepot/ReqID.ASP"))
            return HttpResponse{200, ServiceReply(Packed(torrentBytes))};
        if (!request.path.startsWith("/qdepot/audio/file/"))
            return HttpResponse{404};
        return ServeBytes(request, contents, int(kSongBytesPerSecond * times));
    });
    const QString torrent = ScratchPath("bench streamed song.torrent");
    const std::optional<MadeTorrent> made =
        MakeTorrentFile(65536, Song(), torrent, (server.Url() + "/announce").toStdString());
    QFile madeFile(torrent);
    if (!made || !madeFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no torrent");
    torrentBytes = madeFile.readAll();
    WriteCatalogue(home,
                   {StoredRecord(*TorrentSongRecord("Song", "Singer", made->infoHash, uint32_t(contents.size())))});
    Profile settings = Profile::InIniFile(home + "/Melodra.ini");
    settings.WriteString("MusicBox", "ServiceUrl", server.Url());
    settings.WriteString("MusicBox", "ListenAddress", "127.0.0.1");

    double seconds = 120;
    {
        PlayerProcess player;
        player.WaitForWindow();
        player.Click(kMusicBoxTab);
        std::this_thread::sleep_for(1500ms);
        // The catalogue's one category in the tree; its list examines its songs once a second.
        player.Click({753, 245});
        std::this_thread::sleep_for(2500ms);
        const QPoint at = player.WindowRect().topLeft() + kFirstRow;
        ClickOnScreen(at, 2);
        const auto start = std::chrono::steady_clock::now();
        if (WaitUntil([&] { return player.LoudnessOfLast(100) > 1000; }, 60s))
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    qputenv("MELODRA_HOME", sharedHome);
    return seconds;
}

void Report(benchmark::State& state, double (*measure)(double), double times, double targetSeconds)
{
    double seconds = 0;
    for (auto _ : state)
        seconds = measure(times);
    state.counters["start_ms"] = seconds * 1000;
    state.counters["target_ms"] = targetSeconds * 1000;
}

void StreamedSongStartAt1_1x(benchmark::State& state)
{
    Report(state, StartSeconds, 1.1, 15);
}

void StreamedSongStartAt2x(benchmark::State& state)
{
    Report(state, StartSeconds, 2, 5);
}

void StreamedSongClickToSoundAt1_1x(benchmark::State& state)
{
    Report(state, ClickToSoundSeconds, 1.1, 15);
}

void StreamedSongClickToSoundAt2x(benchmark::State& state)
{
    Report(state, ClickToSoundSeconds, 2, 5);
}

} // namespace

BENCHMARK(StreamedSongStartAt1_1x)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedSongStartAt2x)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedSongClickToSoundAt1_1x)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedSongClickToSoundAt2x)->Iterations(1)->Unit(benchmark::kMillisecond);
