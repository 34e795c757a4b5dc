/*
 * Lays the player's buttons, volume slider, seek bar and status bar over the skin's strip picture,
 * or over a built-in layout when the skin has no strip. The constructor reads rectangles and
 * pictures, Create() builds the controls from them, and PlaceSkinControls() positions them again
 * whenever the bar is resized. Buttons are looked up by command through Button(), and the mute,
 * play and mode methods skip a button that is not found. The slider's position is the one source
 * of the volume: OnSliderMoving() saves it and emits a percentage, while GetVolume() converts it
 * to hundredths of a decibel.
 */
#include "apps/orvid/bars/PlayerToolBar.h"

#include "apps/orvid/bars/PlayerSeekBar.h"
#include "apps/orvid/bars/PlayerStatusBar.h"
#include "content/ProductContext.h"
#include "filters/decoders/switcher/AudioSwitcher.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/ui/CommandRouter.h"
#include "settings/Settings.h"
#include "skin/AlphaButton.h"
#include "skin/BitmapSlider.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinPaint.h"
#include "skin/WindowDrag.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include <cmath>
#include <iterator>

namespace {

// The slider passes this id with its signals, and the handlers act only when it matches.
constexpr int kSliderId = 24018;
constexpr int kSliderPage = 8;
const QString kVolumeSection = QStringLiteral("FrameBottom.VolMeterRect");
const QString kSlideSection = QStringLiteral("FrameBottom.SlideRect");
const QString kPlayModeSection = QStringLiteral("FrameBottom.VideoRepeatRect");
const QString kChannelSection = QStringLiteral("FrameBottom.AudioChannelRect");

struct ButtonRow {
    const char* section;
    Command command;
    const UiString* tip;
    bool visible;
    const char* fallbackText; ///< Shown where the skin has no picture.
};

// Play and Pause both start visible here, as do the two volume buttons; ShowPlayButton() and
// SetMute() then leave one of each pair showing. The two mode rows have no tip because
// UpdateModeButton() sets one that names the current mode.
const ButtonRow kButtonRows[] = {
    {"FrameBottom.SlowButton", Command::DecreaseRate, &kDecreaseSpeedText, true, "-"},
    {"FrameBottom.FastButton", Command::IncreaseRate, &kIncreaseSpeedText, true, "+"},
    {"FrameBottom.PreviousButton", Command::SkipBack, &kSkipBackText, true, "|<"},
    {"FrameBottom.NextButton", Command::SkipForward, &kSkipForwardText, true, ">|"},
    {"FrameBottom.PlayButton", Command::Play, &kPlayText, true, ">"},
    {"FrameBottom.PauseButton", Command::Pause, &kPauseText, true, "||"},
    {"FrameBottom.StopButton", Command::Stop, &kStopText, true, "[]"},
    {"FrameBottom.SkinButton", Command::PlaySkin, &kChangeSkinText, false, "S"},
    {"FrameBottom.VolOnButton", Command::VolumeOn, &kVolumeOnText, true, "V"},
    {"FrameBottom.VolOffButton", Command::VolumeOff, &kVolumeOffText, true, "M"},
    {"FrameBottom.VideoRepeatRect", Command::VideoRepeat, nullptr, false, "R"},
    {"FrameBottom.AudioChannelRect", Command::AudioChannel, nullptr, false, "C"},
};

// Both lists are indexed by the mode's number, so their order must follow the enums. The asserts
// catch a wrong count but not a wrong order.
const char* const kPlayModeKeys[] = {"OnlyOnce", "RepeatCurrent", "Random", "All"};
const char* const kChannelKeys[] = {"Stereo", "Left", "Right", "RemoveVocal"};
static_assert(std::size(kPlayModeKeys) == kRepeatModeCount);
static_assert(std::size(kChannelKeys) == kChannelModeCount);

/// Where the controls go when the skin has no strip picture: a strip of this size, whose zone stretches.
const QSize kFallbackStrip(708, 64);
// A QRect made of two points includes both, so this zone covers columns 496 to 515, 20 in all. It
// lies in the gap between the status area, which ends at column 483, and the mode buttons, which
// start at 532.
const QRect kFallbackZone(QPoint(496, 0), QPoint(515, 63));

// Play and Pause share one place, as do the two volume buttons, since one of each pair shows at a
// time. A command without a place here gets an empty rectangle.
QRect FallbackRect(Command command)
{
    switch (command) {
    case Command::SkipBack:
        return {12, 30, 28, 28};
    case Command::Play:
    case Command::Pause:
        return {44, 26, 36, 36};
    case Command::Stop:
        return {84, 30, 28, 28};
    case Command::SkipForward:
        return {116, 30, 28, 28};
    case Command::DecreaseRate:
        return {152, 32, 24, 24};
    case Command::IncreaseRate:
        return {180, 32, 24, 24};
    case Command::VideoRepeat:
        return {532, 32, 24, 24};
    case Command::AudioChannel:
        return {560, 32, 24, 24};
    case Command::VolumeOn:
    case Command::VolumeOff:
        return {596, 32, 24, 24};
    default:
        return {};
    }
}

PlayerSkinRects FallbackRects()
{
    PlayerSkinRects rects;
    rects.volumeMeter = QRect(626, 36, 74, 16);
    // These corners give a width and a height of 0, which CreateSlider() turns into margins of 2
    // at the left and right and 0 at the top and bottom.
    rects.volumeThumbMargins = QRect(QPoint(2, 0), QPoint(1, -1));
    rects.seekLeft = QRect(8, 6, 12, 14);
    rects.seekRight = QRect(688, 6, 12, 14);
    rects.status = QRect(224, 28, 260, 32);
    return rects;
}

/// The strip that the controls are placed on: the skin's picture, or an empty one of the fallback size.
SkinPart LayoutStrip()
{
    const SkinPart& strip = Skin().FramePlayer();
    if (!strip.IsNull())
        return strip;
    SkinPart fallback;
    // The pixels are left unset: this image only lends its size to the layout, and paintEvent()
    // takes the skin's own strip instead.
    fallback.image = QImage(kFallbackStrip, QImage::Format_ARGB32_Premultiplied);
    fallback.zone = kFallbackZone;
    return fallback;
}

} // namespace

CPlayerToolBar::CPlayerToolBar(CommandRouter& commands) : m_commands(commands)
{
    // The member's initial value serves as the default when no mode has been stored.
    m_playMode = RepeatModeOf(Product().Settings.ReadInt(kSettingsSection, kRepeatModeSetting, int(m_playMode)));
    LoadSkinMetrics();
}

CPlayerToolBar::~CPlayerToolBar() = default;

void CPlayerToolBar::LoadSkinMetrics()
{
    const QString skin = Skin().SkinPath();
    if (Skin().FramePlayer().IsNull()) {
        m_rects = FallbackRects();
    } else {
        m_rects.volumeMeter = ReadSkinRect(skin, kVolumeSection, "volmeter_rect");
        m_rects.volumeThumbMargins = ReadSkinRect(skin, kVolumeSection, "volmeter_thumb_margin_rect");
        m_rects.seekThumbGray = ReadSkinRect(skin, kSlideSection, "slide_thumb_gray_rect");
        m_rects.seekThumbActive = ReadSkinRect(skin, kSlideSection, "slide_thumb_active_rect");
        m_rects.seekLeft = ReadSkinRect(skin, kSlideSection, "slide_left_rect");
        m_rects.seekRight = ReadSkinRect(skin, kSlideSection, "slide_right_rect");
        m_rects.status = ReadSkinRect(skin, "FrameBottom.StatusRect", "status_rect");
    }
    // CreateSlider() picks these by position: the background at 0 and 1, the thumb at 2 and 3, the
    // normal picture before the active one.
    m_sliderImages = {LoadSkinBitmap(skin, kVolumeSection, "BackNormal"),
                      LoadSkinBitmap(skin, kVolumeSection, "BackActive"),
                      LoadSkinBitmap(skin, kVolumeSection, "ThumbNormal", 24),
                      LoadSkinBitmap(skin, kVolumeSection, "ThumbActive", 24)};
    for (int mode = 0; mode < kRepeatModeCount; ++mode) {
        const QString playKey = kPlayModeKeys[mode];
        m_playModeImages[mode] = {LoadSkinBitmap(skin, kPlayModeSection, playKey + "Normal"),
                                  LoadSkinBitmap(skin, kPlayModeSection, playKey + "Active")};
    }
    for (int mode = 0; mode < kChannelModeCount; ++mode) {
        const QString channelKey = kChannelKeys[mode];
        m_channelImages[mode] = {LoadSkinBitmap(skin, kChannelSection, channelKey + "Normal"),
                                 LoadSkinBitmap(skin, kChannelSection, channelKey + "Active")};
    }
}

bool CPlayerToolBar::Create(QWidget& parent)
{
    setParent(&parent);
    // Qt then does not erase the background first, so paintEvent() has to cover the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(Skin().FramePlayerHeight());
    AddCommands();
    // Unthemed tool bars: the plain desktop style draws the bar's own controls; without that style the bar stays as is.
    if (CurrentSettings().DisableXPToolbars) {
        if (QStyle* plain = QStyleFactory::create("Windows")) {
            // setStyle() does not take ownership, so the bar becomes the style's parent and
            // deletes it.
            plain->setParent(this);
            setStyle(plain);
        }
    }
    CreateSkinButtons();
    // Needs the buttons from CreateSkinButtons(): earlier, Button() would return null and both
    // volume buttons would stay visible.
    SetMute(CurrentSettings().Mute);
    UpdatePlayModeButton();
    UpdateAudioChannelButton();
    CreateSlider();
    m_seekBar = new CPlayerSeekBar(m_rects);
    m_seekBar->Create(*this);
    // The status bar keeps a reference to m_rects rather than a copy, so the rectangles must
    // remain a member of this bar.
    m_statusBar = new CPlayerStatusBar(m_rects);
    m_statusBar->Create(*this);
    // Uses the slider, seek bar and status bar without null checks, so it has to follow the
    // creation of all three.
    PlaceSkinControls();
    show();
    return true;
}

// The functions read m_slider and m_seekBar when they run, not when they are added. They can
// therefore be registered before those controls exist, but the volume and stop commands must not
// run until Create() has made them.
void CPlayerToolBar::AddCommands()
{
    // The bar keeps the volume: the main window follows these with its own handling of the new value.
    m_commands.Add(Command::VolumeUp, [this] { m_slider->StepUp(); });
    m_commands.Add(Command::VolumeDown, [this] { m_slider->StepDown(); });
    m_commands.Add(
        Command::VolumeMute, [this] { SetMute(!IsMuted()); }, [this] { return CommandState().Checked(IsMuted()); });
    m_commands.AddFollower(Command::Stop, [this] { m_seekBar->OnStop(); });
}

void CPlayerToolBar::CreateSkinButtons()
{
    const QString skin = Skin().SkinPath();
    for (const ButtonRow& row : kButtonRows) {
        const QString tip = row.tip ? Tr(*row.tip) : QString();
        SkinButton made = LoadSkinButton(*this, tip, false, skin, row.section, row.visible);
        made.button->setObjectName(QStringLiteral("playerBarButton"));
        if (!made.button->HasImages())
            made.button->setText(row.fallbackText);
        // The built-in places are in pixels of the built-in strip, so they apply only when the
        // skin has none. On a skin's own strip, a button without a place keeps its empty
        // rectangle.
        if (made.imagePos.isEmpty() && Skin().FramePlayer().IsNull())
            made.imagePos = FallbackRect(row.command);
        m_commands.Bind(*made.button, row.command);
        m_buttons.push_back({made.button, row.command, made.imagePos});
    }
    ShowPlayButton();
}

void CPlayerToolBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Before Create() has made the controls there is nothing to translate, and UpdateVolumeTip()
    // would use a null slider.
    if (event->type() != QEvent::LanguageChange || !m_slider)
        return;
    // Rows without a tip are passed over; the two update calls below renew the mode buttons.
    for (const ButtonRow& row : kButtonRows)
        if (AlphaButton* button = Button(row.command); button && row.tip)
            button->setToolTip(Tr(*row.tip));
    UpdatePlayModeButton();
    UpdateAudioChannelButton();
    UpdateVolumeTip();
}

void CPlayerToolBar::CreateSlider()
{
    m_slider = new CBitmapSlider(kSliderId, this);
    m_slider->setGeometry(0, 0, 160, 120);
    m_slider->SetBitmapChannel(m_sliderImages[0], m_sliderImages[1]);
    m_slider->SetBitmapThumb(m_sliderImages[2], m_sliderImages[3], true, 0xFF000000);
    m_slider->SetThumbOffset(0, 0);
    const QRect& margins = m_rects.volumeThumbMargins;
    // The rectangle stores corners, so its left plus its width gives back the right margin, and
    // its top plus its height the bottom one.
    m_slider->SetMargins(
        QMargins(margins.x(), margins.y(), margins.x() + margins.width(), margins.y() + margins.height()));
    // Starts at 1 because VolumeOfPosition() takes a logarithm, which has no value at 0.
    m_slider->SetRange(1, 100, false);
    connect(m_slider, &CBitmapSlider::Moving, this, &CPlayerToolBar::OnSliderMoving);
    connect(m_slider, &CBitmapSlider::Moved, this, [this](int id) {
        if (id == kSliderId)
            m_slider->SetPos(m_slider->Pos());
    });
    m_slider->SetPosNotify(CurrentSettings().Volume);
    m_slider->SetPageSize(kSliderPage);
    // Worked out from the position the slider really has, so the first tip is right whether or not
    // the call above led to OnSliderMoving().
    m_volumePercent = m_slider->Pos() <= 2 ? 0 : m_slider->Pos();
    UpdateVolumeTip();
    m_slider->show();
}

// The scale is logarithmic: a tenth of the position is 5000 units, or 50 dB, quieter. Position 100
// gives 0, 50 gives -1505 and 10 gives -5000, with fractions cut off toward zero. The max() keeps
// 0 and negative positions out of the logarithm; they count as position 1, which is -10000 before
// the clamp.
int CPlayerToolBar::VolumeOfPosition(int position)
{
    const double decibels = (std::log10(double(std::max(position, 1))) - 2.0) * 5000.0;
    return std::clamp(int(decibels), IBasicAudio::kSilence, 0);
}

// Muting leaves the slider where it is, so the former volume returns as soon as the mute ends.
int CPlayerToolBar::GetVolume() const
{
    return m_muted ? IBasicAudio::kSilence : VolumeOfPosition(m_slider->Pos());
}

// Takes a slider position from 1 to 100, not the hundredths of a decibel that GetVolume() returns.
void CPlayerToolBar::SetVolume(int position)
{
    m_slider->SetPosNotify(position);
}

// Keeps the member, the setting and the button pair in step. No signal is emitted here; the change
// shows in what GetVolume() returns next.
void CPlayerToolBar::SetMute(bool muted)
{
    m_muted = muted;
    CurrentSettings().Mute = muted;
    if (AlphaButton* off = Button(Command::VolumeOff))
        off->setVisible(muted);
    if (AlphaButton* on = Button(Command::VolumeOn))
        on->setVisible(!muted);
}

void CPlayerToolBar::ShowPauseButton()
{
    // One button is hidden before the other is shown, as the two can share the same place.
    if (AlphaButton* play = Button(Command::Play))
        play->hide();
    if (AlphaButton* pause = Button(Command::Pause))
        pause->show();
}

void CPlayerToolBar::ShowPlayButton()
{
    if (AlphaButton* pause = Button(Command::Pause))
        pause->hide();
    if (AlphaButton* play = Button(Command::Play))
        play->show();
}

// Returns null for a command without a button, and for all commands until CreateSkinButtons() has
// run, so callers check the result.
AlphaButton* CPlayerToolBar::Button(Command command) const
{
    for (const SkinnedButton& skinned : m_buttons) {
        if (skinned.command == command)
            return skinned.button;
    }
    return nullptr;
}

void CPlayerToolBar::UpdateModeButton(Command command, const ModeImages& images, const UiString& text)
{
    AlphaButton* button = Button(command);
    if (!button)
        return;
    button->setToolTip(Tr(text));
    if (!images.normal.isNull())
        button->SetImages(images.normal, images.active, images.active, images.normal);
    else
        button->setText(QString(Tr(text).front()));
    button->update();
}

void CPlayerToolBar::SetAudioChannelMode(ChannelMode mode)
{
    m_audioChannelMode = mode;
    UpdateAudioChannelButton();
}

// Changes the mode and its button only; the stored setting that the constructor reads is not
// written here.
void CPlayerToolBar::SetPlayMode(RepeatMode mode)
{
    m_playMode = mode;
    UpdatePlayModeButton();
}

void CPlayerToolBar::UpdatePlayModeButton()
{
    const auto index = size_t(m_playMode);
    // One comparison covers both ends, because a negative mode would become a very large size_t.
    if (index < m_playModeImages.size())
        UpdateModeButton(Command::VideoRepeat, m_playModeImages[index], kPlayModeTexts[index]);
}

void CPlayerToolBar::UpdateAudioChannelButton()
{
    const auto index = size_t(m_audioChannelMode);
    if (index < m_channelImages.size())
        UpdateModeButton(Command::AudioChannel, m_channelImages[index], kChannelModeNames[index]);
}

void CPlayerToolBar::OnSliderMoving(int controlId)
{
    if (controlId != kSliderId)
        return;
    const int position = m_slider->Pos();
    // The slider cannot go below 1, so its lowest two positions count as 0 percent; from 3 on, the
    // percentage equals the position.
    m_volumePercent = position <= 2 ? 0 : position;
    // The raw position is saved, not the percentage, because CreateSlider() hands it back to the
    // slider. At position 2 the setting becomes 2 while listeners get 0. Both values are stored
    // before the signal, so listeners already find them updated.
    CurrentSettings().Volume = position;
    Q_EMIT VolumeScrolled(m_volumePercent);
    UpdateVolumeTip();
}

void CPlayerToolBar::UpdateVolumeTip()
{
    const QString tip = Tr(kVolumeTipText).arg(m_volumePercent);
    m_slider->setToolTip(tip);
    // A tip already on screen does not follow setToolTip(), so it is shown again while the pointer
    // is over the slider.
    if (m_slider->underMouse())
        QToolTip::showText(QCursor::pos(), tip, m_slider);
}

QSize CPlayerToolBar::sizeHint() const
{
    return QSize(LayoutStrip().Width(), Skin().FramePlayerHeight());
}

// The rectangles are in the strip's pixels, so the places in the bar are worked out afresh from
// its current width each time.
void CPlayerToolBar::PlaceSkinControls()
{
    const SkinPart strip = LayoutStrip();
    const int barWidth = width();
    for (const SkinnedButton& skinned : m_buttons)
        GetBarClientRect(*skinned.button, skinned.imagePos, strip, barWidth);
    GetBarClientRect(*m_slider, m_rects.volumeMeter, strip, barWidth);
    GetBarClientRect(*m_statusBar, m_rects.status, strip, barWidth);
    const QRect& left = m_rects.seekLeft;
    const QRect& right = m_rects.seekRight;
    // The seek bar spans from the top left of the left end piece to the bottom right of the right
    // one. The corner is inclusive, hence the -1: the built-in layout gives (8, 6) to (699, 19),
    // which is 692 by 14 pixels.
    const QRect seek =
        left.isEmpty() && right.isEmpty()
            ? QRect()
            : QRect(QPoint(left.x(), left.y()), QPoint(right.x() + right.width() - 1, right.y() + right.height() - 1));
    GetBarClientRect(*m_seekBar, seek, strip, barWidth);
}

void CPlayerToolBar::resizeEvent(QResizeEvent*)
{
    // The bar must not be shown before Create() has made the controls, since their pointers are
    // used here unchecked.
    PlaceSkinControls();
}

void CPlayerToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintSkinBitmapStretched(painter, Skin().FramePlayer(), rect(), Skin().BackgroundColour());
}

void CPlayerToolBar::mousePressEvent(QMouseEvent* event)
{
    // A press that starts no window drag gets the default handling, which ignores it and so lets
    // it pass to the parent.
    if (!BeginWindowDrag(*this, *event))
        QWidget::mousePressEvent(event);
}
