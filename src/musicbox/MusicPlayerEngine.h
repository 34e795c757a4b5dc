#pragma once

// One song of the music box, playing in a graph of its own. The user interface only queues commands; a thread of the
// engine carries them out, so that a graph that waits for downloaded data never blocks the window.

#include "filters/decoders/switcher/AudioSwitcher.h"
#include "musicbox/MusicItem.h"
#include "platform/base/WorkQueue.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/Seeking.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/// What a seek came from: the seek bar's scroll codes, which are also the stored meaning.
enum class SeekReason : uint32_t {
    ThumbReleased = 4,
    ThumbDragged = 5,
    ScrollEnded = 8,
};

/// What the engine tells the window that plays it, on the engine's or the UI thread.
enum class MusicPlayerNotice {
    Play,
    Pause,
    NextSong,
    RandomSong,
    SeekEnded,
};

/// How the end of a song goes on.
enum class MusicRepeatMode { Once = 0, Song = 1, Random = 2, List = 3 };

class CBTAsyncFilter;

/// A song that is read from its torrent while it downloads: its record, its file's size and offset in the torrent.
/// Lets another thread end the reads of a torrent source that its graph is still being built on, as when the user
/// has chosen another song meanwhile. A cancel that comes before the source exists reaches it as it is made.
class TorrentReadCancel {
public:
    /// Gives the source's cancel, or takes it back with an empty one once the graph stands.
    void SetSourceCancel(std::function<void()> cancel);
    /// Ends the source's waiting read and every later one; waits for the running read. Any thread.
    void Cancel();

private:
    std::mutex m_lock;
    std::function<void()> m_cancel;
    bool m_cancelled = false;
};

struct TorrentSong {
    SongRecord song;
    int64_t size = 0;
    int64_t offset = 0;
    std::shared_ptr<TorrentReadCancel> readCancel;
};

struct MusicPlayerWindow {
    /// The graph has events; handle them with `MusicPlayerHandleGraphEvents` on the UI thread. Any thread.
    std::function<void()> graphEvents;
    /// Any thread.
    std::function<void(MusicPlayerNotice)> notice;
    /// The song's sound goes through the registered sound plug-ins, whose channel mode the program sets for them all.
    bool soundPlugins = false;
};

class CMusicPlayerEngine {
public:
    /// Builds the song's graph; `Built` says whether that worked. With `start` it also starts the command thread.
    CMusicPlayerEngine(const QString& path, MusicPlayerWindow window, bool start,
                       std::optional<TorrentSong> torrent = std::nullopt);
    ~CMusicPlayerEngine();
    CMusicPlayerEngine(const CMusicPlayerEngine&) = delete;

    bool Built() const { return m_built; }
    const QString& Path() const { return m_path; }

    /// Once; later calls do nothing. Takes the song out of the preview when it turned out to have no video.
    void Start();

    void QueueRun() { Queue({Command::Run}); }
    void QueuePause() { Queue({Command::Pause}); }
    void QueueStop() { Queue({Command::Stop}); }
    /// The position reads the seek's target from now on, until the graph has moved there.
    void QueueSeek(REFERENCE_TIME position, SeekReason reason);

    /// The position that the last refresh read, which asks for another when none is waiting. Any thread.
    REFERENCE_TIME GetPosition();
    /// The position at the steady time `at`, now or a little ahead, for the lyric clock: the last one read, moved on by
    /// the time since while the graph runs.
    REFERENCE_TIME GetLivePosition(REFERENCE_TIME at);
    Result<REFERENCE_TIME> GetDuration();
    /// In hundredths of a decibel, 0 the loudest.
    HRESULT SetVolume(int volume);

    /// Tells the window that plays the song.
    void Notify(MusicPlayerNotice notice) const
    {
        if (m_window.notice)
            m_window.notice(notice);
    }

    IGraphBuilder* Graph() const { return m_graph.Get(); }
    IMediaEventEx* Events() const { return m_events.Get(); }
    IMediaControl* Control() const { return m_control.Get(); }

    /// Ends the command thread and drops what is still queued; nothing is queued afterwards.
    void StopCommandThread();

private:
    enum class Command { Seek, RefreshPosition, Run, Pause, Stop };
    struct Request {
        Command command;
        REFERENCE_TIME position = 0;
        SeekReason reason = SeekReason::ThumbReleased;
    };

    HRESULT BuildGraph();
    HRESULT RenderTorrentSource(bool windowsMedia);
    void AttachToPreviewSession();
    void Queue(Request request);
    void RunCommands();
    void Execute(const Request& request);

    const QString m_path;
    const MusicPlayerWindow m_window;
    const std::optional<TorrentSong> m_torrent;
    bool m_built = false;
    bool m_started = false;

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaSeeking> m_seeking;
    ComPtr<IMediaEventEx> m_events;
    ComPtr<IBasicAudio> m_audio;
    /// Reads a torrent's song; its reads are cancelled before anything waits for the graph.
    ComPtr<CBTAsyncFilter> m_torrentSource;

    void SetLastPosition(REFERENCE_TIME position);
    void SetRunning(bool running);

    std::atomic<REFERENCE_TIME> m_lastPosition = 0;
    /// Seeks queued and not yet done: a refresh queued before one of them would read the old place.
    std::atomic<int> m_seeksPending = 0;
    mutable std::mutex m_positionLock; ///< Guards the two below; written by the command thread.
    std::chrono::steady_clock::time_point m_positionReadAt;
    bool m_running = false;

    WorkQueue<Request> m_queue;
    std::thread m_commandThread;
};

// Each does nothing for a null engine.

/// Chooses a karaoke scene, runs the song and says so in the song's state.
void MusicPlayerPlay(CMusicPlayerEngine* engine);
void MusicPlayerPause(CMusicPlayerEngine* engine);
void MusicPlayerStop(CMusicPlayerEngine* engine);
void MusicPlayerSeek(CMusicPlayerEngine* engine, REFERENCE_TIME position, SeekReason reason);
double MusicPlayerGetPositionSeconds(CMusicPlayerEngine* engine);
/// 0 to 100, on a scale of decibels: 10 is 50 dB down, and 0 silent.
void MusicPlayerSetVolumePercent(CMusicPlayerEngine* engine, int percent);
void MusicPlayerSetChannelMode(CMusicPlayerEngine* engine, ChannelMode mode, SpectrumRing ring = {});
/// The index counts every stream of the filter that chooses them.
void MusicPlayerSelectAudioStream(CMusicPlayerEngine* engine, int index);
/// Drains the graph's events; at the end of the song it goes on as the repeat mode says. On the UI thread.
/// True when the song came to its end.
bool MusicPlayerHandleGraphEvents(CMusicPlayerEngine* engine, MusicRepeatMode repeat);
/// What the song's file says of itself: its length, and the title and singer that MP3 and Windows Media tags give.
struct MusicMediaInfo {
    int64_t durationSeconds = 0;
    QString title;  ///< At most 260 characters; empty without a tag.
    QString artist; ///< Likewise.
};
MusicMediaInfo MusicPlayerGetMediaInfo(CMusicPlayerEngine* engine);
/// "01:02 / 03:04", with hours on both sides from a duration of one hour on.
QString FormatPlayTime(REFERENCE_TIME position, REFERENCE_TIME duration);

/// Stops the song, waits for what its graph is doing and frees it, on a thread of its own.
void MusicPlayerDeleteAsync(std::unique_ptr<CMusicPlayerEngine> engine);
/// Waits for those deletions to end: before the program's shared state goes.
void WaitForMusicPlayerDeletions();

/// Makes the engine the one whose position the lyrics follow, and marks the song as loaded. Takes the karaoke lock.
void LinkSongToEngine(CMusicPlayerEngine& engine);
/// Unlinks the engine and readies the song's state for the next one. Takes the karaoke lock.
void ResetMusicSongState();
/// The karaoke song state follows one player at a time: a player that opens a song takes it, and the player that held
/// it closes its own song first through `closeOwnSong`, so that two songs are never heard at once. UI thread.
void TakeSongState(const void* player, std::function<void()> closeOwnSong);
/// A player whose song closed gives the state up, when it holds it. UI thread.
void GiveUpSongState(const void* player);
/// Puts a new, started engine for the path in place of `current`, which is unlinked first and then deleted on a thread
/// of its own; or `prepared` as it is, when given. The caller links the song when it has been built.
std::unique_ptr<CMusicPlayerEngine> ReplaceMusicPlayer(const QString& path, std::unique_ptr<CMusicPlayerEngine> current,
                                                       MusicPlayerWindow window,
                                                       std::unique_ptr<CMusicPlayerEngine> prepared = nullptr);
