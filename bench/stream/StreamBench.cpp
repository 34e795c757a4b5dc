// How soon a song that plays while it downloads is heard, when its web seed sends a little more than its bit rate and
// twice it: from the start of the stream to its first decoded sound, against the time that the music box aims for.

#include "LoopbackServer.h"
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/splitters/mpa/MpaSplitterFilter.h"
#include "musicbox/BTAsyncFilter.h"
#include "musicbox/BtEngine.h"
#include "musicbox/TorrentMaker.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/Topology.h"
#include "settings/Settings.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <numeric>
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
    SongRecord song = MY_MUSIC_ITEM::Make("Song", "Singer", "song.mp3");
    song->infoHash = made->infoHash;
    std::iota(song->fileHash.begin(), song->fileHash.end(), 0xa0);
    song->sizeAndState = uint32_t(contents.size());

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

void Report(benchmark::State& state, double times, double targetSeconds)
{
    double seconds = 0;
    for (auto _ : state)
        seconds = StartSeconds(times);
    state.counters["start_ms"] = seconds * 1000;
    state.counters["target_ms"] = targetSeconds * 1000;
}

void StreamedSongStartAt1_1x(benchmark::State& state)
{
    Report(state, 1.1, 15);
}

void StreamedSongStartAt2x(benchmark::State& state)
{
    Report(state, 2, 5);
}

} // namespace

BENCHMARK(StreamedSongStartAt1_1x)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamedSongStartAt2x)->Iterations(1)->Unit(benchmark::kMillisecond);
