/*
 * Fits the video, the idle picture and short notes into the main window's view. The frame hands
 * over the video rectangle in the coordinates of the picture pane, and painting and note placing
 * shift it by the pane's position in the view. Painting blackens what neither the renderer nor the
 * idle picture covers. The full-screen window has no commands of its own: it sends copies of its
 * input to the frame and looks after its cursor.
 */
#include "apps/orvid/dialogs/ChildView.h"

#include "apps/orvid/frame/ChildViewPlayer.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "musicbox/player/MusicBoxPlayer.h"
#include "skin/Skin.h"
#include "util/images/PngLoad.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QRegion>

namespace {

PreviewMetrics SkinPreviewMetrics()
{
    const CSkin& skin = Skin();
    PreviewMetrics metrics;
    metrics.previewSize = QSize(skin.PlayerPreviewWidth(), skin.PlayerPreviewHeight());
    metrics.border = QSize(skin.PlayerPreviewBorderWidth(), skin.PlayerPreviewBorderHeight());
    metrics.playerStripHeight = skin.FramePlayerHeight();
    metrics.frameImage = skin.FrameClient().image;
    metrics.frameZone = skin.FrameClient().zone;
    metrics.background = skin.BackgroundColour();
    metrics.bannerColour = skin.TextColour();
    return metrics;
}

} // namespace

CChildView::CChildView(CMainFrame& frame) : QWidget(&frame), m_frame(frame), m_messageLabel(new QLabel(this))
{
    // Qt no longer clears the background, so paintEvent must cover every part that the renderer
    // does not.
    setAttribute(Qt::WA_OpaquePaintEvent);
    PreviewHost host;
    host.commands = &frame.Commands();
    host.isMediaLoaded = [&frame] { return frame.GetLoadState() == LoadState::Loaded; };
    // Asked at each call, and null before a bar is embedded or after it is deleted, since the
    // member is a QPointer.
    host.embeddedPlayerBar = [this] { return m_playerBar.data(); };
    // While the music box starts a song a click on the picture is dropped: its play or pause would cross the start.
    host.isMusicPlayerBusy = [] {
        const CChildViewMusicBoxViewRightPlayer* player = CChildViewMusicBoxViewRightPlayer::Instance();
        return player && player->stage != SongStartStage::Idle;
    };
    m_player = new CChildViewPlayer(std::move(host), this);
    m_player->setGeometry(rect());
    m_player->SetMetrics(SkinPreviewMetrics());
    m_player->show();
    // A new pane size moves the video rectangle, and with it the black around it.
    connect(&m_player->Picture(), &CChildViewPlayerVideo::Resized, this, [this] {
        m_frame.PlaceVideoWindow(false);
        update();
    });
    m_messageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A window of its own, so that it stands above the picture, whose window the video renderer draws in itself.
    m_messageLabel->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_messageLabel->setAttribute(Qt::WA_NativeWindow);
    m_messageLabel->setStyleSheet("QLabel { background: rgba(0, 0, 0, 160); color: white; padding: 4px 10px; }");
    m_messageLabel->hide();
    m_messageTimer.setSingleShot(true);
    // Message() is thus empty again once the note has gone.
    connect(&m_messageTimer, &QTimer::timeout, this, [this] {
        m_message.clear();
        m_messageLabel->hide();
    });
    // The play-state texts of the playback commands.
    connect(&frame.Commands(), &CommandRouter::Sending, this, [this](Command command) {
        // An empty rectangle leaves the whole view black, and the note below then takes the pane's
        // corner, as there is no picture to fit it to.
        if (command == Command::Stop)
            SetVideoRect({});
        static const std::map<Command, const UiString*> texts{
            {Command::Play, &kPlayStateText}, {Command::Pause, &kPauseStateText}, {Command::Stop, &kStopStateText}};
        if (const auto text = texts.find(command); text != texts.end())
            ShowMessage(Tr(*text->second), 1500);
    });
}

// The lock covers only the comparison and the store, and an unchanged rectangle causes no repaint.
void CChildView::SetVideoRect(const QRect& rect)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_videoRect == rect)
            return;
        m_videoRect = rect;
    }
    update();
}

QRect CChildView::VideoRect() const
{
    const std::lock_guard lock(m_mutex);
    return m_videoRect;
}

CChildViewPlayerVideo& CChildView::PlayerVideo() const
{
    return m_player->Picture();
}

void CChildView::EmbedPlayerBar(QWidget& bar)
{
    // Stored before the relayout, so that the callback given to the preview already returns the
    // new bar.
    m_playerBar = &bar;
    m_player->Relayout();
}

// The pane lies inside the preview, so its position is mapped up through the parents to this view.
QRect CChildView::PictureArea() const
{
    const CChildViewPlayerVideo& picture = m_player->Picture();
    return QRect(picture.mapTo(this, QPoint(0, 0)), picture.size());
}

QSize CChildView::GetIdleImageSize() const
{
    return m_idleImage.isNull() ? QSize(0, 0) : m_idleImage.size();
}

QImage CChildView::LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    // The file's first eight bytes decide, not its name. A PNG that the loader refuses gives a
    // null image and is not tried with Qt.
    if (!data.startsWith("\x89PNG\r\n\x1a\n"))
        return QImage::fromData(data);
    const std::optional<PngPixels> png = LoadPngFromMemory(AsBytes(data));
    if (!png)
        return {};
    // This QImage only borrows the pixel buffer, which goes away on return; copy() gives the
    // result its own.
    return QImage(png->pixels.data(), png->width, png->height, png->width * 4, QImage::Format_RGB32).copy();
}

void CChildView::SetIdleImage(const QImage& image)
{
    m_idleImage = image;
    update();
}

namespace {

constexpr int kNoteEdgeDistance = 16;
constexpr int kNoteTopDistance = 12;

} // namespace

// QRect::right() is the last column inside, hence the + 1. With a pane of 800x600 at 0, 0, a
// picture 700 wide from x = 50 over the full height, a note of 120x40 and a top of 12, the note
// would cover columns 664 to 783, across the picture's edge at 749. Its right edge moves to 749 -
// 16 = 733, so the result is 614, 12. A note wholly on the black, or far enough inside the
// picture, stays where it is.
QPoint PlaceStateNote(const QRect& pane, const QRect& picture, QSize note, int top)
{
    QRect place(QPoint(pane.right() + 1 - note.width() - kNoteEdgeDistance, pane.top() + top), note);
    const QRect visible = picture & pane;
    const QRect inside = visible.adjusted(0, kNoteTopDistance, -kNoteEdgeDistance, 0);
    if (place.intersects(visible) && !inside.contains(place)) {
        // The note moves only left and down, never back towards the corner.
        place.moveRight(std::min(place.right(), inside.right()));
        place.moveTop(std::max(place.top(), inside.top()));
    }
    return place.topLeft();
}

void CChildView::ShowMessage(const QString& text, int milliseconds)
{
    if (m_frame.isMinimized() || m_frame.rect().isEmpty())
        return;
    m_message = text;
    QFont font = m_messageLabel->font();
    // A view 720 high gives 30 pixels; below 360 the minimum of 14 holds.
    font.setPixelSize(std::max(14, height() / 24));
    m_messageLabel->setFont(font);
    m_messageLabel->setText(text);
    // The placing below uses the label's size, so font and text must be set before this.
    m_messageLabel->adjustSize();
    const QRect pane = PictureArea();
    // The on-screen display puts its messages at the pane's top corners: this text stands below them.
    const CVideoOSD& osd = m_frame.Osd();
    // The band counts only while the display draws on this pane, not on another window.
    const int top = osd.IsStarted() && osd.Window() == &PlayerVideo() ? osd.MessageBandBottom() + kNoteTopDistance / 2
                                                                      : kNoteTopDistance;
    m_messageLabel->move(PlaceStateNote(pane, VideoRect().translated(pane.topLeft()), m_messageLabel->size(), top));
    m_messageLabel->show();
    m_messageLabel->raise();
    // Starting the timer again gives a new message its full time, whatever was left of the last
    // one.
    m_messageTimer.start(milliseconds);
}

void CChildView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Starts as the whole view; what gets a picture is taken out, so that it is not painted black
    // first.
    QRegion black(rect());
    const LoadState state = m_frame.GetLoadState();
    const bool open = state == LoadState::Loading || state == LoadState::Loaded;
    const QRect area = PictureArea();
    // While the film is in the full-screen window, the view shows the idle picture as if nothing
    // were open.
    if ((!open || m_frame.IsFullscreenWindowActive()) && !m_idleImage.isNull()) {
        // A picture smaller than the pane is not enlarged: one of 320x180 in a pane of 800x600
        // stands 240 in and 210 down.
        const QSize size = m_idleImage.size().boundedTo(area.size());
        const QRect place(
            area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
        painter.drawImage(place, m_idleImage);
        black -= place;
    } else if (open) {
        // The frame computes the rectangle in the picture pane.
        black -= VideoRect().translated(area.topLeft());
    }
    for (const QRect& part : black)
        painter.fillRect(part, Qt::black);
}

void CChildView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The preview takes its new size first, so that the video is placed for the new pane.
    m_player->setGeometry(rect());
    m_frame.PlaceVideoWindow(false);
}

CFullscreenWnd::CFullscreenWnd(CMainFrame& frame) : QWidget(nullptr, Qt::FramelessWindowHint), m_frame(frame)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Has to agree with the initial m_cursorVisible, because ShowCursor does nothing when the
    // state seems unchanged.
    setCursor(Qt::BlankCursor);
    setStyleSheet("background: black");
    setWindowTitle("ORV D3D FullScreen");
    // Without tracking, moves would arrive only while a button is held, and the cursor would not
    // come back.
    setMouseTracking(true);
    constexpr int kCursorHideMs = 2000;
    m_cursorTimer.setSingleShot(true);
    m_cursorTimer.setInterval(kCursorHideMs);
    connect(&m_cursorTimer, &QTimer::timeout, this, [this] { ShowCursor(false); });
}

void CFullscreenWnd::ShowCursor(bool visible)
{
    if (visible == m_cursorVisible)
        return;
    m_cursorVisible = visible;
    setCursor(visible ? Qt::PointingHandCursor : Qt::BlankCursor);
}

bool CFullscreenWnd::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The picture follows the window's size once the window system has given it.
        m_frame.PlaceVideoWindow(false);
        return QWidget::event(event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // sendEvent returns after the frame has handled the event, so a copy on the stack is
        // enough.
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), ushort(key.count()));
        QApplication::sendEvent(&m_frame, &copy);
        return true;
    }
    case QEvent::MouseMove:
        // A move event at the same position does not bring the cursor back or prolong its time. It
        // is still passed on below.
        if (const auto& mouse = static_cast<const QMouseEvent&>(*event); mouse.globalPosition() != m_lastMouse) {
            m_lastMouse = mouse.globalPosition();
            ShowCursor(true);
            m_cursorTimer.start();
        }
        [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        // The local position is worked out for the frame and the global one kept, so both name the
        // same point: with the frame's origin at 300, 200, a click at global 500, 400 becomes 200,
        // 200.
        QMouseEvent copy(mouse.type(), m_frame.mapFromGlobal(mouse.globalPosition()), mouse.globalPosition(),
                         mouse.button(), mouse.buttons(), mouse.modifiers());
        QApplication::sendEvent(&m_frame, &copy);
        return true;
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(*event);
        QWheelEvent copy(m_frame.mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(), wheel.pixelDelta(),
                         wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted());
        QApplication::sendEvent(&m_frame, &copy);
        return true;
    }
    default:
        return QWidget::event(event);
    }
}
