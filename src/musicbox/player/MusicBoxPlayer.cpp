#include "musicbox/player/MusicBoxPlayer.h"

#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "karaoke/SongLyrics.h"
#include "musicbox/GraphUtilities.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/player/SongValues.h"
#include "platform/base/Random.h"
#include "platform/graph/MediaGuids.h"
#include "preview/SourceGraphs.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaEqualizationSeekbar.h"
#include "skin/AlphaSeekbar.h"
#include "skin/AlphaSpectrumMeter.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/WindowDrag.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimerEvent>

#include <utility>

namespace {

const QString kSkinSection = QStringLiteral("Ctrl.MusicBox");
/// The first command of the audio streams in the channel menu; the stream index is added.
constexpr int kFirstStreamCommand = 2201;
constexpr int kLastStreamCommand = 2298;

CChildViewMusicBoxViewRightPlayer* g_player = nullptr;

MusicBoxRecorder& Recorder()
{
    static MusicBoxRecorder recorder;
    return recorder;
}

Profile& Settings()
{
    return Product().Settings;
}

/// A band slider's position as decibels, +15 at the top and -15 at the bottom.
int BandDecibels(int position)
{
    return int((50 - position) * 15 / 50);
}

int BandPosition(int decibels)
{
    return 50 - std::clamp(decibels, -15, 15) * 50 / 15;
}

/// A choice of the repeat or channel menu.
template <typename Mode>
struct ModeItem {
    const UiString& text;
    int command;
    Mode mode;
};
const ModeItem<MusicRepeatMode> kRepeatItems[] = {
    {kRepeatOnceText, 33371, MusicRepeatMode::Once},
    {kRepeatSongText, 33372, MusicRepeatMode::Song},
    {kRepeatRandomText, 33374, MusicRepeatMode::Random},
    {kRepeatListText, 33373, MusicRepeatMode::List},
};

const ModeItem<ChannelMode> kChannelItems[] = {
    {kChannelStereoText, 33273, ChannelMode::Stereo},
    {kChannelLeftText, 33274, ChannelMode::Left},
    {kChannelRightText, 33275, ChannelMode::Right},
    {kChannelRemoveVocalText, 33276, ChannelMode::RemoveVocal},
};

/// Adds the choices, the current one checked.
template <typename Mode, size_t N>
void AddModeItems(QMenu& menu, const ModeItem<Mode> (&items)[N], Mode current)
{
    for (const ModeItem<Mode>& item : items) {
        QAction* action = menu.addAction(Tr(item.text));
        action->setData(item.command);
        action->setCheckable(true);
        action->setChecked(item.mode == current);
    }
}

constexpr UiString kAudioStreamText{"Audio", "音频", "音訊"};
constexpr UiString kVideoStreamText{"Video", "视频", "視訊"};
constexpr UiString kDefaultStreamText{"Default", "默认", "預設"};

/// The stream's name as the channel menu shows it.
QString AudioStreamMenuText(QString name)
{
    const QString audio = Tr(kAudioStreamText);
    name.replace('&', QStringLiteral("&&"));
    name.replace(QStringLiteral("Audio"), audio).replace(QStringLiteral("audio"), audio);
    name.replace(QStringLiteral("A: "), audio + QStringLiteral(": "));
    name.replace(QStringLiteral("V: "), Tr(kVideoStreamText) + QStringLiteral(": "));
    const QString fallback = Tr(kDefaultStreamText);
    name.replace(QStringLiteral("default"), fallback).replace(QStringLiteral("Default"), fallback);
    name.remove(QStringLiteral("Undetermined "));
    return name;
}

} // namespace

void SetMusicBoxRecorder(MusicBoxRecorder recorder)
{
    Recorder() = std::move(recorder);
}

void RefreshMusicBoxRecordButtons()
{
    if (g_player)
        g_player->RefreshCommandStates();
}

void CChildViewMusicBoxViewRightPlayer::StartAutoRecording()
{
    const bool idle = !Product().Recording.preview.state.IsTaken();
    if (Recorder().record)
        Recorder().record();
    // The song list named the recording after the song: that name is for this start alone, whether it recorded.
    Product().Recording.namePrefix.Set(QString());
    // A start that still waits for its sound belongs to the song as well.
    m_autoRecording = idle && Product().Recording.preview.state.IsTaken();
}

/// Appends the engine's audio streams to the menu, each with its command, the enabled one checked.
void MusicPlayerAppendAudioStreamMenu(CMusicPlayerEngine* engine, QMenu& menu)
{
    if (!engine || !engine->Graph())
        return;
    const auto select = ComQuery<IAMStreamSelect>(FindStreamSelectFilter(engine->Graph()));
    if (!select || select->Count() == 0)
        return;
    menu.addSeparator();
    for (int i = 0; kFirstStreamCommand + i <= kLastStreamCommand; ++i) {
        const std::optional<StreamInfo> info = select->Info(i);
        if (!info)
            break;
        if (info->type.majortype != MEDIATYPE_Audio)
            continue;
        QAction* action = menu.addAction(AudioStreamMenuText(info->name));
        action->setData(kFirstStreamCommand + i);
        action->setCheckable(true);
        action->setChecked((info->flags & (AMSTREAMSELECTINFO_ENABLED | AMSTREAMSELECTINFO_EXCLUSIVE)) != 0);
    }
}

CChildViewMusicBoxViewRightPlayer::CChildViewMusicBoxViewRightPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CChildViewMusicBoxViewRightPlayerExClass"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    const bool wide = Product().CameraConfig.width > 320;
    m_titleScale = wide ? 2.0f : 1.5f;
    m_curveScale = wide ? 0.8f : 0.5f;
    CreateControls();
    LoadSettings();
    LoadDspModuleRegister();
    g_player = this;
}

CChildViewMusicBoxViewRightPlayer::~CChildViewMusicBoxViewRightPlayer()
{
    StopPlayer();
    if (g_player == this)
        g_player = nullptr;
}

CChildViewMusicBoxViewRightPlayer* CChildViewMusicBoxViewRightPlayer::Instance()
{
    return g_player;
}

AlphaButton* CChildViewMusicBoxViewRightPlayer::MakeButton(CommandId command, const QString& skinKey,
                                                           const UiString& tip, bool checkable, bool enabled)
{
    const QImage strip = LoadSkinBitmap(Skin().SkinPath(), kSkinSection, skinKey, 32);
    if (strip.isNull())
        return nullptr;
    auto* button = new AlphaButton(this);
    button->setObjectName(skinKey);
    // Four looks, stacked when the strip is taller than wide and divides by four, else side by side.
    if (strip.height() > strip.width() && strip.height() % 4 == 0) {
        const int h = strip.height() / 4;
        const auto look = [&](int i) { return strip.copy(0, i * h, strip.width(), h); };
        button->SetImages(look(0), look(1), look(2), look(3));
    } else {
        button->LoadImages(strip);
    }
    button->resize(button->NormalImage().size());
    button->SetTooltipText(Tr(tip));
    button->setCheckable(checkable);
    button->setEnabled(enabled);
    connect(button, &QAbstractButton::clicked, this, [this, command] { RunCommand(command); });
    return button;
}

AlphaSeekbar* CChildViewMusicBoxViewRightPlayer::MakeSlider(int id, const QString& key)
{
    const QString skin = Skin().SkinPath();
    const QImage track = LoadSkinBitmap(skin, kSkinSection, key, 32);
    const QImage fill = LoadSkinBitmap(skin, kSkinSection, key + QStringLiteral("Fill"), 32);
    const QImage handle = LoadSkinBitmap(skin, kSkinSection, key + QStringLiteral("Handle"), 32);
    if (track.isNull() || fill.isNull() || handle.isNull())
        return nullptr;
    auto* slider = new AlphaSeekbar(this);
    slider->setObjectName(key);
    slider->setProperty("controlId", id);
    slider->SetImages(track, fill, handle);
    slider->resize(slider->width(), std::max({track.height(), fill.height(), handle.height()}));
    return slider;
}

void CChildViewMusicBoxViewRightPlayer::CreateControls()
{
    m_playButton =
        MakeButton(kPlayCommand, QStringLiteral("MusicPlayerButtonPlay"), kMusicPlayerPlayText, false, false);
    m_pauseButton =
        MakeButton(kPauseCommand, QStringLiteral("MusicPlayerButtonPause"), kMusicPlayerPauseText, false, false);
    m_lastButton = MakeButton(kLastCommand, QStringLiteral("MusicPlayerButtonLast"), kMusicPlayerLastText, false, true);
    m_nextButton = MakeButton(kNextCommand, QStringLiteral("MusicPlayerButtonNext"), kMusicPlayerNextText, false, true);

    m_seekBar = MakeSlider(kSeekBarId, QStringLiteral("MusicPlayerSeekbar"));
    if (m_seekBar) {
        m_seekBar->setEnabled(false);
        m_seekBar->SetRange(0, 0);
        connect(m_seekBar, &AlphaSeekbar::ValueChanged, this, &CChildViewMusicBoxViewRightPlayer::OnSeek);
    }
    m_volumeBar = MakeSlider(kVolumeBarId, QStringLiteral("MusicPlayerVolSeekbar"));
    if (m_volumeBar) {
        m_volumeBar->SetRange(0, 100);
        connect(m_volumeBar, &AlphaSeekbar::ValueChanged, this, &CChildViewMusicBoxViewRightPlayer::OnVolume);
    }

    static const std::array<std::pair<const char*, const char*>, kBandCount> kLabels{
        {{"60", "60h"}, {"230", "230"}, {"910", "910"}, {"4", "4kh"}, {"14", "14k"}}};
    const QString skin = Skin().SkinPath();
    const QImage track = LoadSkinBitmap(skin, kSkinSection, QStringLiteral("MusicPlayerEQSeekbar"), 32);
    const QImage fill = LoadSkinBitmap(skin, kSkinSection, QStringLiteral("MusicPlayerEQSeekbarFill"), 32);
    const QImage handle = LoadSkinBitmap(skin, kSkinSection, QStringLiteral("MusicPlayerEQSeekbarHandle"), 32);
    for (int band = 0; band < kBandCount; ++band) {
        if (track.isNull() || fill.isNull() || handle.isNull())
            break;
        auto* bar = new AlphaEqualizationSeekbar(band, this);
        bar->setObjectName(QStringLiteral("MusicPlayerEQSeekbar%1").arg(band));
        bar->SetImages(track, fill, handle);
        bar->SetLabels(QString::fromLatin1(kLabels[size_t(band)].first),
                       QString::fromLatin1(kLabels[size_t(band)].second));
        bar->resize(bar->ImageWidth(), bar->height());
        bar->hide();
        connect(bar, &AlphaEqualizationSeekbar::PositionChanged, this, &CChildViewMusicBoxViewRightPlayer::OnBand);
        m_bandBars[size_t(band)] = bar;
        m_bandValues[size_t(band)] = BandDecibels(bar->Position());
    }

    m_recordButton =
        MakeButton(kRecordCommand, QStringLiteral("MusicPlayerButtonRecord"), kMusicPlayerRecordText, false, true);
    m_recordPauseButton = MakeButton(kRecordPauseCommand, QStringLiteral("MusicPlayerButtonRecordPause"),
                                     kMusicPlayerRecordPauseText, true, false);
    m_recordStopButton = MakeButton(kRecordStopCommand, QStringLiteral("MusicPlayerButtonRecordStop"),
                                    kMusicPlayerRecordStopText, false, false);
    m_repeatButton =
        MakeButton(kRepeatCommand, QStringLiteral("MusicPlayerButtonAudioRepeat"), kMusicPlayerRepeatText, false, true);
    m_channelButton = MakeButton(kChannelCommand, QStringLiteral("MusicPlayerButtonAudioChannel"),
                                 kMusicPlayerChannelText, false, true);
    m_equalizerButton = MakeButton(kEqualizerCommand, QStringLiteral("MusicPlayerButtonEqualizer"),
                                   kMusicPlayerEqualizerText, true, true);
    m_muteButton = MakeButton(kMuteCommand, QStringLiteral("MusicPlayerButtonMute"), kMusicPlayerMuteText, true, true);
    if (m_pauseButton)
        m_pauseButton->hide();

    m_title = new AlphaTitle(this);
    m_title->setObjectName(QStringLiteral("MusicPlayerTitle"));
    m_title->SetTitle(GetTimeText(false));
    m_meter = new AlphaSpectrumMeter(this);
    m_meter->setObjectName(QStringLiteral("MusicPlayerMeter"));
    m_meter->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CChildViewMusicBoxViewRightPlayer::LoadSettings()
{
    const int loop = Settings().ReadInt(kSettingsSection, MusicBoxSettings::kLoop, 1);
    m_repeatMode = loop >= 0 && loop <= 3 ? MusicRepeatMode(loop) : MusicRepeatMode::Song;
    if (m_volumeBar)
        m_volumeBar->SetValue(Settings().ReadInt(kSettingsSection, MusicBoxSettings::kVolume, 100));
    if (m_muteButton)
        m_muteButton->setChecked(Settings().ReadInt(kSettingsSection, MusicBoxSettings::kMute, 0) != 0);
    // The stored band values come back, so that the curve is the one the user left.
    for (int band = 0; band < kBandCount; ++band) {
        AlphaEqualizationSeekbar* bar = m_bandBars[size_t(band)];
        if (!bar)
            continue;
        const int stored =
            Settings().ReadInt(kSettingsSection, MusicBoxSettings::kBandFormat.arg(band), m_bandValues[size_t(band)]);
        m_bandValues[size_t(band)] = std::clamp(stored, -15, 15);
        bar->SetPosition(BandPosition(m_bandValues[size_t(band)]));
    }
    Product().Karaoke.musicAudioLanguage = Settings().ReadInt(kSettingsSection, ProductSettings::kAudioLanguage, 0);
}

bool CChildViewMusicBoxViewRightPlayer::IsCommandEnabled(CommandId command) const
{
    const RecordingState& recorder = Product().Recording.preview.state;
    switch (command) {
    case kPlayCommand:
        return m_playButton && m_playButton->isEnabled();
    case kPauseCommand:
        return m_pauseButton && m_pauseButton->isEnabled();
    case kRecordCommand:
        return !recorder.IsTaken();
    case kRecordPauseCommand:
        return !recorder.IsIdle();
    case kRecordStopCommand:
        return recorder.IsTaken();
    default:
        return true;
    }
}

bool CChildViewMusicBoxViewRightPlayer::IsCommandChecked(CommandId command) const
{
    const RecordingState& recorder = Product().Recording.preview.state;
    switch (command) {
    case kEqualizerCommand:
        return m_equalizerButton && m_equalizerButton->isChecked();
    case kMuteCommand:
        return m_muteButton && m_muteButton->isChecked();
    case kRecordCommand:
        return recorder.IsTaken();
    case kRecordPauseCommand:
        return recorder.IsPaused();
    default:
        return false;
    }
}

void CChildViewMusicBoxViewRightPlayer::RefreshCommandStates()
{
    if (!Product().Recording.preview.state.IsTaken())
        m_autoRecording = false;
    const auto apply = [this](AlphaButton* button, CommandId command) {
        if (!button)
            return;
        button->setEnabled(IsCommandEnabled(command));
        if (button->isCheckable())
            button->setChecked(IsCommandChecked(command));
    };
    apply(m_recordButton, kRecordCommand);
    apply(m_recordPauseButton, kRecordPauseCommand);
    apply(m_recordStopButton, kRecordStopCommand);
}

void CChildViewMusicBoxViewRightPlayer::RunCommand(CommandId command)
{
    if (!IsCommandEnabled(command)) {
        RefreshCommandStates();
        return;
    }
    switch (command) {
    case kPlayCommand:
        OnMusicPlayerPlay();
        break;
    case kPauseCommand:
        OnMusicPlayerPause();
        break;
    case kLastCommand:
        PlayPreviousSong();
        break;
    case kNextCommand:
        PlayNextSong();
        break;
    case kEqualizerCommand:
        OnEqualizer();
        break;
    case kRepeatCommand:
        ShowRepeatMenu();
        break;
    case kChannelCommand:
        ShowChannelMenu();
        break;
    case kMuteCommand:
        OnMute();
        break;
    case kRecordCommand:
        if (Recorder().record)
            Recorder().record();
        break;
    case kRecordPauseCommand:
        if (Recorder().pause)
            Recorder().pause();
        break;
    case kRecordStopCommand:
        if (Recorder().stop)
            Recorder().stop();
        break;
    }
    RefreshCommandStates();
}

void CChildViewMusicBoxViewRightPlayer::ShowPlaying(bool playing)
{
    if (m_playButton)
        m_playButton->setVisible(!playing);
    if (m_pauseButton)
        m_pauseButton->setVisible(playing);
}

void CChildViewMusicBoxViewRightPlayer::OnMusicPlayerPlay()
{
    ShowPlaying(true);
    const CAutoLock hold(lock);
    MusicPlayerPlay(m_engine.get());
    m_meter->Reset();
}

void CChildViewMusicBoxViewRightPlayer::OnMusicPlayerPause()
{
    ShowPlaying(false);
    const CAutoLock hold(lock);
    MusicPlayerPause(m_engine.get());
    m_meter->update();
}

void CChildViewMusicBoxViewRightPlayer::OnAfterEnd(bool play)
{
    {
        const CAutoLock hold(Product().Karaoke.lock);
        Product().Karaoke.song->lyricCounter = 0;
    }
    if (play)
        OnMusicPlayerPlay();
    else
        OnMusicPlayerPause();
}

void CChildViewMusicBoxViewRightPlayer::OnNotice(MusicPlayerNotice notice)
{
    switch (notice) {
    case MusicPlayerNotice::Play:
        OnAfterEnd(true);
        break;
    case MusicPlayerNotice::Pause:
        OnAfterEnd(false);
        ShowRewound();
        break;
    case MusicPlayerNotice::NextSong:
        PlayNextSong();
        break;
    case MusicPlayerNotice::RandomSong:
        PlayRandomSong();
        break;
    case MusicPlayerNotice::SeekEnded:
        refreshMode = TimeLineRefresh::Showing;
        break;
    }
}

MusicPlayerWindow CChildViewMusicBoxViewRightPlayer::EngineWindow()
{
    // The engine's threads reach the player through posted calls, which a player that has gone no longer receives.
    const QPointer<CChildViewMusicBoxViewRightPlayer> self(this);
    return MusicPlayerWindow{
        .graphEvents =
            [self] {
                QMetaObject::invokeMethod(self, [self] {
                    if (!self)
                        return;
                    bool ended = false;
                    {
                        const CAutoLock hold(self->lock);
                        ended = MusicPlayerHandleGraphEvents(self->m_engine.get(), self->m_repeatMode);
                    }
                    // A recording that the song started ends with it.
                    if (ended && std::exchange(self->m_autoRecording, false) && Recorder().stop)
                        Recorder().stop();
                });
            },
        .notice =
            [self](MusicPlayerNotice notice) {
                QMetaObject::invokeMethod(self, [self, notice] {
                    if (self)
                        self->OnNotice(notice);
                });
            },
    };
}

void CChildViewMusicBoxViewRightPlayer::StartTimer()
{
    if (m_timerId == 0)
        m_timerId = startTimer(kTimerMilliseconds);
    refreshMode = TimeLineRefresh::Showing;
}

void CChildViewMusicBoxViewRightPlayer::KillTimer()
{
    refreshMode = TimeLineRefresh::Suspended;
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CChildViewMusicBoxViewRightPlayer::SetTransportEnabled(bool enabled)
{
    if (m_playButton)
        m_playButton->setEnabled(enabled);
    if (m_pauseButton)
        m_pauseButton->setEnabled(enabled);
    if (m_seekBar)
        m_seekBar->setEnabled(enabled && m_duration > 0);
}

void CChildViewMusicBoxViewRightPlayer::OnPlayRequest(std::unique_ptr<MUSIC_PLAY_REQUEST> request)
{
    const BusyScope busy;
    KillTimer();
    {
        const CAutoLock hold(lock);
        m_meter->SetSource({});
        m_meter->update();
    }
    // A request of a start that a later one replaced only frees its engine.
    const bool current = request && request->start == startSerial;
    if (current)
        BeginSong(*request);
    else if (request && request->engine)
        MusicPlayerDeleteAsync(std::move(request->engine));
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
    if (request.replay && m_engine && m_engineSong == request.song) {
        OnMusicPlayerPlay();
        ShowTimeLine(true);
    } else if (!OpenSong(request.path, request.song, std::move(request.engine))) {
        m_title->SetTitle(Tr(kMusicPlayerOpenFailureText));
        return;
    }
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
    QString title = request.title.isEmpty() ? tags.title : request.title;
    QString artist = request.artist.isEmpty() ? tags.artist : request.artist;
    {
        const CAutoLock hold(Product().Karaoke.lock);
        CKtvSongState& song = *Product().Karaoke.song;
        if (const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics(); lyrics && title.isEmpty())
            title = lyrics->title;
        if (title.isEmpty())
            title = QFileInfo(request.path).completeBaseName();
        song.title = title.left(260);
        song.artist = artist.left(260);
    }
    m_title->SetTimeText(artist.isEmpty() ? title : title + QStringLiteral(" - ") + artist);
    if (hasLyrics)
        FeedPreviewEffect(Product(), title, artist);
    OnMusicPlayerPlay();
    if (autoRecord.exchange(false))
        StartAutoRecording();
    RefreshCommandStates();
    Q_EMIT SongBegun(request.path);
}

bool CChildViewMusicBoxViewRightPlayer::OpenSong(const QString& path, const SongRecord& song,
                                                 std::unique_ptr<CMusicPlayerEngine> prepared)
{
    const CAutoLock hold(lock);
    TakeSongState(this, [self = QPointer(this)] {
        if (self)
            self->CloseSong();
    });
    BtTorrentStatus status;
    if (song)
        BtEngineGetTorrentStatus(&status, song.get(), nullptr);
    MusicPlayerStop(m_engine.get());
    m_engineSong = nullptr;
    const bool prepare = prepared != nullptr;
    m_engine = ReplaceMusicPlayer(path, std::move(m_engine), EngineWindow(), std::move(prepared));
    if (prepare)
        m_engine->Start();
    const bool ok = m_engine && m_engine->Built();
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
        if (choice.channel && *choice.channel >= 0 && *choice.channel <= 3)
            m_channelMode = ChannelMode(*choice.channel);
        if (choice.track && *choice.track >= 0)
            Product().Karaoke.musicAudioLanguage = *choice.track;
    }
    const bool muted = m_muteButton && m_muteButton->isChecked();
    MusicPlayerSetVolumePercent(m_engine.get(), muted ? 0 : (m_volumeBar ? m_volumeBar->Value() : 100));
    MusicPlayerSetChannelMode(m_engine.get(), m_channelMode, SpectrumRing{m_meter->Ring(), size_t(kMeterBands)});
    MusicPlayerSelectAudioStream(m_engine.get(), Product().Karaoke.musicAudioLanguage);
    CMusicPlayerEngine* engine = m_engine.get();
    m_meter->SetSource([engine] { return engine->GetPosition() / (kUnitsPerSecond / 1000); }, &lock);
    m_meter->Clear();
    m_lastShownPosition = 0;
    ShowTimeLine(true);
    if (m_seekBar) {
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
        m_meter->SetSource({});
        m_meter->Clear();
        stage = SongStartStage::Idle;
        playLocalFile = false;
        refreshMode = TimeLineRefresh::Showing;
        currentSong.Set({});
        startInProgress = false;
        ++startSerial;
    }
    // The stage on the preview stops following this player's meter.
    FeedSpectrumToPreview(0);
    const CAutoLock hold(lock);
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
    m_ktvTitleGraph.reset();
    CloseSong();
}

QString CChildViewMusicBoxViewRightPlayer::GetTimeText(bool refreshDuration)
{
    if (!m_engine)
        return FormatPlayTime(0, 0);
    if (refreshDuration)
        m_duration = m_engine->GetDuration().ValueOr(0);
    const REFERENCE_TIME position = m_engine->GetPosition();
    if (m_duration != 0 && position != m_lastShownPosition) {
        if (m_seekBar)
            m_seekBar->SetValue(int(position / kUnitsPerSecond));
        m_lastShownPosition = position;
    }
    return FormatPlayTime(position, m_duration);
}

void CChildViewMusicBoxViewRightPlayer::ShowTimeLine(bool refreshDuration)
{
    m_title->SetTitle(GetTimeText(refreshDuration), true);
}

void CChildViewMusicBoxViewRightPlayer::ShowRewound()
{
    // The engine reaches the start a moment later, and the timer shows nothing while the song is paused.
    const CAutoLock hold(lock);
    if (m_seekBar)
        m_seekBar->SetValue(0);
    m_lastShownPosition = 0;
    m_title->SetTitle(FormatPlayTime(0, m_duration), true);
}

void CChildViewMusicBoxViewRightPlayer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return QWidget::timerEvent(event);
    RefreshCommandStates();
    const bool playing = m_pauseButton && m_pauseButton->isVisible();
    if (playing && stage == SongStartStage::Idle && refreshMode == TimeLineRefresh::Showing) {
        const CAutoLock hold(lock);
        m_title->SetTitle(GetTimeText(m_duration == 0), false);
        if (m_seekBar && m_duration > 0 && m_seekBar->Value() == 0 && !m_seekBar->isEnabled())
            m_seekBar->setEnabled(true);
    }
}

void CChildViewMusicBoxViewRightPlayer::OnBufferingNotice(int value, const SongRecord& song)
{
    if (!song) {
        m_title->SetTitle(Tr(kMusicPlayerOpeningText));
        return;
    }
    if (song != currentSong.Get()) {
        ShowTimeLine(true);
        return;
    }
    if (refreshMode == TimeLineRefresh::Suspended)
        return;
    if (stage == SongStartStage::Buffering) {
        m_title->SetTitle(value < 0 ? Tr(kMusicPlayerBufferFailureText)
                                    : QString::asprintf(qPrintable(Tr(kMusicPlayerBufferingText)), value));
        return;
    }
    if (value == -1)
        refreshMode = TimeLineRefresh::WaitingForData;
    else if (value == -2)
        refreshMode = TimeLineRefresh::Showing;
    else
        m_title->SetTitle(
            QString::asprintf(qPrintable(Tr(kMusicPlayerBufferingText)), value).replace('%', QStringLiteral("kb/s")));
}

void CChildViewMusicBoxViewRightPlayer::OnStartFailed(uint64_t start, bool buffering)
{
    if (start != startSerial)
        return;
    m_title->SetTitle(Tr(buffering ? kMusicPlayerBufferFailureText : kMusicPlayerOpenFailureText));
    stage = SongStartStage::Idle;
    startInProgress = false;
    currentSong.Set(m_engineSong);
    // The song that played before stays, paused, and can go on.
    SetTransportEnabled(m_engine != nullptr);
}

void CChildViewMusicBoxViewRightPlayer::OnSeek(int value, bool final)
{
    if (!m_seekBar || m_duration <= 0)
        return;
    refreshMode = TimeLineRefresh::Suspended;
    const CAutoLock hold(lock);
    const REFERENCE_TIME position = REFERENCE_TIME(value) * kUnitsPerSecond;
    if (final) {
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ThumbReleased);
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ScrollEnded);
        m_meter->Reset();
    } else if (!m_engineSong || m_engineSong->State() == SongState::Local || IsLocalSongFile(*m_engineSong)) {
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ThumbDragged);
    }
    m_lastShownPosition = position;
}

void CChildViewMusicBoxViewRightPlayer::OnVolume(int value, bool)
{
    const CAutoLock hold(lock);
    if (m_muteButton)
        m_muteButton->setChecked(value == 0);
    MusicPlayerSetVolumePercent(m_engine.get(), value);
    Settings().WriteInt(kSettingsSection, MusicBoxSettings::kVolume, value);
    Settings().WriteInt(kSettingsSection, MusicBoxSettings::kMute, value == 0 ? 1 : 0);
}

void CChildViewMusicBoxViewRightPlayer::OnMute()
{
    const bool muted = m_muteButton && m_muteButton->isChecked();
    const CAutoLock hold(lock);
    MusicPlayerSetVolumePercent(m_engine.get(), muted ? 0 : (m_volumeBar ? m_volumeBar->Value() : 100));
    Settings().WriteInt(kSettingsSection, MusicBoxSettings::kMute, muted ? 1 : 0);
}

void CChildViewMusicBoxViewRightPlayer::OnBand(int band, int position)
{
    if (!m_equalizerButton || !m_equalizerButton->isChecked() || band < 0 || band >= kBandCount)
        return;
    const int value = BandDecibels(position);
    if (value == m_bandValues[size_t(band)])
        return;
    m_bandValues[size_t(band)] = value;
    Settings().WriteInt(kSettingsSection, MusicBoxSettings::kBandFormat.arg(band), value);
    update();
}

void CChildViewMusicBoxViewRightPlayer::OnEqualizer()
{
    const bool shown = m_equalizerButton && m_equalizerButton->isChecked();
    m_meter->setVisible(!shown && !m_meterArea.isEmpty());
    for (AlphaEqualizationSeekbar* bar : m_bandBars)
        if (bar)
            bar->setVisible(shown);
    update();
}

void CChildViewMusicBoxViewRightPlayer::ApplyMenuCommand(int command)
{
    for (const auto& item : kRepeatItems) {
        if (item.command != command)
            continue;
        const CAutoLock hold(lock);
        m_repeatMode = item.mode;
        Settings().WriteInt(kSettingsSection, MusicBoxSettings::kLoop, int(item.mode));
        return;
    }
    for (const auto& item : kChannelItems) {
        if (item.command != command)
            continue;
        m_channelMode = item.mode;
        const CAutoLock hold(lock);
        MusicPlayerSetChannelMode(m_engine.get(), m_channelMode, SpectrumRing{m_meter->Ring(), size_t(kMeterBands)});
        if (m_engine && m_engineSong)
            SaveSongAudioChoice(*m_engineSong, {.channel = int(m_channelMode)});
        return;
    }
    if (command >= kFirstStreamCommand - 1 && command <= kLastStreamCommand) {
        const int stream = command - kFirstStreamCommand;
        const CAutoLock hold(lock);
        MusicPlayerSelectAudioStream(m_engine.get(), stream);
        if (m_engine && m_engineSong && stream >= 0)
            SaveSongAudioChoice(*m_engineSong, {.track = stream});
        if (stream >= 0 && stream != Product().Karaoke.musicAudioLanguage) {
            Product().Karaoke.musicAudioLanguage = stream;
            Settings().WriteInt(kSettingsSection, ProductSettings::kAudioLanguage, stream);
        }
    }
}

namespace {

/// Runs the menu below and to the right of the button, and gives the chosen command, or 0.
int RunMenuAt(QMenu& menu, QWidget* button)
{
    const QPoint corner = button ? button->mapToGlobal(QPoint(button->width(), button->height())) : QCursor::pos();
    const QAction* chosen = menu.exec(corner);
    return chosen ? chosen->data().toInt() : 0;
}

} // namespace

void CChildViewMusicBoxViewRightPlayer::ShowRepeatMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MusicPlayerRepeatMenu"));
    AddModeItems(menu, kRepeatItems, m_repeatMode);
    if (const int command = RunMenuAt(menu, m_repeatButton))
        ApplyMenuCommand(command);
}

void CChildViewMusicBoxViewRightPlayer::ShowChannelMenu()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MusicPlayerChannelMenu"));
    AddModeItems(menu, kChannelItems, m_channelMode);
    {
        const CAutoLock hold(lock);
        MusicPlayerAppendAudioStreamMenu(m_engine.get(), menu);
    }
    if (const int command = RunMenuAt(menu, m_channelButton))
        ApplyMenuCommand(command);
}

void CChildViewMusicBoxViewRightPlayer::PlayRowOf(int row)
{
    ISongRows* list = ShownSongList();
    if (!list)
        return;
    list->EnsureRowVisible(row);
    StartSong(*list, row, false);
}

namespace {

bool IsLocalRow(ISongRows& list, int row)
{
    const SongRecord song = list.SongAtRow(row);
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
    std::vector<int> rows;
    for (int row = 0; row < list->SongRowCount(); ++row)
        if (IsLocalRow(*list, row))
            rows.push_back(row);
    if (!rows.empty())
        PlayRowOf(rows[size_t(RandomInt30()) % rows.size()]);
}

bool CChildViewMusicBoxViewRightPlayer::MeterActive() const
{
    return !(m_equalizerButton && m_equalizerButton->isChecked()) && m_engine && stage == SongStartStage::Idle;
}

void CChildViewMusicBoxViewRightPlayer::mouseMoveEvent(QMouseEvent* event)
{
    const bool overMeter = MeterActive() && m_meterArea.contains(event->position().toPoint());
    setCursor(overMeter ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CChildViewMusicBoxViewRightPlayer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_equalizerButton && m_equalizerButton->isChecked())
        return;
    if (MeterActive() && m_meterArea.contains(event->position().toPoint())) {
        if (m_playButton && m_playButton->isVisible())
            OnMusicPlayerPlay();
        else
            OnMusicPlayerPause();
        return;
    }
    BeginWindowDrag(*this, *event);
}

void CChildViewMusicBoxViewRightPlayer::closeEvent(QCloseEvent* event)
{
    StopPlayer();
    QWidget::closeEvent(event);
}

CChildViewMusicBoxViewRight::CChildViewMusicBoxViewRight(QWidget* parent)
    : QWidget(parent), m_player(new CChildViewMusicBoxViewRightPlayer(this))
{
    setObjectName(QStringLiteral("CChildViewMusicBoxViewRight"));
}

void CChildViewMusicBoxViewRight::resizeEvent(QResizeEvent* event)
{
    m_player->setGeometry(rect());
    QWidget::resizeEvent(event);
}
