/*
 * Holds a value inside a range and turns mouse positions along one axis into that value. A press
 * or a drag goes through ValueAlong to SetValue and then calls OnUserMoved(false); the release
 * calls OnUserMoved(true). Nothing is painted here: a subclass draws the pictures and places the
 * handle by HandleCentre.
 */
#include "skin/AlphaSlider.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr int kFallbackHandle = 10;

} // namespace

AlphaSlider::AlphaSlider(Qt::Orientation orientation, int value, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_value(value)
{
    setCursor(Qt::PointingHandCursor);
}

void AlphaSlider::SetImages(const QImage& track, const QImage& fill, const QImage& handle)
{
    m_track = track;
    m_fill = fill;
    m_handle = handle;
    update();
}

void AlphaSlider::SetBackground(const QImage& background)
{
    m_background = background;
    update();
}

void AlphaSlider::SetRange(int minimum, int maximum)
{
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    // Brings the held value inside the new bounds: 80 becomes 50 when the range shrinks to 0..50.
    SetValue(m_value);
}

void AlphaSlider::SetValue(int value)
{
    const int clamped = std::clamp(value, m_min, m_max);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

int AlphaSlider::HandleLength() const
{
    if (m_handle.isNull())
        return kFallbackHandle;
    return m_orientation == Qt::Horizontal ? m_handle.width() : m_handle.height();
}

int AlphaSlider::HandleCentre() const
{
    const int span = std::max(Length() - HandleLength(), 0);
    if (m_max <= m_min)
        return HandleLength() / 2;
    // The product is taken in 64 bits before the division, so a wide range does not overflow int.
    return HandleLength() / 2 + int(int64_t(m_value - m_min) * span / (m_max - m_min));
}

int AlphaSlider::ValueAlong(int along) const
{
    const int span = Length() - HandleLength();
    if (span <= 0)
        return m_min;
    const int offset = std::clamp(along - HandleLength() / 2, 0, span);
    // Half the span is added to round to the nearest value: with a span of 200 and a range of
    // 0..100, offset 51 gives 5200 / 200 = 26.
    return m_min + int((int64_t(offset) * (m_max - m_min) + span / 2) / span);
}

void AlphaSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    SetValue(ValueAlong(Along(event->position().toPoint())));
    // Reported even when the clamped value did not change.
    OnUserMoved(false);
}

void AlphaSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    SetValue(ValueAlong(Along(event->position().toPoint())));
    OnUserMoved(false);
}

void AlphaSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    OnUserMoved(true);
}
