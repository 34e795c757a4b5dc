/*
 * Keeps a position inside a range, draws it as a thumb on a channel and changes it by mouse drag
 * or wheel. User input goes through SetPosNotify, which clamps, repaints and emits Moving; the end
 * of a drag emits Moved. ThumbCentre and PositionAt are inverse mappings that share the same left
 * end and span, so a change to one must be made in the other, or the thumb will not stand under
 * the pointer.
 */
#include "skin/BitmapSlider.h"

#include "skin/SkinPaint.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kFallbackThumb = 12;

} // namespace

CBitmapSlider::CBitmapSlider(int controlId, QWidget* parent) : QWidget(parent), m_id(controlId)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QImage CBitmapSlider::Keyed(const QImage& image, bool transparent, QRgb maskColour)
{
    // A picture with its own alpha channel is returned as it is, even when keying is asked for.
    if (!transparent || image.isNull() || image.hasAlphaChannel())
        return image;
    // A set top byte takes the key from the top-left pixel. Otherwise the mask has red in its
    // lowest byte, the reverse of QRgb, so red and blue are swapped: 0x000000FF means pure red.
    const QRgb key = (maskColour & 0xFF000000) != 0 ? image.pixel(0, 0)
                                                    : qRgb(qBlue(maskColour), qGreen(maskColour), qRed(maskColour));
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            // The top byte is left out of the comparison, since the converted pixels carry opaque
            // alpha there and the key may not.
            if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                line[x] = 0;
        }
    }
    return keyed;
}

void CBitmapSlider::SetBitmapChannel(const QImage& normal, const QImage& active)
{
    m_channel = normal;
    m_channelActive = active;
    update();
}

void CBitmapSlider::SetBitmapThumb(const QImage& normal, const QImage& active, bool transparent, QRgb maskColour)
{
    m_thumb = Keyed(normal, transparent, maskColour);
    // Without an active picture the normal one serves for both looks, so the thumb does not vanish
    // on hover or drag.
    m_thumbActive = Keyed(active.isNull() ? normal : active, transparent, maskColour);
    update();
}

void CBitmapSlider::SetThumbOffset(int x, int y)
{
    m_thumbOffset = QPoint(x, y);
    update();
}

void CBitmapSlider::SetMargins(const QMargins& margins)
{
    m_margins = margins;
    update();
}

void CBitmapSlider::SetRange(int minimum, int maximum, bool repaint)
{
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (repaint)
        update();
}

void CBitmapSlider::SetPos(int position)
{
    const int clamped = std::clamp(position, m_min, m_max);
    if (clamped != m_pos) {
        m_pos = clamped;
        update();
    }
}

void CBitmapSlider::SetPosNotify(int position)
{
    SetPos(position);
    // Emitted even if the clamped position is the old one, so a listener may hear the same
    // position twice.
    Q_EMIT Moving(m_id);
}

int CBitmapSlider::ThumbWidth() const
{
    // The normal picture sets the width for both looks, so the mapping does not shift when the
    // active one is shown.
    return m_thumb.isNull() ? kFallbackThumb : m_thumb.width();
}

int CBitmapSlider::ThumbCentre() const
{
    const int left = m_margins.left() + ThumbWidth() / 2;
    const int span = std::max(width() - m_margins.right() - ThumbWidth() / 2 - left, 0);
    if (m_max <= m_min)
        return left;
    // Rounded to the nearest pixel, in 64 bits against overflow. With width 212, no margins and a
    // thumb of 12, left is 6 and the span 200; position 25 of 0..100 gives 6 + 50 = 56, and
    // PositionAt(56) gives 25 again.
    return left + int((int64_t(m_pos - m_min) * span + (m_max - m_min) / 2) / (m_max - m_min));
}

int CBitmapSlider::PositionAt(int x) const
{
    const int left = m_margins.left() + ThumbWidth() / 2;
    const int span = width() - m_margins.right() - ThumbWidth() / 2 - left;
    // No room for the thumb to travel: this also keeps the division below from a zero span.
    if (span <= 0)
        return m_min;
    const int offset = std::clamp(x - left, 0, span);
    return m_min + int((int64_t(offset) * (m_max - m_min) + span / 2) / span);
}

void CBitmapSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const int centre = ThumbCentre();
    if (!m_channel.isNull()) {
        painter.drawImage(rect(), m_channel);
        if (!m_channelActive.isNull()) {
            // Maps widget pixels to picture pixels, so the active part lines up with the stretched
            // channel under it: a 400-pixel picture in a 200-pixel widget has scale 2, and a
            // centre at 50 shows its first 100 pixels.
            const double scale = double(m_channelActive.width()) / std::max(width(), 1);
            painter.drawImage(QRectF(0, 0, centre, height()), m_channelActive,
                              QRectF(0, 0, centre * scale, m_channelActive.height()));
        }
    } else {
        PaintPlainSlider(painter, QRectF(rect()).adjusted(m_margins.left(), 0, -m_margins.right(), 0), centre,
                         m_thumb.isNull() ? kFallbackThumb : 0, m_dragging || m_hovered);
    }
    const QImage& thumb = m_dragging || m_hovered ? m_thumbActive : m_thumb;
    if (!thumb.isNull()) {
        const QPoint at(centre - thumb.width() / 2 + m_thumbOffset.x(),
                        (height() - thumb.height()) / 2 + m_thumbOffset.y());
        painter.drawImage(at, thumb);
    }
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    SetPosNotify(PositionAt(event->position().toPoint().x()));
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        SetPosNotify(PositionAt(event->position().toPoint().x()));
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before Moved is emitted, so the listener finds the drag already over.
    m_dragging = false;
    update();
    Q_EMIT Moved(m_id);
}

void CBitmapSlider::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0)
        StepUp();
    else if (event->angleDelta().y() < 0)
        StepDown();
    // A wheel step ends with Moved as a drag does, after the Moving that StepUp or StepDown sent.
    Q_EMIT Moved(m_id);
}

void CBitmapSlider::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CBitmapSlider::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
