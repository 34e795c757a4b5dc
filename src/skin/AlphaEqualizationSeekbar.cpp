#include "skin/AlphaEqualizationSeekbar.h"

#include "skin/SkinPaint.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kFallbackHandle = 10;
constexpr int kFallbackWidth = 12;

} // namespace

AlphaEqualizationSeekbar::AlphaEqualizationSeekbar(int band, QWidget* parent) : QWidget(parent), m_band(band)
{
    setCursor(Qt::PointingHandCursor);
}

void AlphaEqualizationSeekbar::SetImages(const QImage& track, const QImage& fill, const QImage& handle)
{
    m_track = track;
    m_fill = fill;
    m_handle = handle;
    update();
}

void AlphaEqualizationSeekbar::SetBackground(const QImage& background)
{
    m_background = background;
    update();
}

void AlphaEqualizationSeekbar::SetLabels(const QString& label, const QString& unitLabel)
{
    m_label = label;
    m_unitLabel = unitLabel;
}

void AlphaEqualizationSeekbar::SetPosition(int position)
{
    const int clamped = std::clamp(position, Minimum(), Maximum());
    if (clamped == m_position)
        return;
    m_position = clamped;
    update();
}

int AlphaEqualizationSeekbar::ImageWidth() const
{
    const int widest = std::max({m_track.width(), m_fill.width(), m_handle.width()});
    return widest > 0 ? widest : kFallbackWidth;
}

int AlphaEqualizationSeekbar::HandleHeight() const
{
    return m_handle.isNull() ? kFallbackHandle : m_handle.height();
}

int AlphaEqualizationSeekbar::HandleCentre() const
{
    const int span = std::max(height() - HandleHeight(), 0);
    return HandleHeight() / 2 + m_position * span / Maximum();
}

int AlphaEqualizationSeekbar::PositionAt(int y) const
{
    const int span = height() - HandleHeight();
    if (span <= 0)
        return Minimum();
    const int offset = std::clamp(y - HandleHeight() / 2, 0, span);
    return (offset * Maximum() + span / 2) / span;
}

void AlphaEqualizationSeekbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    const int centre = HandleCentre();
    if (!m_track.isNull()) {
        const QRect track((width() - m_track.width()) / 2, 0, m_track.width(), height());
        painter.drawImage(track, m_track);
        // The fill rises from the handle to the bottom, the share of the band that is heard.
        if (!m_fill.isNull())
            painter.drawImage(QRect(track.x(), centre, track.width(), height() - centre), m_fill,
                              QRect(0, 0, m_fill.width(), m_fill.height()));
    } else {
        const QRect channel(width() / 2 - 2, 0, 4, height());
        painter.fillRect(channel, QColor(66, 69, 86));
        painter.fillRect(QRect(channel.x(), centre, channel.width(), height() - centre), QColor(139, 92, 246));
    }
    if (!m_handle.isNull())
        painter.drawImage(QPoint((width() - m_handle.width()) / 2, centre - m_handle.height() / 2), m_handle);
    else
        painter.fillRect(QRect(0, centre - kFallbackHandle / 2, width(), kFallbackHandle), QColor(222, 225, 235));
}

void AlphaEqualizationSeekbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    SetPosition(PositionAt(event->position().toPoint().y()));
    Q_EMIT PositionChanged(m_band, m_position);
}

void AlphaEqualizationSeekbar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    SetPosition(PositionAt(event->position().toPoint().y()));
    Q_EMIT PositionChanged(m_band, m_position);
}

void AlphaEqualizationSeekbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}
