#pragma once

// The music box's mini player: play and pause, previous and next song, repeat and channel modes, mute and volume, a
// seek bar, the time and status line, a spectrum meter that gives way to a five-band equaliser, and three buttons that
// drive the recorder. It owns the engine of the song being played and keeps the karaoke song state in step with it.

#include "filters/decoders/switcher/ChannelMode.h"
#include "musicbox/MusicPlayerEngine.h"
#include "musicbox/player/SongDownload.h"
#include "platform/base/Guarded.h"
#include "platform/base/Sync.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>

class AlphaButton;
class AlphaEqualizationSeekbar;
class AlphaSeekbar;
class AlphaSpectrumMeter;
class AlphaTitle;
class CSourceGraph;

inline constexpr UiString kMusicPlayerPlayText{"Play", "播放", "播放"};
inline constexpr UiString kMusicPlayerPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kMusicPlayerLastText{"Previous Song", "上一首", "上一首"};
inline constexpr UiString kMusicPlayerNextText{"Next Song", "下一首", "下一首"};
inline constexpr UiString kMusicPlayerEqualizerText{"Equalizer", "均衡器", "等化器"};
inline constexpr UiString kMusicPlayerRepeatText{"Repeat Mode", "循环模式", "循環模式"};
inline constexpr UiString kMusicPlayerChannelText{"Audio Channel", "声道", "聲道"};
inline constexpr UiString kMusicPlayerMuteText{"Mute", "静音", "靜音"};
inline constexpr UiString kMusicPlayerRecordText{"Record", "录制", "錄製"};
inline constexpr UiString kMusicPlayerRecordPauseText{"Pause Recording", "暂停录制", "暫停錄製"};
inline constexpr UiString kMusicPlayerRecordStopText{"Stop Recording", "停止录制", "停止錄製"};
inline constexpr UiString kMusicPlayerOpeningText{"Opening...", "正在打开...", "正在開啟..."};
inline constexpr UiString kMusicPlayerBufferingText{"Buffering...(%d%%)", "正在缓冲...(%d%%)", "正在緩衝...(%d%%)"};
inline constexpr UiString kMusicPlayerBufferFailureText{"Buffering... Failure", "缓冲... 失败", "緩衝... 失敗"};
inline constexpr UiString kMusicPlayerOpenFailureText{"Cannot open the song", "无法打开歌曲", "無法開啟歌曲"};
inline constexpr UiString kMusicPlayerCannotDownloadText{"The song cannot be downloaded: its data stays damaged",
                                                         "无法下载这首歌曲：数据一直有误",
                                                         "無法下載這首歌曲：資料一直有誤"};
inline constexpr UiString kRepeatOnceText{"Play Current File Only Once", "仅播放一次", "僅播放一次"};
inline constexpr UiString kRepeatSongText{"Repeat Current File", "单曲循环", "單曲循環"};
inline constexpr UiString kRepeatRandomText{"Random Playlist", "随机播放", "隨機播放"};
inline constexpr UiString kRepeatListText{"Repeat Playlist", "列表循环", "列表循環"};

/// Setting names of the mini player, in the section "Settings". The misspelt three are what stored settings use.
namespace MusicBoxSettings {
inline const QString kLoop = QStringLiteral("MusicBixLoop");
inline const QString kVolume = QStringLiteral("MusicBixVol");
inline const QString kMute = QStringLiteral("MusicBixMute");
inline const QString kBandFormat = QStringLiteral("EQdb%1");
} // namespace MusicBoxSettings

/// What the mini player's three recorder buttons do: the record pane's record, pause and stop. The application sets
/// them; while unset the buttons do nothing.
struct MusicBoxRecorder {
    std::function<void()> record;
    std::function<void()> pause;
    std::function<void()> stop;
};
void SetMusicBoxRecorder(MusicBoxRecorder recorder);
/// Brings the recorder buttons of the mini player, when there is one, to the recording's state.
void RefreshMusicBoxRecordButtons();

/// What a song start is doing.
enum class SongStartStage : int { Idle = 0, Buffering = 1, Opening = 2 };

/// How the timer treats the time line.
enum class TimeLineRefresh : int { Suspended = 0, Showing = 1, WaitingForData = 2 };

class CChildViewMusicBoxViewRightPlayer : public QWidget {
    Q_OBJECT

public:
    enum CommandId {
        kPlayCommand = 33436,
        kPauseCommand = 33437,
        kLastCommand = 33438,
        kNextCommand = 33439,
        kEqualizerCommand = 33440,
        kRepeatCommand = 33441,
        kChannelCommand = 33442,
        kMuteCommand = 33443,
        kRecordCommand = 24729,
        kRecordPauseCommand = 24730,
        kRecordStopCommand = 24731,
        // The repeat menu's choices.
        kRepeatOnceCommand = 33371,
        kRepeatSongCommand = 33372,
        kRepeatListCommand = 33373,
        kRepeatRandomCommand = 33374,
        // The channel menu's choices.
        kChannelStereoCommand = int(ChannelMenuCommand(ChannelMode::Stereo)),
        kChannelLeftCommand = int(ChannelMenuCommand(ChannelMode::Left)),
        kChannelRightCommand = int(ChannelMenuCommand(ChannelMode::Right)),
        kChannelRemoveVocalCommand = int(ChannelMenuCommand(ChannelMode::RemoveVocal)),
    };
    /// The channel menu's audio streams after its choices: the first stream's command plus the stream's index.
    static constexpr int kFirstAudioStreamCommand = 2201;
    static constexpr int kLastAudioStreamCommand = 2298;
    static constexpr int kSeekBarId = 24705;
    static constexpr int kVolumeBarId = 24708;
    static constexpr int kTimerId = 24706;
    static constexpr int kTimerMilliseconds = 500;
    static constexpr int kBandCount = 5;
    static constexpr int kMeterBands = 30;

    explicit CChildViewMusicBoxViewRightPlayer(QWidget* parent = nullptr);
    ~CChildViewMusicBoxViewRightPlayer() override;

    /// The mini player, while one exists.
    static CChildViewMusicBoxViewRightPlayer* Instance();

    /// Kills the timer, deletes the karaoke title graph and closes the song. When the main window closes.
    void StopPlayer();
    /// Closes the song: no engine, no time, the lyrics gone.
    void CloseSong();
    void OnMusicPlayerPlay();
    void OnMusicPlayerPause();
    void PlayPreviousSong();
    void PlayNextSong();
    void PlayRandomSong();

    /// Whether the command may run now, and whether it shows as checked.
    bool IsCommandEnabled(CommandId command) const;
    bool IsCommandChecked(CommandId command) const;
    /// Runs the command when its update says it is enabled.
    void RunCommand(CommandId command);
    /// What a choice of the repeat or channel menu does: a repeat or channel mode runs as its command, an audio stream
    /// is selected, and 0, no choice, does nothing.
    void ApplyMenuCommand(int command);
    /// Play, pause and the seek bar, which a start disables until its song is there.
    void SetTransportEnabled(bool enabled);
    /// Where an engine made for this player reports. Any thread.
    MusicPlayerWindow EngineWindow();

    /// A start thread's request with the engine it prepared; null only clears the start.
    void OnPlayRequest(std::unique_ptr<MUSIC_PLAY_REQUEST> request);
    /// Progress of the song's start: a percentage, -1 or -2 for waits of a streamed song that plays; a null song while
    /// the file starts opening.
    void OnBufferingNotice(int value, const SongRecord& song);
    /// The start `start` failed: its song did not arrive or did not open. Ignored once a later start runs.
    void OnStartFailed(uint64_t start, bool buffering);
    /// The song's download failed, as `text` says; shown unless another song plays or starts meanwhile.
    void ShowDownloadFailure(const SongRecord& song, const QString& text);

    /// The engine of the song being played; the song download seeks it for a replay. UI thread.
    CMusicPlayerEngine* engine() const { return m_engine.get(); }
    /// The song that `engine` plays.
    SongRecord engineSong() const { return m_engineSong; }

    /// The lock round the engine pointer and every engine call, and the controls' drawing.
    CCritSec lock;

    // Written by the song list and its start threads.
    std::atomic<bool> autoRecord = false;
    std::atomic<bool> playLocalFile = false;
    std::atomic<bool> startInProgress = false;
    std::atomic<SongStartStage> stage = SongStartStage::Idle;
    /// The song whose progress is shown; the start threads give up once it changes.
    Guarded<SongRecord> currentSong;
    /// Counts the starts, so that a start thread and its notices stay with their own start.
    std::atomic<uint64_t> startSerial = 0;

    std::atomic<TimeLineRefresh> refreshMode = TimeLineRefresh::Showing;
    MusicRepeatMode repeatMode() const { return m_repeatMode; }
    ChannelMode channelMode() const { return m_channelMode; }
    int bandValue(int band) const { return m_bandValues.at(size_t(band)); }

    /// Controls, for the song download and the tests; null when the skin lacks their pictures.
    AlphaButton* playButton() const { return m_playButton; }
    AlphaButton* pauseButton() const { return m_pauseButton; }
    AlphaSeekbar* seekBar() const { return m_seekBar; }
    AlphaSeekbar* volumeBar() const { return m_volumeBar; }
    AlphaTitle* title() const { return m_title; }
    AlphaSpectrumMeter* meter() const { return m_meter; }
    AlphaButton* muteButton() const { return m_muteButton; }
    AlphaButton* equalizerButton() const { return m_equalizerButton; }
    /// Brings the buttons of the recorder to the recording's state.
    void RefreshCommandStates();

Q_SIGNALS:
    /// A song began to play in the engine.
    void SongBegun(const QString& path);
    /// The engine is gone: the song was closed, or the next one did not open.
    void SongClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// Sets the repeat or channel mode that the menu command chooses.
    void ApplyModeChoice(CommandId command);
    void CreateControls();
    AlphaButton* MakeButton(CommandId command, const QString& skinKey, const UiString& tip, bool checkable,
                            bool enabled);
    AlphaSeekbar* MakeSlider(int id, const QString& key);
    void LoadSettings();
    /// Starts the first local row after the playing one, going round the list in `direction` (1 or -1).
    void PlayLocalRowFromPlaying(int direction);
    bool OpenSong(const QString& path, const SongRecord& song, std::unique_ptr<CMusicPlayerEngine> prepared);
    void BeginSong(MUSIC_PLAY_REQUEST& request);
    QString GetTimeText(bool refreshDuration);
    void ShowTimeLine(bool refreshDuration);
    /// The time line of a song that has ended and gone back to its start, paused.
    void ShowRewound();
    void StartTimer();
    void KillTimer();
    void OnSeek(int value, bool final);
    void OnVolume(int value, bool final);
    void OnBand(int band, int position);
    void OnEqualizer();
    void OnMute();
    void ShowRepeatMenu();
    void ShowChannelMenu();
    void ShowPlaying(bool playing);
    void OnNotice(MusicPlayerNotice notice);
    void OnAfterEnd(bool play);
    void PlayRowOf(int row);
    void DoLayout();
    void BuildBackground(const QString& imagePath = {});
    /// Starts the recording that the song list asked for with the song.
    void StartAutoRecording();
    bool MeterActive() const;

    AlphaButton* m_recordButton = nullptr;
    AlphaButton* m_recordPauseButton = nullptr;
    AlphaButton* m_recordStopButton = nullptr;
    AlphaButton* m_playButton = nullptr;
    AlphaButton* m_pauseButton = nullptr;
    AlphaButton* m_lastButton = nullptr;
    AlphaButton* m_nextButton = nullptr;
    AlphaButton* m_repeatButton = nullptr;
    AlphaButton* m_channelButton = nullptr;
    AlphaButton* m_muteButton = nullptr;
    AlphaButton* m_equalizerButton = nullptr;
    AlphaSeekbar* m_seekBar = nullptr;
    AlphaSeekbar* m_volumeBar = nullptr;
    std::array<int, kBandCount> m_bandValues{};
    std::array<AlphaEqualizationSeekbar*, kBandCount> m_bandBars{};
    AlphaTitle* m_title = nullptr;
    AlphaSpectrumMeter* m_meter = nullptr;

    std::unique_ptr<CMusicPlayerEngine> m_engine;
    SongRecord m_engineSong;
    std::unique_ptr<CSourceGraph> m_ktvTitleGraph;
    QImage m_background;
    int m_volumeRow = 16;
    int m_seekRow = 16;
    int m_barGap = 1;
    int m_row = 25;
    float m_lightStep = 25.0f;
    float m_darkStep = -20.0f;
    float m_buttonSpan = 0.7f;
    float m_radius = 5.0f;
    float m_titleScale = 2.0f;
    float m_curveScale = 0.8f;
    int m_timerId = 0;
    /// The recording that a song started with it runs: the song's end stops it.
    bool m_autoRecording = false;
    REFERENCE_TIME m_lastShownPosition = 0;
    REFERENCE_TIME m_duration = 0;
    ChannelMode m_channelMode = ChannelMode::Stereo;
    MusicRepeatMode m_repeatMode = MusicRepeatMode::Song;
    QRect m_meterArea;
    LanguageTexts m_texts{*this};
};

/// The container that the category tree holds: the mini player over its whole area.
class CChildViewMusicBoxViewRight : public QWidget {
    Q_OBJECT

public:
    explicit CChildViewMusicBoxViewRight(QWidget* parent = nullptr);

    CChildViewMusicBoxViewRightPlayer& Player() { return *m_player; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CChildViewMusicBoxViewRightPlayer* m_player = nullptr;
};
