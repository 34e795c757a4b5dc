/*
 * Builds the player's control bar and links it with the main frame in both directions. Buttons are
 * bound to commands through the frame's router, while the two sliders call the frame directly.
 * Changes come back through three signals, each tied to a Show method that reads the frame's state
 * again and redraws its part. The bar keeps no playback state of its own, and the guards around
 * both sliders keep updates from fighting the user's hand or echoing back.
 */
#include "apps/orvid/frame/PlayerBar.h"

#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackTexts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// A click on the bar puts the thumb there and begins dragging it.
class SeekBarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

QToolButton* MakeButton(CMainFrame& frame, QWidget* parent, Command command, QStyle::StandardPixmap icon,
                        const UiString& tip)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(Tr(tip));
    button->setAutoRaise(true);
    // A click then leaves the keyboard focus where it was, so Space does not press the last
    // clicked button again.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize({20, 20});
    frame.Commands().Bind(*button, command);
    return button;
}

QToolButton* MakeTextButton(CMainFrame& frame, QWidget* parent, Command command, const UiString& tip)
{
    auto* button = new QToolButton(parent);
    button->setText(Tr(tip));
    button->setToolTip(Tr(tip));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    frame.Commands().Bind(*button, command);
    return button;
}

} // namespace

PlayerBar::PlayerBar(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName("PlayerBar");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 2, 6, 2);
    column->setSpacing(2);

    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName("SeekBar");
    m_seek->setEnabled(false);
    m_seek->setTracking(true);
    m_seek->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_seek);
    auto* style = new SeekBarStyle;
    // setStyle does not take ownership, so the slider is made the parent and deletes the style
    // with itself.
    style->setParent(m_seek);
    m_seek->setStyle(style);
    // The picture follows the thumb while it is dragged; Shift seeks to key frames.
    const auto seek = [this](int value) {
        const bool toKey = QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        // A slider value of 600 becomes 600,000,000 units of 100 ns, which is one minute.
        m_frame.OnSeekBarMoved(int64_t(value) * kSeekStep, toKey);
    };
    connect(m_seek, &QSlider::sliderPressed, this, [this, seek] {
        m_frame.SetSeekBarDragging(true);
        seek(m_seek->sliderPosition());
    });
    // sliderMoved comes only from the user's drag, so the setValue in ShowSeekBar does not cause a
    // seek.
    connect(m_seek, &QSlider::sliderMoved, this, seek);
    connect(m_seek, &QSlider::sliderReleased, this, [this, seek] {
        // The flag is cleared first, so the last seek reaches the frame when the drag is already
        // over.
        m_frame.SetSeekBarDragging(false);
        seek(m_seek->sliderPosition());
    });

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    column->addLayout(row);
    row->addWidget(MakeButton(frame, this, Command::SkipBack, QStyle::SP_MediaSkipBackward, kPreviousText));
    row->addWidget(MakeButton(frame, this, Command::PlayPause, QStyle::SP_MediaPlay, kPlayPauseText));
    row->addWidget(MakeButton(frame, this, Command::Stop, QStyle::SP_MediaStop, kStopText));
    row->addWidget(MakeButton(frame, this, Command::SkipForward, QStyle::SP_MediaSkipForward, kNextText));
    row->addWidget(MakeButton(frame, this, Command::FrameStep, QStyle::SP_MediaSeekForward, kFrameStepText));
    row->addSpacing(8);
    row->addWidget(MakeTextButton(frame, this, Command::AudioChannel, kAudioChannelMenuText));
    row->addWidget(MakeTextButton(frame, this, Command::VideoRepeat, kRepeatMenuText));
    m_modes = new QLabel(this);
    row->addWidget(m_modes);
    row->addStretch(1);
    m_status = new QLabel(this);
    m_status->setObjectName("StatusLabel");
    row->addWidget(m_status);
    row->addSpacing(8);
    m_time = new QLabel(this);
    row->addWidget(m_time);
    row->addSpacing(8);
    row->addWidget(MakeButton(frame, this, Command::VolumeMute, QStyle::SP_MediaVolume, kMuteText));
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName("VolumeSlider");
    // The range starts at 1, so the slider cannot express silence; that is left to the mute
    // button.
    m_volume->setRange(1, 100);
    m_volume->setFixedWidth(90);
    m_volume->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_volume);
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        // The setValue in ShowToolBar sends valueChanged too. The value then equals the frame's,
        // and this test ends the round trip.
        if (value != m_frame.ToolBar().volumeSlider)
            m_frame.SetVolumeSlider(value);
    });

    connect(&frame, &CMainFrame::SeekBarChanged, this, &PlayerBar::ShowSeekBar);
    connect(&frame, &CMainFrame::ToolBarChanged, this, &PlayerBar::ShowToolBar);
    connect(&frame, &CMainFrame::StatusChanged, this, &PlayerBar::ShowStatus);
    // The signals report changes only, so the first state is fetched here.
    ShowSeekBar();
    ShowToolBar();
    ShowStatus();
}

void PlayerBar::ShowSeekBar()
{
    const SeekBarState& state = m_frame.SeekBar();
    m_seek->setEnabled(state.enabled);
    // One hour, 36,000,000,000 units, gives a maximum of 36,000. A negative stop counts as 0 and
    // leaves an empty range.
    m_seek->setRange(0, int(std::max<int64_t>(state.stop, 0) / kSeekStep));
    // A page is a twentieth of the length, three minutes for an hour, and at least one step for
    // files under two seconds.
    m_seek->setPageStep(std::max(1, m_seek->maximum() / 20));
    // While the thumb is held, playback must not pull it from under the pointer.
    if (!m_seek->isSliderDown())
        m_seek->setValue(int(state.position / kSeekStep));
    ShowStatus();
}

void PlayerBar::ShowToolBar()
{
    const ToolBarState& state = m_frame.ToolBar();
    if (m_volume->value() != state.volumeSlider)
        m_volume->setValue(state.volumeSlider);
    m_modes->setText(ChannelModeText(state.channelMode) + QStringLiteral(" · ") +
                     RepeatModeText(RepeatMode(m_frame.videoRepeatMode)));
}

void PlayerBar::ShowStatus()
{
    m_status->setText(m_frame.GetStatusBarText());
    m_time->setText(m_frame.GetStatusTimeText());
}
