/*
 * Builds the mini player's controls from skin pictures, turns their clicks into commands, and
 * passes play, pause, seek and volume to the song engine. Button clicks go through RunCommand,
 * which checks that the command is enabled, runs it and then refreshes the recorder buttons. The
 * engine answers through the callbacks of EngineWindow, which move its events to the player's own
 * thread before they touch a widget. A timer repaints the time line while a song plays, and
 * refreshMode, stage and startSerial decide whether a tick or a late notice may still write to the
 * title. Controls whose pictures the skin lacks stay null, so code that uses them tests the
 * pointer first.
 */
#include "musicbox/player/MusicBoxPlayer.h"

#include "content/DspModule.h"
#include "content/ProductContext.h"
#include "musicbox/BtEntryPoints.h"
#include "preview/SourceGraphs.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaEqualizationSeekbar.h"
#include "skin/AlphaSeekbar.h"
#include "skin/AlphaSpectrumMeter.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/WindowDrag.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimerEvent>

#include <utility>

namespace {

const QString kSkinSection = QStringLiteral("Ctrl.MusicBox");

// Set as the constructor's last step and cleared by the destructor of the same player, so
// RefreshMusicBoxRecordButtons finds null while the controls are still being made.
CChildViewMusicBoxViewRightPlayer* g_player = nullptr;

// Built on first use, so the actions can be set before a player exists and do not depend on the
// order in which globals are constructed.
MusicBoxRecorder& Recorder()
{
    static MusicBoxRecorder recorder;
    return recorder;
}

/// A band slider's position as decibels, +15 at the top and -15 at the bottom.
int BandDecibels(int position)
{
    // Integer division drops the fraction toward zero, which gives the middle of the slider a flat
    // zone: 50 - 53 = -3, times 15 is -45, over 50 is 0, so positions 47 to 53 all read 0 dB.
    // Position 54 is the first to read -1.
    return int((50 - position) * 15 / 50);
}

int BandPosition(int decibels)
{
    // The clamp keeps the result within 0 to 100 whatever was passed in. For 6 dB, 6 * 50 / 15 =
    // 20, so the slider stands at 30.
    return 50 - std::clamp(decibels, -15, 15) * 50 / 15;
}

} // namespace

// A player that already exists picks up the new actions as well, because its buttons look them up
// at the moment of the press.
void SetMusicBoxRecorder(MusicBoxRecorder recorder)
{
    Recorder() = std::move(recorder);
}

void RefreshMusicBoxRecordButtons()
{
    if (g_player)
        g_player->RefreshCommandStates();
}

// Claims the recording for the song only when none was taken before the call and one is taken
// after it. A recording the user had running beforehand leaves m_autoRecording false, so the
// song's end does not stop it.
void CChildViewMusicBoxViewRightPlayer::StartAutoRecording()
{
    // Has to be read before record() runs, since that call may change the very state it looks at.
    const bool idle = !Product().Recording.preview.state.IsTaken();
    if (Recorder().record)
        Recorder().record();
    // The song list named the recording after the song: that name is for this start alone, whether it recorded.
    Product().Recording.namePrefix.Set(QString());
    // A start that still waits for its sound belongs to the song as well.
    m_autoRecording = idle && Product().Recording.preview.state.IsTaken();
}

CChildViewMusicBoxViewRightPlayer::CChildViewMusicBoxViewRightPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CChildViewMusicBoxViewRightPlayerExClass"));
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor over
    // the meter would not appear on a plain hover.
    setMouseTracking(true);
    const bool wide = Product().CameraConfig.width > 320;
    m_titleScale = wide ? 2.0f : 1.5f;
    m_curveScale = wide ? 0.8f : 0.5f;
    // The controls come before LoadSettings, which puts the stored volume, mute and band values on
    // them and skips those that are null.
    CreateControls();
    LoadSettings();
    LoadDspModuleRegister();
    g_player = this;
}

CChildViewMusicBoxViewRightPlayer::~CChildViewMusicBoxViewRightPlayer()
{
    StopPlayer();
    // If another player was made after this one, the pointer is that player's and must survive
    // this destructor.
    if (g_player == this)
        g_player = nullptr;
}

CChildViewMusicBoxViewRightPlayer* CChildViewMusicBoxViewRightPlayer::Instance()
{
    return g_player;
}

// Returns null when the skin has no picture for the key. The object name is the skin key. A
// checkable button has already switched its check mark when clicked arrives, so the command
// handlers read the new state from isChecked().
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
        // A strip 30 wide and 80 high is cut into four looks of 30 by 20, starting at heights 0,
        // 20, 40 and 60. One of 120 by 20 fails the test and goes whole to LoadImages.
        const int h = strip.height() / 4;
        const auto look = [&](int i) { return strip.copy(0, i * h, strip.width(), h); };
        button->SetImages(look(0), look(1), look(2), look(3));
    } else {
        button->LoadImages(strip);
    }
    button->resize(button->NormalImage().size());
    m_texts.Set(*button, &AlphaButton::SetTooltipText, tip);
    button->setCheckable(checkable);
    button->setEnabled(enabled);
    connect(button, &QAbstractButton::clicked, this, [this, command] { RunCommand(command); });
    return button;
}

// Needs the track, the fill and the handle; with one of them missing there is no slider and null
// is returned. Height comes from the tallest of the three, while the width is left as it was.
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
    // Play and pause start disabled, and SetTransportEnabled turns them on. IsCommandEnabled reads
    // these same buttons, so the commands are refused for as long as the buttons are off.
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
        // The five sliders share one set of pictures, so a missing picture leaves every entry of
        // m_bandBars null and the band values at 0.
        if (track.isNull() || fill.isNull() || handle.isNull())
            break;
        auto* bar = new AlphaEqualizationSeekbar(band, this);
        bar->setObjectName(QStringLiteral("MusicPlayerEQSeekbar%1").arg(band));
        bar->SetImages(track, fill, handle);
        bar->SetLabels(QString::fromLatin1(kLabels[size_t(band)].first),
                       QString::fromLatin1(kLabels[size_t(band)].second));
        bar->resize(bar->ImageWidth(), bar->height());
        // The bands stay hidden until OnEqualizer shows them in place of the meter.
        bar->hide();
        connect(bar, &AlphaEqualizationSeekbar::PositionChanged, this, &CChildViewMusicBoxViewRightPlayer::OnBand);
        m_bandBars[size_t(band)] = bar;
        // The slider's initial position supplies the default that LoadSettings uses when no value
        // is stored for the band.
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
    // Play and pause take turns: one of the two is hidden, and ShowPlaying swaps them. Which one
    // is visible also serves as the player's playing flag.
    if (m_pauseButton)
        m_pauseButton->hide();

    m_title = new AlphaTitle(this);
    m_title->setObjectName(QStringLiteral("MusicPlayerTitle"));
    m_title->SetTitle(GetTimeText(false));
    m_meter = new AlphaSpectrumMeter(this);
    m_meter->setObjectName(QStringLiteral("MusicPlayerMeter"));
    // Presses and moves over the meter fall through to the player, whose mouse handlers test
    // m_meterArea themselves.
    m_meter->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CChildViewMusicBoxViewRightPlayer::LoadSettings()
{
    const int loop = Product().Settings.ReadInt(kSettingsSection, MusicBoxSettings::kLoop, 1);
    // The cast is made only for 0 to 3, so a stored 7 becomes Song instead of an enum value
    // without a meaning.
    m_repeatMode = loop >= 0 && loop <= 3 ? MusicRepeatMode(loop) : MusicRepeatMode::Song;
    if (m_volumeBar)
        m_volumeBar->SetValue(Product().Settings.ReadInt(kSettingsSection, MusicBoxSettings::kVolume, 100));
    if (m_muteButton)
        m_muteButton->setChecked(Product().Settings.ReadInt(kSettingsSection, MusicBoxSettings::kMute, 0) != 0);
    // The stored band values come back, so that the curve is the one the user left.
    for (int band = 0; band < kBandCount; ++band) {
        AlphaEqualizationSeekbar* bar = m_bandBars[size_t(band)];
        if (!bar)
            continue;
        const int stored = Product().Settings.ReadInt(kSettingsSection, MusicBoxSettings::kBandFormat.arg(band),
                                                      m_bandValues[size_t(band)]);
        // The decibel value is kept from the setting and not read back from the slider, because
        // the two roundings do not cancel: 4 dB gives position 37, and 37 converts to 3 dB.
        m_bandValues[size_t(band)] = std::clamp(stored, -15, 15);
        bar->SetPosition(BandPosition(m_bandValues[size_t(band)]));
    }
    Product().Karaoke.musicAudioLanguage =
        Product().Settings.ReadInt(kSettingsSection, ProductSettings::kAudioLanguage, 0);
}

// Play and pause follow their own buttons, the recorder commands follow the shared recording
// state, and commands without a case of their own are always enabled.
bool CChildViewMusicBoxViewRightPlayer::IsCommandEnabled(CommandId command) const
{
    const RecordingState& recorder = Product().Recording.preview.state;
    switch (command) {
    case kPlayCommand:
        return m_playButton && m_playButton->isEnabled();
    case kPauseCommand:
        return m_pauseButton && m_pauseButton->isEnabled();
    case kRecordCommand:
        return recorder.IsEnabled(RecordCommand::Record);
    case kRecordPauseCommand:
        return recorder.IsEnabled(RecordCommand::Pause);
    case kRecordStopCommand:
        return recorder.IsEnabled(RecordCommand::Stop);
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
        return recorder.IsChecked(RecordCommand::Record);
    case kRecordPauseCommand:
        return recorder.IsChecked(RecordCommand::Pause);
    default:
        return false;
    }
}

// Besides the timer, RunCommand and RefreshMusicBoxRecordButtons call this, so the recorder
// buttons follow a recording that was started or stopped elsewhere.
void CChildViewMusicBoxViewRightPlayer::RefreshCommandStates()
{
    // Once the recording is over the song's claim on it ends too; otherwise the song's end would
    // stop a recording that the user started later by hand.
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
    // The state is checked again at the moment of running, since it may have changed after the
    // button was last refreshed. The refresh also takes back the check mark that the click itself
    // put on a checkable recorder button.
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
    case kRepeatOnceCommand:
    case kRepeatSongCommand:
    case kRepeatListCommand:
    case kRepeatRandomCommand:
    case kChannelStereoCommand:
    case kChannelLeftCommand:
    case kChannelRightCommand:
    case kChannelRemoveVocalCommand:
        ApplyModeChoice(command);
        break;
    }
    RefreshCommandStates();
}

// Hiding one button and showing the other is what timerEvent and mousePressEvent later read as
// playing or paused, so a change of transport state has to pass through here.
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

// Used when the song has gone back to its start: the lyric counter returns to 0 with it, and the
// song then plays again or stays paused.
void CChildViewMusicBoxViewRightPlayer::OnAfterEnd(bool play)
{
    {
        // The karaoke lock is let go at the end of this block, before play or pause takes the
        // player's own lock, so the two are not held together here.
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
        // Pausing comes first: it hides the pause button, after which timer ticks leave the title
        // alone and the rewound time stays in place.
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
        // Ends the suspension that OnSeek began, and the timer may write the time again.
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
                // With the player as context object, Qt runs the inner function in the player's
                // thread when the caller is on another one. The pointer is tested again inside
                // because the player may be destroyed between posting and running.
                QMetaObject::invokeMethod(self, [self] {
                    if (!self)
                        return;
                    bool ended = false;
                    {
                        // The lock covers the engine call alone. It is released before stop() runs
                        // the application's code, which may take time or come back into the
                        // player.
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
    // A second call keeps the running timer, because a new one would overwrite the id and the old
    // timer could no longer be killed.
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

// The seek bar also needs a known duration. For a song whose length is not known yet it stays off
// here, and timerEvent enables it once the length arrives.
void CChildViewMusicBoxViewRightPlayer::SetTransportEnabled(bool enabled)
{
    if (m_playButton)
        m_playButton->setEnabled(enabled);
    if (m_pauseButton)
        m_pauseButton->setEnabled(enabled);
    if (m_seekBar)
        m_seekBar->setEnabled(enabled && m_duration > 0);
}

// Besides building the text, this moves the seek bar to the engine's position in whole seconds, so
// 125.7 seconds puts it at 125. An unchanged position leaves the bar alone. Without an engine the
// result is a zero time and the stored duration is not touched.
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
    // QWidget may run timers of its own, and those have to reach the base class.
    if (event->timerId() != m_timerId)
        return QWidget::timerEvent(event);
    RefreshCommandStates();
    const bool playing = m_pauseButton && m_pauseButton->isVisible();
    // Nothing is written while a song is starting, after a seek, or while a stream waits for data,
    // because the title then belongs to other messages. isVisible is also false when a parent is
    // hidden, so an unseen player skips this work.
    if (playing && stage == SongStartStage::Idle && refreshMode == TimeLineRefresh::Showing) {
        const CAutoLock hold(lock);
        // A streamed song whose sound waits for its download: the time stands, and the download's progress shows.
        if (m_engine && m_engine->IsStalled() && m_engineSong) {
            BtTorrentStatus status;
            BtEngineGetTorrentStatus(&status, m_engineSong.get(), nullptr);
            m_title->SetTitle(BtEngineTorrentFailed(m_engineSong->infoHash)
                                  ? Tr(kMusicPlayerCannotDownloadText)
                                  : QString::asprintf(qPrintable(Tr(kMusicPlayerBufferingText)), status.percent),
                              false);
            return;
        }
        // The engine is asked for the duration only until it reports one other than 0.
        m_title->SetTitle(GetTimeText(m_duration == 0), false);
        if (m_seekBar && m_duration > 0 && m_seekBar->Value() == 0 && !m_seekBar->isEnabled())
            m_seekBar->setEnabled(true);
    }
}

// The checks run from the widest case to the narrowest: no song yet, a notice for a song that is
// no longer current, a suspended time line, a start that is buffering, and last a song that
// already plays. In that last case -1 stops the timer from writing the time, and -2 lets it write
// again.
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
        // While a start is buffering the value is a percentage, so 42 shows as "Buffering...(42%)"
        // and a negative value shows the failure text.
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

void CChildViewMusicBoxViewRightPlayer::ShowDownloadFailure(const SongRecord& song, const QString& text)
{
    const SongRecord current = currentSong.Get();
    // The text is shown when the failed song is the current one, or when there is neither a
    // current song nor an engine whose time line it would cover.
    if ((current && current != song) || (!current && m_engine))
        return;
    m_title->SetTitle(text);
}

void CChildViewMusicBoxViewRightPlayer::OnStartFailed(uint64_t start, bool buffering)
{
    // If start 4 reports its failure after start 5 has begun, the numbers differ and the title,
    // the stage and the buttons stay with start 5.
    if (start != startSerial)
        return;
    // Read before currentSong goes back to the engine's song below, since the download check needs
    // the song that failed.
    const SongRecord song = currentSong.Get();
    if (buffering && song && BtEngineTorrentFailed(song->infoHash))
        m_title->SetTitle(Tr(kMusicPlayerCannotDownloadText));
    else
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
    // Keeps the timer from writing the old time while the engine is still moving; the SeekEnded
    // notice sets it back to Showing.
    refreshMode = TimeLineRefresh::Suspended;
    const CAutoLock hold(lock);
    // The cast comes first so that the product is computed in 64 bits: in units of 100 ns, 215
    // seconds already exceed a 32-bit int.
    const REFERENCE_TIME position = REFERENCE_TIME(value) * kUnitsPerSecond;
    if (final) {
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ThumbReleased);
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ScrollEnded);
        m_meter->Reset();
    } else if (!m_engineSong || m_engineSong->State() == SongState::Local || IsLocalSongFile(*m_engineSong)) {
        MusicPlayerSeek(m_engine.get(), position, SeekReason::ThumbDragged);
    }
    // GetTimeText compares against this, so the bar is not moved again while the engine reports
    // exactly the position just chosen.
    m_lastShownPosition = position;
}

// Volume 0 and mute count as the same state here: dragging to 0 checks the mute button, and any
// other value unchecks it. setChecked does not emit clicked, so OnMute is not triggered.
void CChildViewMusicBoxViewRightPlayer::OnVolume(int value, bool)
{
    const CAutoLock hold(lock);
    if (m_muteButton)
        m_muteButton->setChecked(value == 0);
    MusicPlayerSetVolumePercent(m_engine.get(), value);
    Product().Settings.WriteInt(kSettingsSection, MusicBoxSettings::kVolume, value);
    Product().Settings.WriteInt(kSettingsSection, MusicBoxSettings::kMute, value == 0 ? 1 : 0);
}

// Leaves the volume slider and its setting alone, so that with the slider at 70 muting sends 0 and
// unmuting sends 70 again. Without a slider, unmuting goes to 100.
void CChildViewMusicBoxViewRightPlayer::OnMute()
{
    const bool muted = m_muteButton && m_muteButton->isChecked();
    const CAutoLock hold(lock);
    MusicPlayerSetVolumePercent(m_engine.get(), muted ? 0 : (m_volumeBar ? m_volumeBar->Value() : 100));
    Product().Settings.WriteInt(kSettingsSection, MusicBoxSettings::kMute, muted ? 1 : 0);
}

// Positions are ignored while the equaliser is not shown, so restoring the sliders from the
// settings at start writes nothing back. Moves within one decibel step, such as 50 to 52, which
// both read 0 dB, cause neither a write nor a repaint.
void CChildViewMusicBoxViewRightPlayer::OnBand(int band, int position)
{
    if (!m_equalizerButton || !m_equalizerButton->isChecked() || band < 0 || band >= kBandCount)
        return;
    const int value = BandDecibels(position);
    if (value == m_bandValues[size_t(band)])
        return;
    m_bandValues[size_t(band)] = value;
    Product().Settings.WriteInt(kSettingsSection, MusicBoxSettings::kBandFormat.arg(band), value);
    update();
}

void CChildViewMusicBoxViewRightPlayer::OnEqualizer()
{
    const bool shown = m_equalizerButton && m_equalizerButton->isChecked();
    // An empty meter area means the layout gives the meter no room, so it stays hidden even with
    // the equaliser off.
    m_meter->setVisible(!shown && !m_meterArea.isEmpty());
    for (AlphaEqualizationSeekbar* bar : m_bandBars)
        if (bar)
            bar->setVisible(shown);
    update();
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
    // With the equaliser open, a press on the background neither toggles playback nor drags the
    // window.
    if (m_equalizerButton && m_equalizerButton->isChecked())
        return;
    // A click on the meter acts as play or pause, whichever button is visible; a press elsewhere
    // on the background moves the window.
    if (MeterActive() && m_meterArea.contains(event->position().toPoint())) {
        if (m_playButton && m_playButton->isVisible())
            OnMusicPlayerPlay();
        else
            OnMusicPlayerPause();
        return;
    }
    BeginWindowDrag(*this, *event);
}

// The destructor calls StopPlayer as well, so it has to bear running a second time on a player
// that is already stopped.
void CChildViewMusicBoxViewRightPlayer::closeEvent(QCloseEvent* event)
{
    StopPlayer();
    QWidget::closeEvent(event);
}

// The player is a Qt child of this widget and is deleted with it, so the plain pointer needs no
// delete.
CChildViewMusicBoxViewRight::CChildViewMusicBoxViewRight(QWidget* parent)
    : QWidget(parent), m_player(new CChildViewMusicBoxViewRightPlayer(this))
{
    setObjectName(QStringLiteral("CChildViewMusicBoxViewRight"));
}

void CChildViewMusicBoxViewRight::resizeEvent(QResizeEvent* event)
{
    // No layout object is used; the player gets its size here, each time the container's changes.
    m_player->setGeometry(rect());
    QWidget::resizeEvent(event);
}
