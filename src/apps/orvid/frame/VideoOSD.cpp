/*
 * Draws a message box and a seek bar into a window-sized image and hands it to whichever video
 * mixer is attached, which lays it over the picture. State changes go through Redraw, which paints
 * the whole image anew, while RebuildBitmap only prepares the image and the mixer records. Mouse
 * handlers show, hide and drag the bar by rectangles set in RebuildBitmap and DrawSeekBar, so hit
 * tests depend on the last layout and paint. Message expiry comes from a one-shot timer, resizes
 * from an event filter on the window.
 */
#include "apps/orvid/frame/VideoOSD.h"

#include "settings/Settings.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Colours with red in the low byte.
constexpr COLORREF kColourKey = 0;
// Red 0x00, green 0x60, blue 0xB7. No colour drawn here may equal the key, or the mixer would
// leave it out.
constexpr COLORREF kBackColour = 0x00B76000;
constexpr COLORREF kTextColour = 0x00FFFFFF;
constexpr COLORREF kGrooveColour = 0x000CC804;
constexpr COLORREF kThumbColour = 0x00F73217;
constexpr int kThumbPenWidth = 4;
constexpr int kTextPoints = 20;

constexpr int kMargin = 10;
constexpr int kSeekBarHeight = 60;
constexpr int kGrooveHeight = 10;
constexpr int kThumbWidth = 15;
constexpr int kThumbHeight = 30;
/// The thumb's travel is the bar's width less this.
constexpr int kThumbTravelLoss = 35;
constexpr int kTextPadX = 20;
constexpr int kTextPadY = 10;

QColor ColourOf(COLORREF colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

/// A rectangle of exclusive right and bottom edges, filled, with its pen inside, as the design draws them.
void DrawRect(QPainter& painter, const QRect& rect, std::optional<COLORREF> brush, std::optional<COLORREF> pen,
              int penWidth = 1)
{
    if (rect.isEmpty())
        return;
    if (brush)
        painter.fillRect(rect, ColourOf(*brush));
    if (pen) {
        const int inset = penWidth / 2;
        QPen line(ColourOf(*pen), penWidth);
        line.setJoinStyle(Qt::MiterJoin);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its line, so the line moves inwards by half the width. At width 1
        // the shift is 0.5 and the stroke covers exactly the outermost pixels.
        painter.drawRect(QRectF(rect).adjusted(inset + 0.5, inset + 0.5, -inset - 0.5, -inset - 0.5));
    }
}

} // namespace

CVideoOSD::CVideoOSD()
{
    // "Arial" is a sans face; the fallback finds the CJK glyphs.
    m_textFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                            QStringLiteral("sans-serif")});
    m_textFont.setStyleHint(QFont::SansSerif);
    m_textFont.setPointSize(kTextPoints);
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, &CVideoOSD::ClearMessage);
}

CVideoOSD::~CVideoOSD() = default;

void CVideoOSD::AttachVmr9Bitmap(QWidget& window, ComPtr<IVMRMixerBitmap9> mixer)
{
    // At most one mixer is held at a time; Redraw, ClearMessage and Detach choose their path by
    // which pointer is set.
    m_vmrBitmap = std::move(mixer);
    m_mfBitmap = nullptr;
    Watch(window);
    RebuildBitmap();
}

void CVideoOSD::AttachEvrBitmap(QWidget& window, ComPtr<IMFVideoMixerBitmap> mixer)
{
    m_mfBitmap = std::move(mixer);
    m_vmrBitmap = nullptr;
    Watch(window);
    RebuildBitmap();
}

void CVideoOSD::Watch(QWidget& window)
{
    // The former window must lose the filter, or its resizes would still arrive here.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = &window;
    window.installEventFilter(this);
}

bool CVideoOSD::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        HandleSize();
    return QObject::eventFilter(watched, event);
}

void CVideoOSD::Detach()
{
    // A mixer that lives on, such as the pane's window, must not keep showing the last picture.
    if (IsStarted() && m_messagePos != OsdMessagePos::None)
        ClearMessage();
    // ClearMessage repaints the bar when it is showing instead of switching the overlay off, so
    // the bar needs this step of its own. It has to come before the mixer pointers are dropped.
    if (m_seekBarVisible && m_vmrBitmap)
        m_vmrBitmap->SetAlphaBitmap({.flags = kVmr9AlphaBitmapDisable});
    else if (m_seekBarVisible && m_mfBitmap)
        m_mfBitmap->ClearAlphaBitmap();
    m_messageTimer.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    m_vmrBitmap = nullptr;
    m_mfBitmap = nullptr;
    m_window = nullptr;
    m_messagePos = OsdMessagePos::None;
    m_seekBarVisible = false;
    m_dragging = false;
}

void CVideoOSD::MoveToWindow(QWidget& window)
{
    if (!IsStarted() || m_window == &window)
        return;
    // The bitmap, the bar and the pointer are measured in the window that the picture is presented in.
    m_dragging = false;
    m_seekBarVisible = false;
    Watch(window);
    RebuildBitmap();
    if (m_messagePos != OsdMessagePos::None)
        Redraw();
}

void CVideoOSD::RebuildBitmap()
{
    if (!m_window)
        return;
    m_windowRect = m_window->rect();
    // QRect's right and bottom are inclusive, hence the + 1. In an 800 by 600 window the bar spans
    // x 10 to 789 and y 540 to 599.
    m_seekBarRect = QRect(QPoint(m_windowRect.left() + kMargin, m_windowRect.bottom() + 1 - kSeekBarHeight),
                          QPoint(m_windowRect.right() - kMargin, m_windowRect.bottom()));
    // An empty window leaves a null image, on which Redraw returns S_OK without calling the mixer.
    m_bitmap = m_windowRect.isEmpty() ? QImage() : QImage(m_windowRect.size(), QImage::Format_RGB32);
    if (m_bitmap.isNull())
        return;
    m_vmrParams = {};
    m_vmrParams.flags = kVmr9AlphaBitmapFromDc | kVmr9AlphaBitmapSrcColorKey;
    m_vmrParams.source = m_windowRect;
    // The destination is in fractions of the picture, so the image covers all of it whatever the
    // video's size.
    m_vmrParams.destination = {0, 0, 1, 1};
    m_vmrParams.alpha = 1;
    m_vmrParams.colorKey = kColourKey;
    m_mfParams = {};
    m_mfParams.fromDc = true;
    m_mfParams.params.flags = kMfAlphaBitmapSrcColorKey;
    m_mfParams.params.colorKey = kColourKey;
    m_mfParams.params.source = m_windowRect;
    m_mfParams.params.destination = {0, 0, 1, 1};
}

HRESULT CVideoOSD::Redraw()
{
    if (m_bitmap.isNull())
        return S_OK;
    // Black, which the colour key makes transparent.
    m_bitmap.fill(0xFF000000);
    {
        // The inner scope ends the painter before the image is shared with the mixer's record.
        QPainter painter(&m_bitmap);
        if (m_seekBarVisible)
            DrawSeekBar(painter, m_seekBarRect);
        DrawMessageBox(painter);
    }
    // The record carries the pixels only for the call, so that the next paint need not copy them.
    HRESULT result = S_OK;
    if (m_vmrBitmap) {
        // ClearMessage leaves the disable flag set in the stored record; without this the new
        // image would stay hidden.
        m_vmrParams.flags &= ~kVmr9AlphaBitmapDisable;
        m_vmrParams.bitmap = m_bitmap;
        result = m_vmrBitmap->SetAlphaBitmap(m_vmrParams);
        m_vmrParams.bitmap = {};
    } else if (m_mfBitmap) {
        m_mfParams.bitmap = m_bitmap;
        result = m_mfBitmap->SetAlphaBitmap(m_mfParams);
        m_mfParams.bitmap = {};
    }
    return result;
}

// Draws nothing: the new range shows at the next Redraw. `start` must not exceed `stop`, as
// SeekFromX clamps between them.
void CVideoOSD::SetRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    m_rangeStart = start;
    m_rangeStop = stop;
}

void CVideoOSD::DrawSeekBar(QPainter& painter, const QRect& area)
{
    const int grooveTop = area.top() + (area.height() - kGrooveHeight) / 2;
    m_grooveRect = QRect(QPoint(area.left() + kMargin, grooveTop),
                         QPoint(area.right() + 1 - kMargin - 1, grooveTop + kGrooveHeight - 1));
    const REFERENCE_TIME span = m_rangeStop - m_rangeStart;
    // For a bar 780 wide from x = 10, the groove starts at 20 and the travel is 780 - 35 = 745.
    // Halfway through the range the thumb's left edge is at 20 + 372 = 392; at the end it is at
    // 765, its right edge flush with the groove's. An empty range keeps it at the start and avoids
    // dividing by zero.
    const int x = span > 0
                      ? m_grooveRect.left() + int(int64_t(area.width() - kThumbTravelLoss) *
                                                  std::clamp<REFERENCE_TIME>(m_position - m_rangeStart, 0, span) / span)
                      : m_grooveRect.left();
    const int thumbTop = area.top() + (area.height() - kThumbHeight) / 2;
    m_thumbRect = QRect(x, thumbTop, kThumbWidth, kThumbHeight);
    DrawRect(painter, area, kBackColour, kTextColour);
    DrawRect(painter, m_grooveRect, kGrooveColour, std::nullopt);
    DrawRect(painter, m_thumbRect, std::nullopt, kThumbColour, kThumbPenWidth);
}

QRect CVideoOSD::MessageBox() const
{
    if (m_messagePos == OsdMessagePos::None)
        return {};
    const QFontMetrics metrics(m_textFont);
    const QSize text(metrics.horizontalAdvance(m_messageText), metrics.height());
    // The measured text, grown by the padding on every side.
    const QRect padded = QRect(QPoint(), text).adjusted(-kTextPadX, -kTextPadY, kTextPadX, kTextPadY);
    const int bottom = padded.bottom() + 1 + kMargin;
    if (m_messagePos == OsdMessagePos::TopLeft)
        return QRect(QPoint(kMargin, kMargin), QPoint(padded.right() + 1 + kMargin - 1, bottom - 1));
    const int right = m_windowRect.right() + 1 - kMargin;
    // In a window 800 wide `right` is 790, so a text 100 wide, padded to 140, gets a box from x
    // 650 to 789.
    return QRect(QPoint(right - padded.width(), kMargin), QPoint(right - 1, bottom - 1));
}

int CVideoOSD::MessageBandBottom() const
{
    // Depends on the font alone, so the value is the same with or without a message.
    return kMargin + QFontMetrics(m_textFont).height() + 2 * kTextPadY;
}

void CVideoOSD::DrawMessageBox(QPainter& painter)
{
    const QRect box = MessageBox();
    // MessageBox returns an empty rectangle when no message is set, so this also covers that case.
    if (box.isEmpty())
        return;
    DrawRect(painter, box, kBackColour, kTextColour);
    painter.setFont(m_textFont);
    painter.setPen(ColourOf(kTextColour));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_messageText);
}

HRESULT CVideoOSD::DisplayMessage(OsdMessagePos pos, const QString& text, int milliseconds)
{
    if (!IsStarted())
        return S_OK;
    m_messagePos = pos;
    m_messageText = text;
    if (m_window) {
        // Stopped first, so that the earlier message's timeout cannot cut this one short, and a
        // message shown forever has no timer running.
        m_messageTimer.stop();
        if (milliseconds != kOsdForever)
            m_messageTimer.start(std::max(0, milliseconds));
    }
    return Redraw();
}

void CVideoOSD::ClearMessage()
{
    m_messageTimer.stop();
    if (!IsStarted())
        return;
    m_messagePos = OsdMessagePos::None;
    // The seek bar stays while the pointer is over it: a message that goes must not take it along.
    if (m_seekBarVisible) {
        Redraw();
        return;
    }
    if (m_vmrBitmap) {
        const uint32_t flags = m_vmrParams.flags;
        m_vmrParams.flags = kVmr9AlphaBitmapDisable;
        m_vmrBitmap->SetAlphaBitmap(m_vmrParams);
        // The ordinary flags are kept beside the disable flag, so that Redraw need only clear that
        // one bit to show the overlay again.
        m_vmrParams.flags = flags | kVmr9AlphaBitmapDisable;
    } else if (m_mfBitmap) {
        m_mfBitmap->ClearAlphaBitmap();
    }
}

void CVideoOSD::SeekFromX(int x)
{
    // A groove no wider than the thumb has no travel to measure along.
    const int travel = m_grooveRect.width() - kThumbWidth;
    if (travel <= 0)
        return;
    const REFERENCE_TIME span = m_rangeStop - m_rangeStart;
    m_position = std::clamp<REFERENCE_TIME>(m_rangeStart + int64_t(x - m_grooveRect.left()) * span / travel,
                                            m_rangeStart, m_rangeStop);
    if (m_window)
        QMetaObject::invokeMethod(this, &CVideoOSD::SeekRequested, Qt::QueuedConnection);
}

bool CVideoOSD::HandleLButtonDown(QPoint point)
{
    // The bar takes clicks only while it shows.
    if (!IsStarted() || !m_seekBarVisible)
        return false;
    // Pressing the thumb starts a drag without seeking; a press elsewhere on the bar jumps there
    // and starts none.
    if (m_thumbRect.contains(point)) {
        m_dragging = true;
        return true;
    }
    if (!m_seekBarRect.contains(point))
        return false;
    SeekFromX(point.x());
    Redraw();
    return true;
}

bool CVideoOSD::HandleLButtonUp(QPoint point)
{
    if (!IsStarted())
        return false;
    m_dragging = false;
    return m_seekBarVisible && (m_thumbRect.contains(point) || m_seekBarRect.contains(point));
}

bool CVideoOSD::HandleMouseMove(QPoint point)
{
    if (!IsStarted())
        return false;
    // Tested first, so a drag that strays off the bar goes on seeking and does not hide it. The
    // bar goes with the first move outside it after the button is released.
    if (m_dragging) {
        SeekFromX(point.x());
        Redraw();
    } else if (!m_seekBarVisible) {
        if (CurrentSettings().IsD3DFullscreen() && m_seekBarRect.contains(point)) {
            m_seekBarVisible = true;
            Redraw();
        }
    } else if (!m_seekBarRect.contains(point)) {
        m_seekBarVisible = false;
        Redraw();
    }
    // Moves are never claimed, even during a drag.
    return false;
}

void CVideoOSD::HandleSize()
{
    if (!m_window || !IsStarted())
        return;
    // Cleared before the redraw, so the new image leaves the bar out. It returns when the pointer
    // next moves over its new place.
    const bool barShown = std::exchange(m_seekBarVisible, false);
    if (barShown)
        m_dragging = false;
    RebuildBitmap();
    // The mixer stretches the bitmap it has over the whole window: what shows is drawn again at the new size, or a
    // message would stand there enlarged or squeezed until its time is up.
    if (barShown || m_messagePos != OsdMessagePos::None)
        Redraw();
}
