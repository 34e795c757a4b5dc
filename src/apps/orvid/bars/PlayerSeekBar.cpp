/*
 * Turns a media position into a thumb on a track and mouse input back into a position.
 * GetThumbRect and TimeAt are the two directions of one mapping over ChannelWidth, and painting,
 * dragging and the hover tip all rest on them. Position changes go through SetPosInternal, which
 * clamps and repaints. While m_captured is set, the mouse owns the position, and SetPos, OnStop
 * and the reset in SetRange leave it alone.
 */
#include "apps/orvid/bars/PlayerSeekBar.h"

#include "apps/orvid/bars/PlayerSkinRects.h"
#include "content/ProductContext.h"
#include "skin/Skin.h"
#include "skin/SkinPaint.h"
#include "skin/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

/// The rows of `source` from `image`, one column wide at `x`, stretched over `target`.
void StretchColumn(QPainter& painter, const QImage& image, int x, const QRect& source, const QRect& target)
{
    // The width goes negative when the thumb overlaps an end cap: a left cap 5 wide with the thumb
    // at 0 gives -5, and nothing is stretched there.
    if (target.width() > 0 && source.height() > 0)
        painter.drawImage(target, image, QRect(x, source.y(), 1, source.height()));
}

} // namespace

CPlayerSeekBar::CPlayerSeekBar(const PlayerSkinRects& skin) : m_skin(skin) {}

bool CPlayerSeekBar::Create(QWidget& parent)
{
    setParent(&parent);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is down, and the hover tip would never
    // show.
    setMouseTracking(true);
    UpdateCursor();
    show();
    return true;
}

void CPlayerSeekBar::Enable(bool enabled)
{
    m_enabled = enabled;
    UpdateCursor();
    update();
}

void CPlayerSeekBar::UpdateCursor()
{
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CPlayerSeekBar::SetRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // Ordered bounds are a precondition of the std::clamp in SetPosInternal.
    if (start > stop)
        std::swap(start, stop);
    m_start = start;
    m_stop = stop;
    // The stop itself counts as outside, so a position equal to it also returns to the start.
    if ((m_pos < m_start || m_pos >= m_stop) && !m_captured)
        SetPosInternal(m_start);
}

void CPlayerSeekBar::SetPos(REFERENCE_TIME position)
{
    if (!m_captured)
        SetPosInternal(position);
}

void CPlayerSeekBar::OnStop()
{
    if (!m_captured)
        SetPosInternal(0);
}

void CPlayerSeekBar::BeginCapture()
{
    m_captured = true;
    // The release may land on another window of the program (a menu or a message box that opened meanwhile).
    qApp->installEventFilter(this);
}

void CPlayerSeekBar::EndCapture()
{
    // Hover moves call this too; without the check, each would switch outputOn back on with no
    // drag to end.
    if (!m_captured)
        return;
    m_captured = false;
    qApp->removeEventFilter(this);
    if (Product().Ui.pauseWhenSeekMovie)
        Product().Camera.outputOn = true;
}

bool CPlayerSeekBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        // A menu, message box or another window took the mouse: no release will come here.
        EndCapture();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool CPlayerSeekBar::eventFilter(QObject* watched, QEvent* event)
{
    // Releases on the bar itself reach mouseReleaseEvent. The event is only observed here, so its
    // real target still gets it.
    if (watched != this && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        EndCapture();
    return QWidget::eventFilter(watched, event);
}

int CPlayerSeekBar::ThumbWidth() const
{
    return m_skin.seekThumbGray.width();
}

int CPlayerSeekBar::ChannelWidth() const
{
    // Half a thumb is kept free at each end: a bar 210 wide with a thumb of 10 leaves 200.
    return std::max(width() - 2 * (ThumbWidth() / 2), 0);
}

QRect CPlayerSeekBar::GetThumbRect() const
{
    const int channel = ChannelWidth();
    int x = 0;
    // Multiplying before dividing keeps the fraction: with a channel of 200, position 25 in 0 to
    // 100 gives x = 50. The cap at the channel matters when the range shrinks during a drag and
    // m_pos is left beyond m_stop.
    if (m_start < m_stop)
        x = int(std::min<REFERENCE_TIME>(channel * (m_pos - m_start) / (m_stop - m_start), channel));
    return QRect(x, 0, ThumbWidth(), height());
}

std::optional<REFERENCE_TIME> CPlayerSeekBar::TimeAt(int x) const
{
    const int d = ChannelWidth();
    if (d == 0 || m_start >= m_stop)
        return std::nullopt;
    // Undoes GetThumbRect from the thumb's centre: x = 55 with a thumb of 10 gives offset 50, so
    // 25 in 0 to 100 over a channel of 200. A drag past either end stays at that end.
    const int offset = std::clamp(x - ThumbWidth() / 2, 0, d);
    return m_start + (m_stop - m_start) * offset / d;
}

void CPlayerSeekBar::MoveThumb(int x)
{
    // SetPos would ignore this during a drag. Listeners learn of the move only from the Scrolled
    // its callers emit.
    if (const auto time = TimeAt(x))
        SetPosInternal(*time);
}

void CPlayerSeekBar::SetPosInternal(REFERENCE_TIME position)
{
    if (position == m_pos)
        return;
    // Must be taken before m_pos changes, so that the thumb's old place is repainted as well.
    const QRect before = GetThumbRect();
    m_pos = std::clamp(position, m_start, m_stop);
    m_posReal = position;
    const QRect after = GetThumbRect();
    if (before != after)
        update(before.united(after));
}

QString CPlayerSeekBar::TipTextAt(int x) const
{
    if (!m_enabled)
        return m_tipText;
    const auto time = TimeAt(x);
    if (!time)
        return m_tipText;
    if (*time <= 0)
        return {};
    // Minutes are not carried into hours: 3725 seconds shows as 62:05.
    const REFERENCE_TIME seconds = *time / kUnitsPerSecond;
    return Tr(kSeekTipText).arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

void CPlayerSeekBar::resizeEvent(QResizeEvent*)
{
    update();
}

void CPlayerSeekBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const SkinPart& strip = Skin().FramePlayer();
    const QRect thumb = GetThumbRect();
    const QRect& left = m_skin.seekLeft;
    const QRect& right = m_skin.seekRight;
    if (strip.IsNull()) {
        // No picture: a plain track in the skin's colours.
        painter.fillRect(rect(), Skin().BackgroundColour());
        const bool active = m_enabled && m_start < m_stop;
        PaintPlainSlider(painter, rect(), thumb.x() + thumb.width() / 2.0, active ? 10 : 0, true);
        return;
    }
    const QImage& image = strip.image;
    painter.drawImage(QPoint(0, 0), image, left);
    StretchColumn(painter, image, left.x() + left.width() - 1, left,
                  QRect(left.width(), 0, thumb.x() - left.width(), left.height()));
    const int rightEnd = width() - right.width();
    painter.drawImage(QPoint(rightEnd, 0), image, right);
    StretchColumn(painter, image, right.x(), right,
                  QRect(thumb.x() + thumb.width(), 0, rightEnd - thumb.x() - thumb.width(), right.height()));
    const bool active = m_enabled && m_start < m_stop;
    const QRect& thumbImage = active ? m_skin.seekThumbActive : m_skin.seekThumbGray;
    if (!thumbImage.isEmpty() && !thumb.isEmpty())
        painter.drawImage(thumb, image, thumbImage);
}

void CPlayerSeekBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (!m_enabled) {
        BeginWindowDrag(*this, *event);
        return;
    }
    // Capturing first means that handlers of Scrolled already see IsDragging as true and cannot
    // overwrite the position through SetPos.
    BeginCapture();
    if (Product().Ui.pauseWhenSeekMovie)
        Product().Camera.outputOn = false;
    MoveThumb(event->position().toPoint().x());
    Q_EMIT Scrolled(SeekScroll::ThumbPosition);
}

void CPlayerSeekBar::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_captured && (event->buttons() & Qt::LeftButton)) {
        MoveThumb(x);
        Q_EMIT Scrolled(SeekScroll::ThumbTrack);
        return;
    }
    // A move without the left button means that a drag still marked as running has missed its
    // release.
    EndCapture();
    if (!m_enabled || m_start >= m_stop)
        return;
    const QString text = TipTextAt(x);
    if (text == m_tipText)
        return;
    m_tipText = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void CPlayerSeekBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    EndCapture();
}
