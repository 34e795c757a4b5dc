/*
 * Paints one equaliser band as a vertical slider and reports the user's moves together with the
 * band's number. Value, range and handle position come from the `AlphaSlider` base; this class
 * adds the look and the signal. Each part that has no picture gets a plain substitute, except the
 * background, which is left out.
 */
#include "skin/AlphaEqualizationSeekbar.h"

#include "skin/SkinPaint.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kFallbackWidth = 12;
/// Positions run from the top to the bottom.
constexpr int kLowest = 0;
constexpr int kHighest = 100;

} // namespace

AlphaEqualizationSeekbar::AlphaEqualizationSeekbar(int band, QWidget* parent)
    : AlphaSlider(Qt::Vertical, (kLowest + kHighest) / 2, parent), m_band(band)
{
    SetRange(kLowest, kHighest);
}

void AlphaEqualizationSeekbar::SetLabels(const QString& label, const QString& unitLabel)
{
    // No repaint is needed, since `paintEvent` does not draw the labels.
    m_label = label;
    m_unitLabel = unitLabel;
}

int AlphaEqualizationSeekbar::ImageWidth() const
{
    // A missing picture counts as 0 wide, so the fallback applies only when all three are missing.
    const int widest = std::max({m_track.width(), m_fill.width(), m_handle.width()});
    return widest > 0 ? widest : kFallbackWidth;
}

void AlphaEqualizationSeekbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    // Both the fill and the handle are placed from this one value, so they always meet. With a
    // height of 200 and a centre of 50, the fill covers the lower 150 pixels, its whole picture
    // stretched to that size.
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
        painter.fillRect(QRect(0, centre - HandleLength() / 2, width(), HandleLength()), QColor(222, 225, 235));
}

void AlphaEqualizationSeekbar::OnUserMoved(bool final)
{
    // A call with `final` set emits nothing, so a listener must act on the moves themselves and
    // not wait for a closing signal.
    if (!final)
        Q_EMIT PositionChanged(m_band, Position());
}
