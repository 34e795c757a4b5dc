// Which song the mini player plays, and how a song starts and ends in it.

#include "musicbox/player/MusicBoxPlayer.h"

#include "content/ProductContext.h"
#include "karaoke/SongLyrics.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/player/SongValues.h"
#include "platform/base/Random.h"
#include "preview/SourceGraphs.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaSeekbar.h"
#include "skin/AlphaSpectrumMeter.h"

#include <QFileInfo>
#include <QPointer>

void CChildViewMusicBoxViewRightPlayer::OnPlayRequest(std::unique_ptr<MUSIC_PLAY_REQUEST> request)
{
    const BusyScope busy;
    // The timer stays off while the engine may be replaced, and is started again at the end if
    // there is an engine.
    KillTimer();
    {
        const CAutoLock hold(lock);
        // The meter's source holds a plain pointer to the engine, so it is removed under the lock
        // before BeginSong can replace that engine.
        m_meter->SetSource({});
        m_meter->update();
    }
    // A request of a start that a later one replaced only frees its engine.
    const bool current = request && request->start == startSerial;
    // CloseSong also raises the serial. If a start numbered 7 is still under way when the song is
    // closed, the serial becomes 8 and the late request is not played.
    if (current)
        BeginSong(*request);
    else if (request && request->engine)
        MusicPlayerDeleteAsync(std::move(request->engine));
    // After an outdated request the start state is left alone, because it belongs to the newer
    // start. A null request does clear it, so that a failed start does not leave the player
    // waiting.
    if (!request || current) {
        stage = SongStartStage::Idle;
        playLocalFile = false;
        startInProgress = false;
    }
    refreshMode = TimeLineRefresh::Showing;
    if (m_engine && m_timerId == 0)
        StartTimer();
}

void CChildViewMusicBoxViewRightPlayer::BeginSong(MUSIC_PLAY_REQUEST& request)
{
    // A replay of the song already loaded keeps its engine and skips OpenSong, so the current
    // channel, stream and volume stay as they are.
    if (request.replay && m_engine && m_engineSong == request.song) {
        OnMusicPlayerPlay();
        ShowTimeLine(true);
    } else if (!OpenSong(request.path, request.song, std::move(request.engine))) {
        m_title->SetTitle(Tr(kMusicPlayerOpenFailureText));
        return;
    }
    // The engine exists here on both paths: the replay has tested it, and OpenSong returns true
    // only with a built one.
    LinkSongToEngine(*m_engine);
    // A catalogue song's file is named by its torrent, so its lyrics may be stored under its eD2k hash; a record
    // of one file of a torrent holds that file's place there instead.
    std::optional<SongHash> hash;
    if (request.song && (request.song->flags & SongFlag::kTorrentFile) == 0 &&
        std::ranges::any_of(request.song->fileHash, [](uint8_t byte) { return byte != 0; }))
        hash = request.song->fileHash;
    const bool hasLyrics = LoadSongLyrics(request.path, hash ? &*hash : nullptr);
    // The song list's names win over the file's tags.
    const MusicMediaInfo tags = MusicPlayerGetMediaInfo(m_engine.get());
    // The title falls back in steps: the request, the file's tags, the lyrics and last the file
    // name without its final suffix, so "a.b.mp3" gives "a.b". The artist has only the first two.
    QString title = request.title.isEmpty() ? tags.title : request.title;
    QString artist = request.artist.isEmpty() ? tags.artist : request.artist;
    {
        // The shared song state is guarded by the karaoke lock, not by the player's own.
        const CAutoLock hold(Product().Karaoke.lock);
        CKtvSongState& song = *Product().Karaoke.song;
        if (const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics(); lyrics && title.isEmpty())
            title = lyrics->title;
        if (title.isEmpty())
            title = QFileInfo(request.path).completeBaseName();
        // The shared copies are cut to 260 characters, while the title bar and the preview get the
        // full text.
        song.title = title.left(260);
        song.artist = artist.left(260);
    }
    m_title->SetTimeText(artist.isEmpty() ? title : title + QStringLiteral(" - ") + artist);
    if (hasLyrics)
        FeedPreviewEffect(Product(), title, artist);
    OnMusicPlayerPlay();
    // exchange reads and clears the flag in one step, so one request records one song and not the
    // next as well.
    if (autoRecord.exchange(false))
        StartAutoRecording();
    RefreshCommandStates();
    // Emitted last, when playback has been requested and the shared title and artist are already
    // set.
    Q_EMIT SongBegun(request.path);
}

bool CChildViewMusicBoxViewRightPlayer::OpenSong(const QString& path, const SongRecord& song,
                                                 std::unique_ptr<CMusicPlayerEngine> prepared)
{
    const CAutoLock hold(lock);
    // The callback may run after this widget is gone, and the QPointer is then null and nothing
    // happens. CloseSong gives the state back.
    TakeSongState(this, [self = QPointer(this)] {
        if (self)
            self->CloseSong();
    });
    BtTorrentStatus status;
    if (song)
        BtEngineGetTorrentStatus(&status, song.get(), nullptr);
    MusicPlayerStop(m_engine.get());
    // Cleared before the replacement, so that a failed open does not leave the old song tied to
    // the player.
    m_engineSong = nullptr;
    // Noted now because the pointer is empty once it has been moved into ReplaceMusicPlayer.
    const bool prepare = prepared != nullptr;
    m_engine = ReplaceMusicPlayer(path, std::move(m_engine), EngineWindow(), std::move(prepared));
    if (prepare)
        m_engine->Start();
    const bool ok = m_engine && m_engine->Built();
    // The failure path leaves the player as if closed and emits SongClosed, since the previous
    // song has gone too. BeginSong then shows the failure text in the title.
    if (!ok) {
        SetTransportEnabled(false);
        MusicPlayerStop(m_engine.get());
        MusicPlayerDeleteAsync(std::move(m_engine));
        m_duration = 0;
        m_title->SetTitle(GetTimeText(false));
        if (m_seekBar)
            m_seekBar->SetValue(0);
        currentSong.Set({});
        startInProgress = false;
        Q_EMIT SongClosed();
        return false;
    }
    m_engineSong = song;
    if (!m_ktvTitleGraph)
        m_ktvTitleGraph = CreateKtvTitleSourceGraph();
    // The choices saved with the song replace the current ones.
    if (song) {
        const SongAudioChoice choice = LoadSongAudioChoice(*song);
        // A stored value that is absent or out of range leaves the current mode in place. The
        // check must come before the cast to the enumeration.
        if (choice.channel && *choice.channel >= 0 && *choice.channel < kChannelModeCount)
            m_channelMode = ChannelMode(*choice.channel);
        // Changes the value in memory only. The saved setting is written when the user picks a
        // stream in the menu.
        if (choice.track && *choice.track >= 0)
            Product().Karaoke.musicAudioLanguage = *choice.track;
    }
    const bool muted = m_muteButton && m_muteButton->isChecked();
    // Muting sends 0 to the engine and leaves the bar's value alone. Without a bar the volume is
    // 100. These three calls follow the loading of the song's choices, so that the new engine
    // starts with them.
    MusicPlayerSetVolumePercent(m_engine.get(), muted ? 0 : (m_volumeBar ? m_volumeBar->Value() : 100));
    MusicPlayerSetChannelMode(m_engine.get(), m_channelMode, SpectrumRing{m_meter->Ring(), size_t(kMeterBands)});
    MusicPlayerSelectAudioStream(m_engine.get(), Product().Karaoke.musicAudioLanguage);
    CMusicPlayerEngine* engine = m_engine.get();
    // Gives the position in milliseconds, so two and a half seconds come out as 2500. The captured
    // pointer is valid only while this engine is, so the source must be taken away before the
    // engine is released.
    m_meter->SetSource([engine] { return engine->GetPosition() / (kUnitsPerSecond / 1000); }, &lock);
    m_meter->Clear();
    m_lastShownPosition = 0;
    ShowTimeLine(true);
    if (m_seekBar) {
        // The seek bar counts whole seconds: a song of 205.7 seconds gets a range of 0 to 205.
        m_seekBar->SetRange(0, int(m_duration / kUnitsPerSecond));
        m_seekBar->SetValue(0);
    }
    SetTransportEnabled(true);
    FeedSpectrumToPreview(1);
    return true;
}

void CChildViewMusicBoxViewRightPlayer::CloseSong()
{
    GiveUpSongState(this);
    {
        const BusyScope busy;
        KillTimer();
        const CAutoLock hold(lock);
        // Must come before the engine is handed over below, because the source still points to it.
        m_meter->SetSource({});
        m_meter->Clear();
        stage = SongStartStage::Idle;
        playLocalFile = false;
        refreshMode = TimeLineRefresh::Showing;
        currentSong.Set({});
        startInProgress = false;
        // Makes any start still under way outdated, so OnPlayRequest frees its engine instead of
        // playing a song after the close.
        ++startSerial;
    }
    // The stage on the preview stops following this player's meter.
    FeedSpectrumToPreview(0);
    const CAutoLock hold(lock);
    // Remembered here because m_engine is empty after the move. Closing a player that has no
    // engine therefore emits no SongClosed.
    const bool hadEngine = m_engine != nullptr;
    SetTransportEnabled(false);
    // The engine goes on another thread, and its graph may still deliver sound: it must stop writing into the meter,
    // which goes with this window.
    MusicPlayerSetChannelMode(m_engine.get(), m_channelMode, SpectrumRing{});
    MusicPlayerStop(m_engine.get());
    if (m_engine)
        ResetMusicSongState();
    MusicPlayerDeleteAsync(std::move(m_engine));
    m_engineSong = nullptr;
    m_duration = 0;
    m_title->SetTitle(GetTimeText(false));
    m_title->SetTimeText({});
    if (m_seekBar) {
        m_seekBar->SetRange(0, 0);
        m_seekBar->SetValue(0);
    }
    ShowPlaying(false);
    ResetLyricState(Product());
    if (hadEngine)
        Q_EMIT SongClosed();
}

void CChildViewMusicBoxViewRightPlayer::StopPlayer()
{
    KillTimer();
    // OpenSong creates this graph once and keeps it from song to song, so it is released here
    // rather than in CloseSong.
    m_ktvTitleGraph.reset();
    CloseSong();
}

void CChildViewMusicBoxViewRightPlayer::PlayRowOf(int row)
{
    ISongRows* list = ShownSongList();
    if (!list)
        return;
    // The row is scrolled into view before the start, so the list shows the song about to play.
    list->EnsureRowVisible(row);
    StartSong(*list, row, false);
}

namespace {

bool IsLocalRow(ISongRows& list, int row)
{
    const SongRecord song = list.SongAtRow(row);
    // A row without a record counts as not local, so previous, next and random pass over it.
    return song && song->State() == SongState::Local;
}

} // namespace

void CChildViewMusicBoxViewRightPlayer::PlayPreviousSong()
{
    PlayLocalRowFromPlaying(-1);
}

void CChildViewMusicBoxViewRightPlayer::PlayNextSong()
{
    PlayLocalRowFromPlaying(1);
}

void CChildViewMusicBoxViewRightPlayer::PlayLocalRowFromPlaying(int direction)
{
    ISongRows* list = ShownSongList();
    if (!list || list->PlayingRow() < 0)
        return;
    const int playing = list->PlayingRow();
    const int count = list->SongRowCount();
    // Visits every other row once, wrapping at the ends, and stops at the first local one. Adding
    // count keeps the remainder from going negative: from row 0 of 5, one step back gives (0 - 1 +
    // 5) % 5 = 4. The playing row itself is never tried, so a list of one row does nothing.
    for (int step = 1; step < count; ++step) {
        const int row = (playing + direction * step + count) % count;
        if (IsLocalRow(*list, row))
            return PlayRowOf(row);
    }
}

void CChildViewMusicBoxViewRightPlayer::PlayRandomSong()
{
    ISongRows* list = ShownSongList();
    if (!list || list->PlayingRow() < 0)
        return;
    // The local rows are gathered first, so each draw hits a playable one. The playing row is
    // among them if it is local and can come up again.
    std::vector<int> rows;
    for (int row = 0; row < list->SongRowCount(); ++row)
        if (IsLocalRow(*list, row))
            rows.push_back(row);
    // An empty list must be skipped, as the remainder by its size would divide by zero.
    if (!rows.empty())
        PlayRowOf(rows[size_t(RandomInt30()) % rows.size()]);
}
