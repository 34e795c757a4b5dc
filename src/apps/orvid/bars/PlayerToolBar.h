#pragma once

#include "apps/orvid/bars/PlayerSkinRects.h"
#include "apps/orvid/bars/RepeatMode.h"
#include "filters/decoders/switcher/ChannelMode.h"
#include "platform/ui/Command.h"
#include "platform/ui/UiString.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class AlphaButton;
class CBitmapSlider;
class CommandRouter;
class CPlayerSeekBar;
class CPlayerStatusBar;

/// The setting, in the section "Settings", that holds the play mode button's choice.
inline const QString kRepeatModeSetting = QStringLiteral("MovieLoop");

inline constexpr UiString kDecreaseSpeedText{"Decrease speed", "减速", "減速"};
inline constexpr UiString kIncreaseSpeedText{"Increase speed", "加速", "加速"};
inline constexpr UiString kSkipBackText{"Skip back", "上一个", "上一個"};
inline constexpr UiString kSkipForwardText{"Skip forward", "下一个", "下一個"};
inline constexpr UiString kPlayText{"Play", "播放", "播放"};
inline constexpr UiString kPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kStopText{"Stop", "停止", "停止"};
inline constexpr UiString kChangeSkinText{"Change Skin", "更换皮肤", "更換面板"};
inline constexpr UiString kVolumeOnText{"Volume On", "静音", "靜音"};
inline constexpr UiString kVolumeOffText{"Volume Off", "取消静音", "取消靜音"};
inline constexpr UiString kVolumeTipText{"Volume:%1%", "音量:%1%", "音量:%1%"};

inline constexpr std::array kPlayModeTexts{
    UiString{"Play Current File Only Once", "当前文件播放一次", "目前檔案播放一次"},
    UiString{"Repeat Current File", "重复播放当前文件", "重複播放目前檔案"},
    UiString{"Random Playlist", "随机播放列表", "隨機播放清單"},
    UiString{"Repeat Playlist", "循环播放列表", "循環播放清單"},
};

/// The skinned strip at the bottom of the player: the transport buttons, mute, the play-mode and audio-channel
/// buttons, the volume slider, and the seek bar and the status lines as its children. The main window owns it, runs
/// its buttons' commands and calls its operations.
class CPlayerToolBar : public QWidget {
    Q_OBJECT

public:
    /// Reads the play mode and the skin's rectangles and pictures; makes no window. `commands` must outlive the bar.
    explicit CPlayerToolBar(CommandRouter& commands);
    ~CPlayerToolBar() override;

    bool Create(QWidget& parent);

    /// Hundredths of a decibel, -10000 (silent) to 0.
    int GetVolume() const;
    /// Moves the slider and reports it as if the user had.
    void SetVolume(int position);
    bool IsMuted() const { return m_muted; }
    void SetMute(bool muted);

    void ShowPauseButton();
    void ShowPlayButton();

    /// The main window steps it.
    ChannelMode AudioChannelMode() const { return m_audioChannelMode; }
    void SetAudioChannelMode(ChannelMode mode);
    RepeatMode PlayMode() const { return m_playMode; }
    void SetPlayMode(RepeatMode mode);

    /// The slider's position as the tip shows it: 0 at 2 or less.
    int VolumePercent() const { return m_volumePercent; }
    const PlayerSkinRects& SkinRects() const { return m_rects; }
    CPlayerSeekBar& SeekBar() const { return *m_seekBar; }
    CPlayerStatusBar& StatusBar() const { return *m_statusBar; }
    CBitmapSlider& VolumeSlider() const { return *m_slider; }
    /// Null for a command without a button.
    AlphaButton* Button(Command command) const;

    /// The slider's position 1..100 on a logarithmic scale, in hundredths of a decibel.
    static int VolumeOfPosition(int position);

    QSize sizeHint() const override;

Q_SIGNALS:
    /// The volume slider moved: the main window reads `GetVolume` and applies it.
    void VolumeScrolled(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    /// The buttons' and the volume's tips follow the interface language.
    void changeEvent(QEvent* event) override;

private:
    struct ModeImages {
        QImage normal;
        QImage active;
    };
    struct SkinnedButton {
        AlphaButton* button = nullptr;
        Command command = Command::None;
        QRect imagePos;
    };

    void LoadSkinMetrics();
    void AddCommands();
    void CreateSkinButtons();
    void CreateSlider();
    void PlaceSkinControls();
    void OnSliderMoving(int controlId);
    void UpdatePlayModeButton();
    void UpdateAudioChannelButton();
    void UpdateModeButton(Command command, const ModeImages& images, const UiString& text);
    void UpdateVolumeTip();

    CommandRouter& m_commands;
    PlayerSkinRects m_rects;
    std::array<QImage, 4> m_sliderImages;
    std::array<ModeImages, kRepeatModeCount> m_playModeImages;
    std::array<ModeImages, kChannelModeCount> m_channelImages;
    std::vector<SkinnedButton> m_buttons;
    CBitmapSlider* m_slider = nullptr;
    CPlayerSeekBar* m_seekBar = nullptr;
    CPlayerStatusBar* m_statusBar = nullptr;
    int m_volumePercent = 0;
    bool m_muted = false;
    ChannelMode m_audioChannelMode{}; ///< Stereo.
    RepeatMode m_playMode = RepeatMode::RepeatFile;
};
