/*
 * Builds a DirectShow filter graph for one song, from a file or from a torrent that is still
 * downloading, and controls its playback. Run, pause, stop and seek calls become requests in a
 * queue, and one command thread takes them out and applies them to the graph. For a torrent song a
 * second thread compares the sound's position with the byte that a read waits for, and queues a
 * hold or a release. Position, running flag and stall flag are shared between these threads and
 * the callers. The free functions wrap the engine for the window and keep the shared karaoke song
 * state in step. That state must be unlinked from an engine before the engine is deleted, as
 * ReplaceMusicPlayer does.
 */
#include "musicbox/MusicPlayerEngine.h"

#include "content/MediaTags.h"
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "engine/RenderMedia.h"
#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "filters/product/wmf/WmfDemuxFilter.h"
#include "karaoke/SongLyrics.h"
#include "musicbox/BTAsyncFilter.h"
#include "musicbox/GraphUtilities.h"
#include "musicbox/KaraokePane.h"
#include "platform/base/Thread.h"
#include "platform/graph/Topology.h"
#include "preview/Preview.h"
#include "preview/SessionGraph.h"
#include "settings/MediaContainer.h"

#include <QFileInfo>

#include <cmath>
#include <future>

namespace {

/// Lets the session's renderer give back its last surface before the graph goes.
constexpr auto kDetachPause = std::chrono::milliseconds(50);

void SetPlayState(SongPlayState state)
{
    // The karaoke song state is shared with other threads, so it is written under its lock.
    const CAutoLock lock(Product().Karaoke.lock);
    Product().Karaoke.song->playState = state;
}

/// Whether a seek moves the song; the others only mark where the user's scrolling stands.
bool MovesTheSong(SeekReason reason)
{
    // ScrollEnded is the one reason that yields false: it passes through the queue without
    // touching the position or the pending count.
    return reason == SeekReason::ThumbReleased || reason == SeekReason::ThumbDragged;
}

/// The bytes that a streamed song's extension promises, so that their own splitter is tried first: a splitter that
/// looks for a format of its own can read far into a file whose pieces are still coming, and hold the start until they
/// have come. Others are still tried when these bytes are not what the name says.
CMediaType StreamTypeOfSong(const QString& path)
{
    static const QStringList mpegAudio{QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mpa")};
    // The comparison ignores case, so "Song.MP3" gets the MPEG audio subtype, while "song.flac"
    // gets a plain stream type without a subtype.
    if (mpegAudio.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
        return CMediaType{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio};
    return CMediaType(MEDIATYPE_Stream);
}

} // namespace

CMusicPlayerEngine::CMusicPlayerEngine(const QString& path, MusicPlayerWindow window, bool start,
                                       std::optional<TorrentSong> torrent)
    : m_path(path), m_window(std::move(window)), m_torrent(std::move(torrent))
{
    m_graph = MakeCom<CFGManagerPlayer>();
    m_control = ComQuery<IMediaControl>(m_graph);
    m_seeking = ComQuery<IMediaSeeking>(m_graph);
    m_events = ComQuery<IMediaEventEx>(m_graph);
    m_audio = ComQuery<IBasicAudio>(m_graph);
    // An empty path or a failed build leaves m_built false while the object still exists, so the
    // caller has to ask Built() before using the song.
    m_built = !path.isEmpty() && Succeeded(BuildGraph());
    // The plug-ins go into a finished graph, before Start removes the filters that stayed
    // unconnected.
    if (m_built && m_window.soundPlugins)
        InsertSoundPlugins(*m_graph);
    if (m_built && start)
        Start();
}

CMusicPlayerEngine::~CMusicPlayerEngine()
{
    // A read that waits for a piece would hold up the command thread's seek and the graph's stop.
    if (m_torrentSource)
        m_torrentSource->CancelReads();
    // The watcher goes before the command thread because it queues requests and reads the torrent
    // source and the seeking interface. It looks at the stop request once a round, so the join
    // takes little more than one 50 ms sleep.
    if (m_stallWatch.joinable()) {
        m_stallWatch.request_stop();
        m_stallWatch.join();
    }
    StopCommandThread();
    if (!m_graph)
        return;
    m_control->Stop();
    // The window's callback is taken out so that the graph does not call into a window that has
    // finished with this engine.
    if (m_events)
        m_events->SetNotifyCallback({});
    DetachGraphFromSession(m_graph.Get());
    std::this_thread::sleep_for(kDetachPause);
}

HRESULT CMusicPlayerEngine::BuildGraph()
{
    const QString extension = '.' + QFileInfo(m_path).suffix();
    // The switcher is put in before anything is rendered, so that it is already in the graph when
    // the song's streams are connected.
    RETURN_IF_FAILED(m_graph->AddFilter(*MakeCom<CAudioSwitcherFilter>(), QStringLiteral("AudioSwitcherFilter")));
    // The kind is read from the content, not from the name. An ASF file counts as sound only when
    // it is called .wma; one named .mp3 is attached to the preview like a video, and Start
    // detaches it again if no picture was connected.
    const bool windowsMedia = SniffMediaContainer(m_path) == MediaContainerKind::Asf;
    if (windowsMedia ? extension.compare(u".wma", Qt::CaseInsensitive) != 0 : !IsAudioFileExtension(extension))
        AttachToPreviewSession();
    // The session was attached first, so its renderer is in the graph by the time either way of
    // rendering looks for a place for the pictures.
    if (m_torrent)
        return RenderTorrentSource(windowsMedia);
    const auto builder = ComQuery<IGraphBuilder2>(m_graph);
    return builder ? RenderMedia(*builder, m_path) : m_graph->RenderFile(m_path);
}

HRESULT CMusicPlayerEngine::RenderTorrentSource(bool windowsMedia)
{
    m_torrentSource = MakeCom<CBTAsyncFilter>();
    m_torrentSource->SetTorrentSource(m_torrent->song, m_torrent->size, m_torrent->offset);
    // The cancel is handed out before the slow steps below, which may wait for pieces. The
    // function holds its own reference to the source, so the filter lives at least until the
    // function is replaced or used up.
    if (m_torrent->readCancel)
        m_torrent->readCancel->SetSourceCancel([source = m_torrentSource] { source->CancelReads(); });
    // The graph manager's splitters do not read Windows Media; its demultiplexer reads the stream instead.
    if (windowsMedia) {
        const auto demultiplexer =
            AddWindowsMediaSource(*m_graph, m_path, *m_torrentSource, QStringLiteral("BTAsyncFilter"));
        if (!demultiplexer)
            return demultiplexer.Code();
        const auto builder = ComQuery<IGraphBuilder2>(m_graph);
        return builder ? RenderDemultiplexerOutputs(*builder, **demultiplexer) : E_NOINTERFACE;
    }
    RETURN_IF_FAILED(m_graph->AddFilter(*m_torrentSource, QStringLiteral("BTAsyncFilter")));
    const CMediaType type = StreamTypeOfSong(m_path);
    // The type goes in with the load, before the output pin is rendered, so that the choice of
    // splitter can follow it.
    RETURN_IF_FAILED(m_torrentSource->Load(m_path, &type));
    return m_graph->Render(*PinsOf(*m_torrentSource, PinDirection::Output).front());
}

void CMusicPlayerEngine::AttachToPreviewSession()
{
    // The player's record takes the camera's size and frame rate, not those of the song.
    const VCamConfig& camera = Product().CameraConfig;
    const SourceRecord record = MakeSourceRecord(SourceKind::Player, m_path);
    record->nWidth = camera.width;
    record->nHeight = camera.height;
    record->fFrameRate = camera.frameRate;
    AttachSourceGraphToSession(*m_graph, record);
}

void CMusicPlayerEngine::Start()
{
    // The flag is set by the same step that tests it, so a second call cannot assign over a
    // running thread, which would end the program.
    if (std::exchange(m_started, true))
        return;
    if (m_graph) {
        DumpGraphFilters(m_graph.Get());
        // The session's renderer stays unconnected when the song has no pictures.
        if (const ComPtr<IBaseFilter> renderer = m_graph->FindFilterByName(CSessionGraph::RendererName(*m_graph))) {
            if (Failed(FilterHasConnectedPin(renderer.Get())))
                DetachGraphFromSession(m_graph.Get());
        }
        // This comes after the renderer was looked up by name and the session detached, since an
        // unconnected renderer would otherwise be swept out with the other idle filters.
        RemoveUnconnectedFilters(m_graph.Get());
    }
    if (m_events && m_window.graphEvents)
        m_events->SetNotifyCallback(m_window.graphEvents);
    m_commandThread = std::thread([this] { RunCommands(); });
    // Only a torrent song can run short of data, so a song from a file has no watcher and is never
    // held.
    if (m_torrentSource)
        m_stallWatch = std::jthread([this](std::stop_token stop) { WatchForStalls(stop); });
}

// Runs on its own thread until stopped and never touches the graph's state itself: it sets
// m_stalled and queues Hold or GoOn. The flag is set before the request is queued, so the command
// thread can tell whether a request still applies when its turn comes.
void CMusicPlayerEngine::WatchForStalls(std::stop_token stop)
{
    SetThreadName("song stalls");
    constexpr auto kLook = std::chrono::milliseconds(50);
    // The splitter reads ahead of the sound: a read that waits holds the song only once the sound has come this near
    // to the bytes it waits for.
    constexpr REFERENCE_TIME kSoundLeft = kUnitsPerSecond;
    // Once held, the song goes on when this much of it lies ready after the piece it waited for.
    constexpr int64_t kSecondsReadyToGoOn = 4;
    // The reference stays good for the whole loop because the destructor joins this thread before
    // the source is released.
    const CBTMemStream& stream = m_torrentSource->Stream();
    // Without a length or a size, bytes cannot be turned into time, so the watcher ends and the
    // song is not held.
    const REFERENCE_TIME duration = GetDuration().ValueOr(0);
    if (duration <= 0 || stream.Size() <= 0)
        return;
    // Takes the bytes as spread evenly over the song. With 4,000,000 bytes and 200 seconds, byte
    // 1,000,000 stands at 50 seconds, so a read waiting there holds the song once the sound has
    // reached 49 seconds.
    const auto timeAt = [&](int64_t byte) { return REFERENCE_TIME(double(byte) / double(stream.Size()) * duration); };
    // Four seconds' worth of bytes at the average rate: 4,000,000 bytes over 200 seconds give
    // 80,000.
    const int64_t readyBytes = stream.Size() * kSecondsReadyToGoOn * kUnitsPerSecond / duration;
    int64_t stalledAt = 0;
    while (!stop.stop_requested()) {
        std::this_thread::sleep_for(kLook);
        const std::optional<int64_t> waiting = stream.WaitingAt();
        if (!m_stalled) {
            // A song that the user paused or stopped is not held, since it uses up no sound.
            if (!waiting || !m_wantRunning || !m_seeking)
                continue;
            const REFERENCE_TIME sound = m_seeking->GetCurrentPosition().ValueOr(0);
            if (timeAt(*waiting) - sound > kSoundLeft)
                continue;
            stalledAt = *waiting;
            m_stalled = true;
            Queue({Command::Hold});
            continue;
        }
        // The splitter reads on while the song is held, up to what has arrived: the sound goes on from where it
        // stopped.
        const int64_t ready = std::min(readyBytes, stream.Size() - stalledAt);
        // The torrent is asked by its own offsets, so the file's place in it is added to the place
        // within the song.
        if (BtEngineHasRange(*stream.Song(), stream.FileOffset() + stalledAt, ready)) {
            // Cleared before GoOn is queued, because Execute ignores a GoOn while the flag is set.
            m_stalled = false;
            Queue({Command::GoOn});
        }
    }
}

void CMusicPlayerEngine::StopCommandThread()
{
    // The queue is stopped first: that ends the loop in RunCommands, and without it the join would
    // wait for ever.
    m_queue.Stop();
    if (m_commandThread.joinable())
        m_commandThread.join();
}

void CMusicPlayerEngine::QueueSeek(REFERENCE_TIME position, SeekReason reason)
{
    const bool moves = MovesTheSong(reason);
    // Counted before the push, so that the command thread can neither finish the seek before it is
    // counted nor let a refresh write the old place over the target. A refused push takes the
    // count back.
    if (moves)
        ++m_seeksPending;
    if (!m_queue.Push({Command::Seek, position, reason})) {
        if (moves)
            --m_seeksPending;
        return;
    }
    if (moves)
        SetLastPosition(position);
}

void CMusicPlayerEngine::Queue(Request request)
{
    m_queue.Push(request);
}

REFERENCE_TIME CMusicPlayerEngine::GetPosition()
{
    // A refresh is added only to an empty queue, so frequent callers do not pile them up behind a
    // slow graph. The value returned is the one already known; the refresh serves a later call.
    if (m_queue.IsEmpty())
        Queue({Command::RefreshPosition});
    return m_lastPosition;
}

REFERENCE_TIME CMusicPlayerEngine::GetLivePosition(REFERENCE_TIME at)
{
    // A refresh comes every few tens of milliseconds while someone asks; a graph that waits for data stops the
    // refreshes, and then the position must not run on by much.
    constexpr auto kLongestGuess = std::chrono::milliseconds(100);
    const REFERENCE_TIME last = GetPosition();
    const std::scoped_lock lock(m_positionLock);
    if (!m_running)
        return last;
    // With the last reading 30 ms old and `at` 20 ms ahead, the result is that reading plus 50 ms.
    // With a reading 400 ms old it is plus 120 ms, since the guess stops at 100. A time `at` in
    // the past adds nothing.
    const auto elapsed = std::min<std::chrono::steady_clock::duration>(
        std::chrono::steady_clock::now() - m_positionReadAt, kLongestGuess);
    const REFERENCE_TIME ahead = std::max<REFERENCE_TIME>(at - SteadyTime(), 0);
    // Nanoseconds divided by 100 give the 100-nanosecond units of REFERENCE_TIME.
    return m_lastPosition + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100 + ahead;
}

void CMusicPlayerEngine::SetRunning(bool running)
{
    const std::scoped_lock lock(m_positionLock);
    m_running = running;
    // The clock for the guess starts anew here, so the time spent paused is not added when the
    // song runs again.
    m_positionReadAt = std::chrono::steady_clock::now();
}

void CMusicPlayerEngine::SetLastPosition(REFERENCE_TIME position)
{
    // Position and reading time change together under the lock; otherwise GetLivePosition could
    // add the age of an old reading to a new position.
    const std::scoped_lock lock(m_positionLock);
    m_lastPosition = position;
    m_positionReadAt = std::chrono::steady_clock::now();
}

Result<REFERENCE_TIME> CMusicPlayerEngine::GetDuration()
{
    return m_seeking ? m_seeking->GetDuration() : Failure{E_NOINTERFACE};
}

HRESULT CMusicPlayerEngine::SetVolume(int volume)
{
    return m_audio ? m_audio->SetVolume(volume) : E_NOINTERFACE;
}

void CMusicPlayerEngine::RunCommands()
{
    // A graph that waits for data holds up only this thread, never those who queue.
    while (const std::optional<Request> request = m_queue.Take())
        Execute(*request);
}

// Called from the command thread alone, so requests take effect one after another in the order
// queued. m_wantRunning keeps what the user asked for, and m_stalled says that the download holds
// the song; the graph should run when the first is set and the second is not.
void CMusicPlayerEngine::Execute(const Request& request)
{
    switch (request.command) {
    case Command::RefreshPosition:
        // While a seek waits further back in the queue, the shown position is already its target,
        // and reading the graph now would make it jump back.
        if (m_seeking && m_seeksPending == 0)
            SetLastPosition(m_seeking->GetCurrentPosition().ValueOr(m_lastPosition));
        break;
    case Command::Seek:
        if (MovesTheSong(request.reason)) {
            if (m_seeking)
                m_seeking->SetPositions(SeekPosition::At(request.position), {});
            SetLastPosition(request.position);
            --m_seeksPending;
            // A song held for its download is let go at the new place; it is held again if that place is missing.
            if (m_stalled.exchange(false) && m_wantRunning) {
                m_control->Run();
                SetRunning(true);
            }
        } else if (request.reason == SeekReason::ScrollEnded && m_window.notice) {
            m_window.notice(MusicPlayerNotice::SeekEnded);
        }
        break;
    case Command::Run:
        m_wantRunning = true;
        // During a hold only the wish is noted; the later GoOn or a seek starts the graph.
        if (m_stalled)
            break;
        m_control->Run();
        SetRunning(true);
        break;
    case Command::Pause:
        m_wantRunning = false;
        // Clearing the flag makes a Hold that is still queued do nothing, and keeps the watcher
        // from sending a GoOn for this stall.
        m_stalled = false;
        m_control->Pause();
        SetRunning(false);
        break;
    case Command::Stop:
        m_wantRunning = false;
        m_stalled = false;
        m_control->Stop();
        SetRunning(false);
        break;
    case Command::Hold:
        // A seek, pause or stop that came in between has cleared the flag, and this hold is out of
        // date.
        if (!m_stalled)
            break;
        m_control->Pause();
        SetRunning(false);
        // Read after the pause, so the position stands where the sound stopped and not at the last
        // guess.
        if (m_seeking)
            SetLastPosition(m_seeking->GetCurrentPosition().ValueOr(m_lastPosition));
        break;
    case Command::GoOn:
        // Skipped when a new stall has begun since, or when the user has paused or stopped
        // meanwhile.
        if (m_stalled || !m_wantRunning)
            break;
        m_control->Run();
        SetRunning(true);
        break;
    }
}

void MusicPlayerPlay(CMusicPlayerEngine* engine)
{
    if (!engine || !engine->Control())
        return;
    PickKtvScene();
    engine->QueueRun();
    // The state says Playing as soon as the run is queued; the graph itself may start later.
    SetPlayState(SongPlayState::Playing);
}

void MusicPlayerPause(CMusicPlayerEngine* engine)
{
    if (!engine || !engine->Control())
        return;
    engine->QueuePause();
    SetPlayState(SongPlayState::Paused);
}

void MusicPlayerStop(CMusicPlayerEngine* engine)
{
    if (!engine || !engine->Control())
        return;
    engine->QueueStop();
    SetPlayState(SongPlayState::Stopped);
}

void MusicPlayerSeek(CMusicPlayerEngine* engine, REFERENCE_TIME position, SeekReason reason)
{
    if (engine)
        engine->QueueSeek(position, reason);
}

double MusicPlayerGetPositionSeconds(CMusicPlayerEngine* engine)
{
    return engine ? double(engine->GetPosition()) / kUnitsPerSecond : 0;
}

MusicMediaInfo MusicPlayerGetMediaInfo(CMusicPlayerEngine* engine)
{
    constexpr int kLongestTag = 260;
    MusicMediaInfo info;
    if (!engine || !engine->Graph())
        return info;
    // Whole seconds, rounded down: a song of 185.9 seconds gives 185, and an unknown length gives
    // 0.
    info.durationSeconds = engine->GetDuration().ValueOr(0) / kUnitsPerSecond;
    if (HasReadableTags(engine->Path())) {
        info.title = ReadTrimmedTag(engine->Path(), "Title").left(kLongestTag);
        info.artist = ReadTrimmedTag(engine->Path(), "Author").left(kLongestTag);
    }
    return info;
}

void MusicPlayerSetVolumePercent(CMusicPlayerEngine* engine, int percent)
{
    if (!engine)
        return;
    // Full volume is 0, and each tenfold drop takes off 5000 hundredths of a decibel: 50 percent
    // gives -1505 and 1 percent -10000. Zero is handled apart because its logarithm is minus
    // infinity, which does not convert to an int; above 100 the result is positive and is clamped
    // to 0.
    const int volume = percent <= 0 ? IBasicAudio::kSilence : int((std::log10(double(percent)) - 2) * 5000);
    engine->SetVolume(std::clamp(volume, IBasicAudio::kSilence, 0));
}

void MusicPlayerSetChannelMode(CMusicPlayerEngine* engine, ChannelMode mode, SpectrumRing ring)
{
    if (engine && engine->Graph())
        ApplyAudioSwitcherChannelMode(mode, engine->Graph(), ring);
}

void MusicPlayerSelectAudioStream(CMusicPlayerEngine* engine, int index)
{
    if (!engine || !engine->Graph() || index < 0)
        return;
    const auto select = ComQuery<IAMStreamSelect>(FindStreamSelectFilter(engine->Graph()));
    // An index past the end wraps round, so index 3 with two streams picks stream 1. The count is
    // tested first because a remainder by zero is undefined.
    if (const int count = select ? select->Count() : 0; count > 0)
        select->Enable(index % count, AMSTREAMSELECTENABLE_ENABLE);
}

bool MusicPlayerHandleGraphEvents(CMusicPlayerEngine* engine, MusicRepeatMode repeat)
{
    if (!engine || !engine->Events())
        return false;
    bool ended = false;
    // A timeout of zero takes what is there without blocking the UI thread. The loop goes on after
    // the end was found, so that no event of this round is left behind.
    while (const std::optional<GraphEvent> event = engine->Events()->GetEvent(std::chrono::milliseconds(0)))
        ended |= event->code == EC_COMPLETE;
    if (!ended)
        return false;
    const FilterState state = engine->Control()->GetState(std::chrono::milliseconds(0)).state;
    SetPlayState(state == FilterState::Running  ? SongPlayState::Playing
                 : state == FilterState::Paused ? SongPlayState::Paused
                                                : SongPlayState::Stopped);
    switch (repeat) {
    case MusicRepeatMode::Song:
        // A song that is still running only needs the rewind. A paused one gets the rewind and a
        // Play notice, and a stopped one the notice alone.
        if (state != FilterState::Stopped)
            engine->QueueSeek(0, SeekReason::ThumbReleased);
        if (state != FilterState::Running)
            engine->Notify(MusicPlayerNotice::Play);
        break;
    case MusicRepeatMode::List:
        engine->Notify(MusicPlayerNotice::NextSong);
        break;
    case MusicRepeatMode::Random:
        engine->Notify(MusicPlayerNotice::RandomSong);
        break;
    case MusicRepeatMode::Once:
        // Paused before the rewind: a running graph would play the song's start again until the window's pause.
        MusicPlayerPause(engine);
        engine->QueueSeek(0, SeekReason::ThumbReleased);
        engine->Notify(MusicPlayerNotice::Pause);
        break;
    }
    return true;
}

QString FormatPlayTime(REFERENCE_TIME position, REFERENCE_TIME duration)
{
    if (duration < 0)
        return QStringLiteral("00:00 / 00:00");
    const auto parts = [](REFERENCE_TIME time) {
        // A negative position shows as zero. For 3725 seconds the parts are 1, 2 and 5.
        const int64_t seconds = std::max<int64_t>(time / kUnitsPerSecond, 0);
        return std::array<int64_t, 3>{seconds / 3600, seconds / 60 % 60, seconds % 60};
    };
    const auto [ph, pm, ps] = parts(position);
    const auto [dh, dm, ds] = parts(duration);
    // The duration alone decides on the hours, so both sides keep the same form: 62 seconds into a
    // song of 3725 reads "00:01:02 / 01:02:05".
    if (dh > 0)
        return QString::asprintf("%02lld:%02lld:%02lld / %02lld:%02lld:%02lld", (long long)ph, (long long)pm,
                                 (long long)ps, (long long)dh, (long long)dm, (long long)ds);
    return QString::asprintf("%02lld:%02lld / %02lld:%02lld", (long long)pm, (long long)ps, (long long)dm,
                             (long long)ds);
}

namespace {

/// The deletions still running. They are waited for before what the engines use goes away.
struct Deletions {
    std::mutex lock;
    std::vector<std::future<void>> running;
};

Deletions& PendingDeletions()
{
    static Deletions deletions;
    return deletions;
}

} // namespace

void MusicPlayerDeleteAsync(std::unique_ptr<CMusicPlayerEngine> engine)
{
    if (!engine)
        return;
    Deletions& deletions = PendingDeletions();
    const std::scoped_lock lock(deletions.lock);
    // The destructor of a future from std::async waits for its task, so only finished ones are
    // dropped here; dropping a running one would block the caller.
    std::erase_if(deletions.running, [](const std::future<void>& deletion) {
        return deletion.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The future is kept for the same reason: as a temporary it would wait at the end of this
    // statement. The reset inside the task makes the engine's destructor, with its joins and its
    // pause, run on that thread.
    deletions.running.push_back(std::async(std::launch::async, [engine = std::shared_ptr<CMusicPlayerEngine>(
                                                                    std::move(engine))]() mutable { engine.reset(); }));
}

void WaitForMusicPlayerDeletions()
{
    std::vector<std::future<void>> running;
    {
        Deletions& deletions = PendingDeletions();
        const std::scoped_lock lock(deletions.lock);
        // The list is taken out under the lock and waited for without it, so
        // MusicPlayerDeleteAsync is not blocked meanwhile. Deletions added after the swap are not
        // waited for.
        running.swap(deletions.running);
    }
    for (std::future<void>& deletion : running)
        deletion.wait();
}

void LinkSongToEngine(CMusicPlayerEngine& engine)
{
    const CAutoLock lock(Product().Karaoke.lock);
    CKtvSongState& song = *Product().Karaoke.song;
    song.path = engine.Path();
    song.songLoaded = true;
    song.ended = false;
    song.lengthSeconds = double(engine.GetDuration().ValueOr(0)) / kUnitsPerSecond;
    // The function keeps a plain reference to the engine and does not prolong its life, so
    // ResetMusicSongState has to clear it before the engine is deleted.
    song.playerPosition = [&engine](REFERENCE_TIME at) { return double(engine.GetLivePosition(at)) / kUnitsPerSecond; };
}

void ResetMusicSongState()
{
    {
        const CAutoLock lock(Product().Karaoke.lock);
        CKtvSongState& song = *Product().Karaoke.song;
        song.lyricProgress = {};
        song.videoSize = {0, 0};
        song.title.clear();
        song.artist.clear();
        song.scales = {1.0f, 1.0f};
        song.lyricCounter = 0;
        song.ended = true;
        song.songLoaded = false;
        song.path.clear();
        song.playState = SongPlayState::None;
        song.lengthSeconds = 0;
        song.playerPosition = nullptr;
    }
    ClearLyricList();
}

void TorrentReadCancel::SetSourceCancel(std::function<void()> cancel)
{
    std::unique_lock lock(m_lock);
    m_cancel = std::move(cancel);
    // The cancel came first, so the new source is cancelled at once. The function is called after
    // unlocking, since it may wait for a running read and would hold up other callers of this
    // object.
    if (m_cancelled && m_cancel) {
        const std::function<void()> now = std::move(m_cancel);
        lock.unlock();
        now();
    }
}

void TorrentReadCancel::Cancel()
{
    std::unique_lock lock(m_lock);
    // The mark stays set for good, so a source that is registered later is cancelled on arrival.
    m_cancelled = true;
    const std::function<void()> now = std::move(m_cancel);
    lock.unlock();
    if (now)
        now();
}

namespace {

struct SongStateHolder {
    // Serves only to tell players apart and is compared, never dereferenced.
    const void* player = nullptr;
    std::function<void()> close;
};

SongStateHolder& Holder()
{
    static SongStateHolder holder;
    return holder;
}

} // namespace

void TakeSongState(const void* player, std::function<void()> closeOwnSong)
{
    SongStateHolder& holder = Holder();
    if (holder.player && holder.player != player) {
        const std::function<void()> close = std::move(holder.close);
        // Emptied before the old player's close runs, so that a GiveUpSongState called from within
        // it finds another holder and changes nothing. A player that takes the state again while
        // holding it only replaces its close function.
        holder = {};
        if (close)
            close();
    }
    holder = {player, std::move(closeOwnSong)};
}

void GiveUpSongState(const void* player)
{
    if (Holder().player == player)
        Holder() = {};
}

std::unique_ptr<CMusicPlayerEngine> ReplaceMusicPlayer(const QString& path, std::unique_ptr<CMusicPlayerEngine> current,
                                                       MusicPlayerWindow window,
                                                       std::unique_ptr<CMusicPlayerEngine> prepared)
{
    // The song's state forgets the engine before the engine goes, since the preview's thread asks it for the time.
    ResetMusicSongState();
    MusicPlayerDeleteAsync(std::move(current));
    // A prepared engine is returned untouched, and `path` and `window` are then not used.
    if (prepared)
        return prepared;
    return std::make_unique<CMusicPlayerEngine>(path, std::move(window), true);
}
