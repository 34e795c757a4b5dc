/*
 * Draws a frame window around the part of the screen to capture, and converts between the window's
 * client area and that capture rectangle. `ScreenFrameGeometry` holds the arithmetic and needs no
 * window; `ScreenSize` feeds it its own geometry and the tool bar's height. A move or resize ends
 * in `CaptureRectChanged`, and a button or the window manager's close ends in `CommandChosen`, so
 * the receiver carries out the commands. One timer drives both the blinking and the following of
 * the pointer. The tool bar has to exist before anything asks for a rectangle, since its height
 * enters the geometry.
 */
#include "effects/ScreenSizeFrame.h"

#include "effects/DrawnIcons.h"
#include "effects/ScreenCaptureTexts.h"
#include "platform/desktop/X11Windows.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

namespace {

/// Made transparent by the shape; what shows through a compositor that ignores it.
constexpr QRgb kKeyColour = 0xFF00FF00;
constexpr QRgb kBracketEven = 0xFFFF0000;
constexpr QRgb kBracketOdd = 0xFF0000FF;
constexpr int kToolBarMargin = 1;
constexpr int kIconSide = 16;
constexpr int kOpaqueAlpha = 255;

QRect PrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

// With a client area of 176x144 at (0, 0) and a tool bar 24 high, the capture rectangle is 168x112
// at (4, 4). `ClientFor` is the exact inverse, so a change to one needs the same change in the
// other.
QRect ScreenFrameGeometry::CaptureRect(QRect client, int toolBarHeight)
{
    return client.adjusted(kBorder, kBorder, -kBorder, -kBorder - toolBarHeight);
}

QRect ScreenFrameGeometry::ClientFor(QRect capture, int toolBarHeight)
{
    return capture.adjusted(-kBorder, -kBorder, kBorder, kBorder + toolBarHeight);
}

// An eighth of the client area is left out on each side, and the tool bar below as well: 176x144
// with a bar of 24 gives 132x84 at (22, 18).
QRect ScreenFrameGeometry::InnerZone(QRect client, int toolBarHeight)
{
    const int dx = client.width() / 8;
    const int dy = client.height() / 8;
    return client.adjusted(dx, dy, -dx, -dy - toolBarHeight);
}

// The frame stays while the pointer is in the inner zone. Outside it, the frame moves by as much
// as the pointer did, which is enough whenever `last` was still in the zone. If `last` was already
// outside, as when following begins with the pointer far away, the shift cannot catch up and the
// frame is centred on the pointer instead.
QRect ScreenFrameGeometry::Follow(QRect client, int toolBarHeight, QPoint last, QPoint now, QRect screen)
{
    if (InnerZone(client, toolBarHeight).contains(now))
        return client;
    const QPoint moved = now - last;
    QRect target = client;
    if (InnerZone(client.translated(moved), toolBarHeight).contains(now))
        target.translate(moved);
    else
        target.moveCenter(now);
    // The capture rectangle stays on the screen.
    const QRect capture = CaptureRect(target, toolBarHeight);
    // `right()` is the last pixel inside, hence the + 1: on a screen 1920 wide at 0, a capture 168
    // wide can start at 1752 at most. The `std::max` keeps the upper bound from falling under the
    // lower one, which `std::clamp` requires; a capture wider than the screen then sits at its
    // left edge.
    const int left =
        std::clamp(capture.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - capture.width()));
    const int top =
        std::clamp(capture.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - capture.height()));
    // The correction was found for the capture rectangle but moves the whole client area, so
    // border and tool bar may still lie outside the screen.
    target.translate(left - capture.left(), top - capture.top());
    return target;
}

// Each corner gets a horizontal and a vertical bar, a quarter of the area's sides long and
// `kBorder` thick, so they stay within the border that is not captured. For 176x144 with a bar of
// 24 the area is 176x120, the bars are 44 and 30 long, and the right ones start at x = 132.
QRegion ScreenFrameGeometry::Brackets(QSize client, int toolBarHeight)
{
    const QRect area(0, 0, client.width(), client.height() - toolBarHeight);
    const int across = area.width() / 4;
    const int down = area.height() / 4;
    QRegion brackets;
    for (const bool right : {false, true}) {
        for (const bool bottom : {false, true}) {
            const int x = right ? area.right() + 1 - across : 0;
            const int y = bottom ? area.bottom() + 1 - kBorder : 0;
            brackets += QRect(x, y, across, kBorder);
            const int vx = right ? area.right() + 1 - kBorder : 0;
            const int vy = bottom ? area.bottom() + 1 - down : 0;
            brackets += QRect(vx, vy, kBorder, down);
        }
    }
    return brackets;
}

ScreenSize::ScreenSize()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("screenSizeFrame"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Made before the first resize, because the size and shape handlers read the tool bar and the
    // Record button without a null check.
    CreateToolBar();
    resize(kInitialSize);
    if (IsCompositing())
        setWindowOpacity(double(kAlpha) / kOpaqueAlpha);
    m_timer = startTimer(kTimerMs);
}

ScreenSize::~ScreenSize()
{
    killTimer(m_timer);
}

void ScreenSize::CreateToolBar()
{
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("screenSizeToolBar"));
    m_toolBar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(m_toolBar);
    layout->setContentsMargins(kToolBarMargin, kToolBarMargin, kToolBarMargin, kToolBarMargin);
    layout->setSpacing(0);
    struct Entry {
        int command;
        const UiString* text;
        PanelGlyph icon;
    };
    const Entry entries[] = {
        {kRecordCommand, &kFrameRecordText, PanelGlyph::Record}, {kPauseCommand, &kFramePauseText, PanelGlyph::Pause},
        {kStopCommand, &kFrameStopText, PanelGlyph::Stop},       {kPhotoCommand, &kFramePhotoText, PanelGlyph::Photo},
        {kHideCommand, &kFrameHideText, PanelGlyph::Remove},
    };
    for (const Entry& entry : entries) {
        auto* button = new QToolButton(m_toolBar);
        button->setObjectName(QStringLiteral("screenSize%1").arg(entry.command));
        button->setProperty("controlId", entry.command);
        button->setIcon(PanelIcon(entry.icon));
        button->setIconSize(QSize(kIconSide, kIconSide));
        m_texts.Set(*button, &QToolButton::setText, *entry.text);
        m_texts.Set(*button, &QToolButton::setToolTip, *entry.text);
        // Only Record shows its caption, where there is room for it (`FitRecordCaption`).
        button->setToolButtonStyle(entry.command == kRecordCommand ? Qt::ToolButtonTextBesideIcon
                                                                   : Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setCheckable(entry.command == kRecordCommand || entry.command == kPauseCommand);
        // A checkable button toggles itself when clicked, so the states are reset first: Record,
        // Pause and Stop go grey and unchecked until the receiver reports the real state. The
        // reset comes before the signal, so that an update made by the receiver is not
        // overwritten.
        connect(button, &QToolButton::clicked, this, [this, command = entry.command] {
            UpdateButtons(false, false, false, false);
            Q_EMIT CommandChosen(command);
        });
        layout->addWidget(button);
        m_buttons[entry.command] = button;
        if (entry.command == kStopCommand || entry.command == kPhotoCommand) {
            auto* line = new QFrame(m_toolBar);
            line->setFrameShape(QFrame::VLine);
            layout->addWidget(line);
        }
    }
    layout->addStretch(1);
}

QToolButton* ScreenSize::Button(int command) const
{
    const auto found = m_buttons.find(command);
    return found == m_buttons.end() ? nullptr : found->second;
}

// Taken from the size hint rather than the bar's present geometry, so it holds before the bar has
// been laid out.
int ScreenSize::ToolBarHeight() const
{
    return m_toolBar->sizeHint().height();
}

QRect ScreenSize::CaptureRect() const
{
    return ScreenFrameGeometry::CaptureRect(geometry(), ToolBarHeight());
}

// `pos()` includes the window manager's frame and `geometry()` does not, so the move adds the
// difference between the two client corners to `pos()`. A frame at (100, 100) with its client at
// (104, 130) goes to (200, 100) for a client wanted at (204, 130).
void ScreenSize::PlaceCaptureRect(QRect rect)
{
    const QRect client = ScreenFrameGeometry::ClientFor(rect, ToolBarHeight());
    if (!m_resizable) {
        // Only the place changes while the size is fixed.
        move(pos() + (client.topLeft() - geometry().topLeft()));
        return;
    }
    setGeometry(client);
}

void ScreenSize::SetWindowPlace(QPoint frameTopLeft, QSize client)
{
    SetClientSize(client);
    move(frameTopLeft);
}

void ScreenSize::SetClientSize(QSize client)
{
    if (!m_resizable)
        return;
    resize(client);
}

// The pointer's position is taken anew, so that the first step is not measured from where it was
// when following last ran.
void ScreenSize::SetFollow(bool follow)
{
    m_follow = follow;
    m_lastCursor = QCursor::pos();
}

// `setFixedSize` sets both the minimum and the maximum, so both have to be lifted to make the
// window resizable again.
void ScreenSize::SetResizable(bool resizable)
{
    m_resizable = resizable;
    if (resizable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void ScreenSize::UpdateButtons(bool canRecord, bool recording, bool hasRecorder, bool paused)
{
    const auto set = [this](int command, bool enabled, bool checked) {
        if (QToolButton* button = Button(command)) {
            button->setEnabled(enabled);
            button->setChecked(checked);
        }
    };
    set(kRecordCommand, canRecord, recording);
    set(kPauseCommand, hasRecorder, paused);
    set(kStopCommand, hasRecorder, false);
    set(kPhotoCommand, true, false);
    set(kHideCommand, true, false);
}

void ScreenSize::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kKeyColour));
    const QColor bracket = QColor::fromRgba(m_ticks % 2 == 0 ? kBracketEven : kBracketOdd);
    for (const QRect& bar : ScreenFrameGeometry::Brackets(size(), ToolBarHeight()))
        painter.fillRect(bar, bracket);
}

/// Record shows its caption where the tool bar has room for it, else its icon alone; the bar keeps its height.
void ScreenSize::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        FitRecordCaption();
}

// The caption is put back before measuring; otherwise a button once reduced to its icon would
// measure narrow and the test would say nothing about the caption. The minimum height is taken
// with the caption on, so dropping it does not lower the bar and shift the capture rectangle.
void ScreenSize::FitRecordCaption()
{
    QToolButton* record = Button(kRecordCommand);
    record->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    record->setMinimumHeight(record->sizeHint().height());
    if (m_toolBar->layout()->sizeHint().width() > width())
        record->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The caption is fitted first because it can change the height that the bar's place, the shape and
// the reported rectangle are all worked out from.
void ScreenSize::resizeEvent(QResizeEvent* event)
{
    FitRecordCaption();
    const int height = ToolBarHeight();
    m_toolBar->setGeometry(0, this->height() - height, width(), height);
    ApplyShape();
    QWidget::resizeEvent(event);
    Q_EMIT CaptureRectChanged(CaptureRect());
}

void ScreenSize::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Q_EMIT CaptureRectChanged(CaptureRect());
}

void ScreenSize::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ApplyShape();
}

void ScreenSize::ApplyShape()
{
    QRegion shape = ScreenFrameGeometry::Brackets(size(), ToolBarHeight());
    shape += QRect(0, height() - ToolBarHeight(), width(), ToolBarHeight());
    setMask(shape);
    // `winId()` would force the native window into being, so the input shape waits until there is
    // one. `showEvent` applies the shape again for that reason.
    if (testAttribute(Qt::WA_WState_Created))
        SetInputShape(winId(), shape);
}

void ScreenSize::closeEvent(QCloseEvent* event)
{
    // The window manager's close hides the frame through the pane, as Hide does.
    event->ignore();
    Q_EMIT CommandChosen(kHideCommand);
}

void ScreenSize::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    if (m_follow)
        FollowPointer();
    ++m_ticks;
    update();
}

// A negative x marks that no position is known yet: such a step only records the pointer. The
// position is recorded on every step, also when the frame stays, so the next movement is counted
// from this one.
void ScreenSize::FollowPointer()
{
    const QPoint now = QCursor::pos();
    if (m_lastCursor.x() >= 0) {
        const QRect target =
            ScreenFrameGeometry::Follow(geometry(), ToolBarHeight(), m_lastCursor, now, PrimaryScreen());
        if (target.topLeft() != geometry().topLeft())
            move(pos() + (target.topLeft() - geometry().topLeft()));
    }
    m_lastCursor = now;
}
