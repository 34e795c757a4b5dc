#pragma once

// The karaoke pane: the song being sung, and how its lyrics look. Its values live in the product's karaoke state,
// where the preview and the title layer read them; the pane stores them in the settings.

#include "musicbox/KaraokeSongPlayer.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

inline constexpr UiString kKtvOpenSongText{"Open Song...", "打开歌曲...", "開啟歌曲..."};
inline constexpr UiString kKtvShowLyricsText{"Show Lyrics", "显示歌词", "顯示歌詞"};
inline constexpr UiString kKtvLyricModeText{"Lyric Style", "歌词样式", "歌詞樣式"};
inline constexpr UiString kKtvModeLineText{"Current Line", "当前行", "目前行"};
inline constexpr UiString kKtvModeTwoLinesText{"Two Lines", "双行", "雙行"};
inline constexpr UiString kKtvModeScrollText{"Scrolling", "滚动", "捲動"};
inline constexpr UiString kKtvFontText{"Font...", "字体...", "字型..."};
inline constexpr UiString kKtvColourText{"Colour...", "颜色...", "顏色..."};
inline constexpr UiString kKtvOffsetText{"Lyric Offset (ms)", "歌词偏移(毫秒)", "歌詞偏移(毫秒)"};
inline constexpr UiString kKtvSingerText{"Singer", "演唱者", "演唱者"};
inline constexpr UiString kKtvNoSongText{"No song", "没有歌曲", "沒有歌曲"};
inline constexpr UiString kKtvNoLyricsText{"%1 (no lyrics found)", "%1 (没有找到歌词)", "%1 (沒有找到歌詞)"};
inline constexpr UiString kKtvCannotPlayText{"Cannot play %1", "无法播放 %1", "無法播放 %1"};
inline constexpr UiString kKtvPlayText{"Play", "播放", "播放"};
inline constexpr UiString kKtvPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kKtvStopText{"Stop", "停止", "停止"};
inline constexpr UiString kKtvSongFilesText{"Songs (%1)", "歌曲 (%1)", "歌曲 (%1)"};
inline constexpr UiString kKtvChannelText{"Audio Channel", "声道", "聲道"};
inline constexpr UiString kKtvSceneText{"Scene", "场景", "場景"};
inline constexpr UiString kKtvSceneNoneText{"None", "无", "無"};
inline constexpr UiString kKtvSceneNumberText{"Scene %1", "场景 %1", "場景 %1"};
inline constexpr UiString kKtvSceneRandomText{"Random", "随机", "隨機"};

/// Takes the pane's chosen scene into the product's effects for the song that starts: a random one of the six for
/// the choice 7.
void PickKtvScene();

/// Setting names of the pane, in the section "Settings".
namespace KtvSettings {
inline const QString kShowLyrics = QStringLiteral("KtvShowLyrics");
inline const QString kLyricMode = QStringLiteral("KtvLyricMode");
inline const QString kLyricFont = QStringLiteral("KtvLyricFont");
inline const QString kLyricColour = QStringLiteral("KtvLyricColor");
inline const QString kLyricOffset = QStringLiteral("KtvLyricOffset");
inline const QString kSingerName = QStringLiteral("KtvSingerName");
inline const QString kScene = QStringLiteral("KtvScene");
} // namespace KtvSettings

class myToolRightClientKTV : public QWidget {
    Q_OBJECT

public:
    explicit myToolRightClientKTV(QWidget* parent = nullptr);
    ~myToolRightClientKTV() override;

    /// Plays the song at once, in place of the one before.
    bool KtvOpenAudioFile(const QString& path);
    /// Stops the song and stores the pane's values.
    void Shutdown();

    CKaraokeSongPlayer& Player() { return m_player; }

Q_SIGNALS:
    /// The user chose a channel mode, which the product's context now holds; the window applies it.
    void ChannelModeChanged();

protected:
    /// The pane's texts, and the song's line, follow the interface's language.
    void changeEvent(QEvent* event) override;

private:
    /// The scene's choices: none, the six scenes, and one at random.
    static constexpr int kSceneChoices = 8;

    QLabel* Caption(const UiString& text);
    /// Fills the box with the texts, which follow the language.
    void FollowItems(QComboBox& box, std::vector<UiString> items);
    /// Shows what `line` says of the song, now and after a change of the language.
    void ShowSongLine(std::function<QString()> line);
    void LoadValues();
    void SaveValues() const;
    void ChooseSong();
    void ChooseFont();
    void ChooseColour();
    void ApplyValues();
    void ShowSong(const QString& path, bool hasLyrics);
    void RefreshTransport();
    void ChooseChannelMode(int mode);
    void SeekToSlider();

    CKaraokeSongPlayer m_player;
    QLabel* m_song = nullptr;
    QCheckBox* m_showLyrics = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_channel = nullptr;
    QSpinBox* m_offset = nullptr;
    QLineEdit* m_singer = nullptr;
    QComboBox* m_scene = nullptr;
    QPushButton* m_playPause = nullptr;
    QPushButton* m_stop = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    QTimer* m_clock = nullptr;
    std::function<QString()> m_songLine;
    LanguageTexts m_texts{*this};
    bool m_shutDown = false;
};
