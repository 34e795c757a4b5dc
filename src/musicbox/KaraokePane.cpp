/*
 * Builds the karaoke pane and keeps its controls, the shared karaoke state and the stored settings
 * in step. Settings are loaded into the shared state and the controls; after that every edit
 * writes all the controls' values back under the karaoke lock. The player reports opened songs and
 * state changes, and a timer refreshes the transport controls in between. Texts are kept as
 * functions or registered for translation, so that a language change can rebuild them. Shutting
 * down closes the player before the values are saved.
 */
#include "musicbox/KaraokePane.h"

#include "content/DspModule.h"
#include "content/ProductContext.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The lyrics can be shifted by up to a minute either way.
constexpr int kLargestOffsetMs = 60'000;
constexpr auto kClockPeriod = std::chrono::milliseconds(250);
const QString kSongFilter = QStringLiteral("*.mp3 *.wma *.wav *.ogg *.flac *.m4a *.aac *.ac3 *.mka *.mp4 *.mkv *.avi "
                                           "*.mpg *.vob *.flv *.wmv");

// The song state must exist before the pane is built, because the constructor already reads it.
CKtvSongState& Song()
{
    return *Product().Karaoke.song;
}

QColor FromColorRef(COLORREF colour)
{
    // A COLORREF holds red in its lowest byte: 0xFF8000 is red 0, green 128, blue 255.
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
}

} // namespace

myToolRightClientKTV::myToolRightClientKTV(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_song = new QLabel(this);
    m_song->setWordWrap(true);
    ShowSongLine([] { return Tr(kKtvNoSongText); });
    auto* open = new QPushButton(this);
    m_texts.Set(*open, &QPushButton::setText, kKtvOpenSongText);
    open->setObjectName(QStringLiteral("ktvOpenSong"));
    connect(open, &QPushButton::clicked, this, &myToolRightClientKTV::ChooseSong);

    m_position = new QSlider(Qt::Horizontal, this);
    m_time = new QLabel(FormatPlayTime(0, 0), this);
    // Its text depends on the play state, so RefreshTransport sets it instead of the translation
    // list.
    m_playPause = new QPushButton(Tr(kKtvPlayText), this);
    m_playPause->setObjectName(QStringLiteral("ktvPlayPause"));
    m_stop = new QPushButton(this);
    m_texts.Set(*m_stop, &QPushButton::setText, kKtvStopText);
    auto* transport = new QHBoxLayout;
    transport->addWidget(m_playPause);
    transport->addWidget(m_stop);
    connect(m_playPause, &QPushButton::clicked, &m_player, &CKaraokeSongPlayer::TogglePause);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        // Stop closes the song altogether, so it has to be opened again to play.
        m_player.Close();
        ShowSongLine([] { return Tr(kKtvNoSongText); });
    });
    // A drag seeks where it ends; a click in the groove, a key or the wheel at once.
    connect(m_position, &QSlider::sliderReleased, this, &myToolRightClientKTV::SeekToSlider);
    connect(m_position, &QSlider::actionTriggered, this, [this] {
        if (!m_position->isSliderDown())
            SeekToSlider();
    });

    m_showLyrics = new QCheckBox(this);
    m_texts.Set(*m_showLyrics, &QCheckBox::setText, kKtvShowLyricsText);
    m_mode = new QComboBox(this);
    // The order must match LyricDisplayMode, since ApplyValues casts the index to it.
    FollowItems(*m_mode, {kKtvModeLineText, kKtvModeTwoLinesText, kKtvModeScrollText});
    m_channel = new QComboBox(this);
    FollowItems(*m_channel, {std::begin(kChannelModeNames), std::end(kChannelModeNames)});
    // `activated` fires for the user's choice only, so the index that RefreshTransport sets does
    // not come back as a new choice.
    connect(m_channel, &QComboBox::activated, this, &myToolRightClientKTV::ChooseChannelMode);
    m_offset = new QSpinBox(this);
    m_offset->setRange(-kLargestOffsetMs, kLargestOffsetMs);
    m_offset->setSingleStep(100);
    m_singer = new QLineEdit(this);
    m_scene = new QComboBox(this);
    m_scene->setObjectName(QStringLiteral("ktvScene"));
    // Adds blank entries for the callback below to fill: the first means no scene, the last a
    // random one, those between are numbered.
    m_scene->addItems(QStringList(kSceneChoices));
    m_texts.Set([this] {
        m_scene->setItemText(0, Tr(kKtvSceneNoneText));
        for (int scene = 1; scene < kSceneChoices - 1; ++scene)
            m_scene->setItemText(scene, Tr(kKtvSceneNumberText).arg(scene));
        m_scene->setItemText(kSceneChoices - 1, Tr(kKtvSceneRandomText));
    });
    auto* font = new QPushButton(this);
    m_texts.Set(*font, &QPushButton::setText, kKtvFontText);
    auto* colour = new QPushButton(this);
    m_texts.Set(*colour, &QPushButton::setText, kKtvColourText);
    connect(font, &QPushButton::clicked, this, &myToolRightClientKTV::ChooseFont);
    connect(colour, &QPushButton::clicked, this, &myToolRightClientKTV::ChooseColour);
    auto* looks = new QHBoxLayout;
    looks->addWidget(font);
    looks->addWidget(colour);

    auto* form = new QFormLayout;
    // The column is narrow: each caption stands above its control, which takes the whole width.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(Caption(kKtvChannelText), m_channel);
    form->addRow(m_showLyrics);
    form->addRow(Caption(kKtvLyricModeText), m_mode);
    form->addRow(Caption(kKtvOffsetText), m_offset);
    form->addRow(Caption(kKtvSingerText), m_singer);
    form->addRow(Caption(kKtvSceneText), m_scene);
    form->addRow(looks);

    layout->addWidget(m_song);
    layout->addWidget(open);
    layout->addWidget(m_position);
    // A row of its own: beside the buttons, the pane's width cuts off the song's length.
    layout->addWidget(m_time);
    layout->addLayout(transport);
    layout->addLayout(form);
    layout->addStretch();

    // Must come before the connections below. Otherwise the first control to be set would call
    // ApplyValues while the singer field is still empty, and wipe the name just loaded.
    LoadValues();
    connect(m_showLyrics, &QCheckBox::toggled, this, &myToolRightClientKTV::ApplyValues);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &myToolRightClientKTV::ApplyValues);
    connect(m_offset, &QSpinBox::valueChanged, this, &myToolRightClientKTV::ApplyValues);
    // Applied when the field is left or Enter is pressed, not at each key.
    connect(m_singer, &QLineEdit::editingFinished, this, &myToolRightClientKTV::ApplyValues);
    connect(m_scene, &QComboBox::currentIndexChanged, this, &myToolRightClientKTV::ApplyValues);
    connect(&m_player, &CKaraokeSongPlayer::SongOpened, this, &myToolRightClientKTV::ShowSong);
    connect(&m_player, &CKaraokeSongPlayer::StateChanged, this, &myToolRightClientKTV::RefreshTransport);

    m_clock = new QTimer(this);
    m_clock->setInterval(kClockPeriod);
    connect(m_clock, &QTimer::timeout, this, &myToolRightClientKTV::RefreshTransport);
    m_clock->start();
    // Sets the buttons' state now instead of at the first tick.
    RefreshTransport();
}

myToolRightClientKTV::~myToolRightClientKTV()
{
    // Does nothing when the owner has already shut the pane down.
    Shutdown();
}

void myToolRightClientKTV::LoadValues()
{
    const Profile& profile = Product().Settings;
    const bool show = profile.ReadInt(kSettingsSection, KtvSettings::kShowLyrics, 1) != 0;
    // A stored value outside the list falls to the nearest end: 9 becomes 2.
    const int mode = std::clamp(profile.ReadInt(kSettingsSection, KtvSettings::kLyricMode, 0), 0, 2);
    const int offset = std::clamp(profile.ReadInt(kSettingsSection, KtvSettings::kLyricOffset, 0), -kLargestOffsetMs,
                                  kLargestOffsetMs);
    {
        // Font, colour and name have no setter that locks for them, so the lock is held while they
        // change together.
        const CAutoLock lock(Product().Karaoke.lock);
        QFont font;
        // With nothing stored, the default-constructed font stays.
        if (const QString stored = profile.ReadString(kSettingsSection, KtvSettings::kLyricFont); !stored.isEmpty())
            font.fromString(stored);
        Product().Karaoke.lyricFont = font;
        Product().Karaoke.lyricColour = COLORREF(profile.ReadInt(kSettingsSection, KtvSettings::kLyricColour, 0));
        Product().Karaoke.singerName = profile.ReadString(kSettingsSection, KtvSettings::kSingerName);
    }
    m_showLyrics->setChecked(show);
    m_mode->setCurrentIndex(mode);
    m_offset->setValue(offset);
    m_singer->setText(Product().Karaoke.singerName);
    m_scene->setCurrentIndex(std::clamp(profile.ReadInt(kSettingsSection, KtvSettings::kScene, 0), 0, 7));
    // The controls are not connected yet, so their values are passed on to the shared state by
    // hand.
    ApplyValues();
}

// Writes the shared state, not the controls, so it also holds the font and colour, which have no
// control that keeps them.
void myToolRightClientKTV::SaveValues() const
{
    Profile& profile = Product().Settings;
    const CAutoLock lock(Product().Karaoke.lock);
    profile.WriteInt(kSettingsSection, KtvSettings::kShowLyrics, Product().Karaoke.showLyrics ? 1 : 0);
    profile.WriteInt(kSettingsSection, KtvSettings::kLyricMode, int(Song().lyricMode.load()));
    profile.WriteInt(kSettingsSection, KtvSettings::kLyricOffset, Song().lyricOffsetsMs[0]);
    profile.WriteString(kSettingsSection, KtvSettings::kLyricFont, Product().Karaoke.lyricFont.toString());
    profile.WriteInt(kSettingsSection, KtvSettings::kLyricColour, int(Product().Karaoke.lyricColour));
    profile.WriteString(kSettingsSection, KtvSettings::kSingerName, Product().Karaoke.singerName);
    // The choice is stored, not the scene drawn from it, so a random choice stays random in the
    // next run.
    profile.WriteInt(kSettingsSection, KtvSettings::kScene, Product().Effects.karaokeSceneChoice);
}

// Any change applies all the values at once; the lock keeps a reader that takes it from seeing
// half of them.
void myToolRightClientKTV::ApplyValues()
{
    const CAutoLock lock(Product().Karaoke.lock);
    Product().Karaoke.showLyrics = m_showLyrics->isChecked();
    Song().lyricMode = LyricDisplayMode(m_mode->currentIndex());
    Song().lyricOffsetsMs[0] = m_offset->value();
    Product().Karaoke.singerName = m_singer->text().trimmed();
    // A combo box without a selection reports -1, which becomes 0, no scene.
    Product().Effects.karaokeSceneChoice = std::max(m_scene->currentIndex(), 0);
}

void PickKtvScene()
{
    EffectSelection& effects = Product().Effects;
    const int choice = effects.karaokeSceneChoice;
    // The upper bound is exclusive: choice 7 draws a scene from 1 to 6, while 0 to 6 are taken as
    // they are.
    effects.karaokeScene = choice == 7 ? QRandomGenerator::global()->bounded(1, 7) : choice;
}

// On success the song line is not set here; the player's SongOpened signal leads to ShowSong.
bool myToolRightClientKTV::KtvOpenAudioFile(const QString& path)
{
    if (m_player.Open(path))
        return true;
    // The path is captured by value, because the line is built again at each language change.
    ShowSongLine([path] { return Tr(kKtvCannotPlayText).arg(path); });
    return false;
}

void myToolRightClientKTV::Shutdown()
{
    // Only the first call goes on; the destructor calls this as well.
    if (std::exchange(m_shutDown, true))
        return;
    // The timer goes first, so that no tick refreshes from a player being closed. The values are
    // saved once the player's deletions are done.
    m_clock->stop();
    m_player.Close();
    WaitForMusicPlayerDeletions();
    SaveValues();
}

void myToolRightClientKTV::ChooseSong()
{
    const QString path =
        QFileDialog::getOpenFileName(this, Tr(kKtvOpenSongText), {}, Tr(kKtvSongFilesText).arg(kSongFilter));
    // An empty path means the dialog was cancelled, and the current song plays on.
    if (!path.isEmpty())
        KtvOpenAudioFile(path);
}

void myToolRightClientKTV::ChooseFont()
{
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, Product().Karaoke.lyricFont, this);
    if (!chosen)
        return;
    // Taken only after the dialog has closed; held during it, the lock would block its other users
    // for as long as the user takes.
    const CAutoLock lock(Product().Karaoke.lock);
    Product().Karaoke.lyricFont = font;
}

void myToolRightClientKTV::ChooseColour()
{
    const QColor colour = QColorDialog::getColor(FromColorRef(Product().Karaoke.lyricColour), this);
    // An invalid colour is how the dialog reports that it was cancelled.
    if (!colour.isValid())
        return;
    const CAutoLock lock(Product().Karaoke.lock);
    Product().Karaoke.lyricColour =
        MakeColorRef(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
}

void myToolRightClientKTV::ShowSong(const QString& path, bool hasLyrics)
{
    const QString name = QFileInfo(path).fileName();
    // Name and flag are captured by value, so the line can be rebuilt long after this call.
    ShowSongLine([name, hasLyrics] { return hasLyrics ? name : Tr(kKtvNoLyricsText).arg(name); });
    RefreshTransport();
}

QLabel* myToolRightClientKTV::Caption(const UiString& text)
{
    auto* caption = new QLabel(this);
    m_texts.Set(*caption, &QLabel::setText, text);
    return caption;
}

void myToolRightClientKTV::FollowItems(QComboBox& box, std::vector<UiString> items)
{
    // The entries must exist before the callback runs, since setItemText changes only existing
    // ones. Rewriting them in place also keeps the selection across a language change.
    for (size_t i = 0; i < items.size(); ++i)
        box.addItem({});
    // Holds a reference to the box, which therefore has to live as long as the callback can be
    // called.
    m_texts.Set([&box, items = std::move(items)] {
        for (size_t i = 0; i < items.size(); ++i)
            box.setItemText(int(i), Tr(items[i]));
    });
}

void myToolRightClientKTV::ShowSongLine(std::function<QString()> line)
{
    // The function is kept, not its result, so that changeEvent can produce the line in the new
    // language.
    m_songLine = std::move(line);
    m_song->setText(m_songLine());
}

void myToolRightClientKTV::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The song line and the play button are not in the translation list, so they are rewritten
    // here.
    m_song->setText(m_songLine());
    RefreshTransport();
}

void myToolRightClientKTV::SeekToSlider()
{
    // The slider's position: while an action is handled, its value has not yet followed.
    m_player.Seek(m_position->sliderPosition());
}

void myToolRightClientKTV::ChooseChannelMode(int mode)
{
    // The shared state uses the DSP's numbering, not the list's index; RefreshTransport converts
    // it back.
    Product().Karaoke.channelMode = DspChannelNumber(ChannelModeOf(mode));
    Q_EMIT ChannelModeChanged();
}

void myToolRightClientKTV::RefreshTransport()
{
    // The playlist's channel menu sets the same mode.
    if (!m_channel->view()->isVisible())
        m_channel->setCurrentIndex(int(ChannelModeOfDsp(Product().Karaoke.channelMode)));
    const bool open = m_player.IsOpen();
    m_playPause->setEnabled(open);
    m_stop->setEnabled(open);
    m_position->setEnabled(open);
    // Any state but Playing offers to play, a closed player included.
    m_playPause->setText(Song().playState == SongPlayState::Playing ? Tr(kKtvPauseText) : Tr(kKtvPlayText));
    const double duration = m_player.Duration();
    const double position = m_player.Position();
    // The range comes before the value, which the slider would otherwise clamp to the previous
    // song's length. Whole seconds are used: 215.7 becomes 215.
    m_position->setRange(0, int(duration));
    // During a drag the handle belongs to the user; the clock would pull it back at every tick.
    // Setting the value triggers no slider action, so it causes no seek.
    if (!m_position->isSliderDown())
        m_position->setValue(int(position));
    // The player counts in seconds, the formatter in REFERENCE_TIME units, so both times are
    // scaled first.
    m_time->setText(
        FormatPlayTime(REFERENCE_TIME(position * kUnitsPerSecond), REFERENCE_TIME(duration * kUnitsPerSecond)));
}
