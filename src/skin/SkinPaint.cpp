/*
 * Fits strip pictures to bars of other widths, and paints the plain slider and the off-screen
 * layer that go with them. `ZoneOf` settles which columns of a picture stretch; the mapping and
 * the three-slice painting both take it from there, so that a control placed by `MapBarRect` lands
 * on the part of the picture drawn for it.
 */
#include "skin/SkinPaint.h"

#include <QPainterPath>
#include <QWidget>

namespace {

/// The zone, kept inside the picture; a picture without one stretches all of itself.
std::pair<int, int> ZoneOf(const SkinPart& part)
{
    const int width = part.Width();
    if (part.zone.width() <= 0)
        return {0, width};
    // The left edge is settled first because it is the lower bound for the right one: a zone
    // partly or wholly outside the picture shrinks, at worst to nothing, but never turns inside
    // out.
    const int left = std::clamp(part.zone.x(), 0, width);
    const int right = std::clamp(part.zone.x() + part.zone.width(), left, width);
    return {left, right};
}

} // namespace

int MapBarX(int x, const SkinPart& part, int barWidth)
{
    // A picture 100 wide with its zone from 40 to 60, in a bar of 300, has 200 to spare: x 30
    // stays, x 50 becomes 40 + 10 * 220 / 20 = 150, and x 70 becomes 270. An empty zone never
    // reaches the division, since each x then leaves by one of the two returns.
    const auto [left, right] = ZoneOf(part);
    const int imageWidth = part.Width();
    if (imageWidth <= 0 || x <= left)
        return x;
    const int extra = barWidth - imageWidth;
    if (x >= right)
        return x + extra;
    const int zone = right - left;
    return left + int(int64_t(x - left) * (zone + extra) / zone);
}

QRect MapBarRect(const QRect& imageRect, const SkinPart& part, int barWidth)
{
    if (imageRect.isEmpty())
        return {};
    // Both edges are mapped, not the width, so rectangles that touch in the picture still touch in
    // the bar. A bar too narrow for the end slices can bring the right edge before the left; the
    // width is then 0.
    const int left = MapBarX(imageRect.x(), part, barWidth);
    const int right = MapBarX(imageRect.x() + imageRect.width(), part, barWidth);
    return QRect(left, imageRect.y(), std::max(right - left, 0), imageRect.height());
}

void GetBarClientRect(QWidget& child, const QRect& imageRect, const SkinPart& part, int barWidth)
{
    child.setGeometry(MapBarRect(imageRect, part, barWidth));
}

void PaintSkinBitmapStretched(QPainter& painter, const SkinPart& part, const QRect& target, QColor fallback)
{
    if (part.IsNull()) {
        if (fallback.isValid())
            painter.fillRect(target, fallback);
        return;
    }
    const auto [left, right] = ZoneOf(part);
    const int w = part.Width();
    const int h = part.Height();
    const int tailWidth = w - right;
    // When the target is narrower than the two end slices together, the middle gets no width and
    // the right slice, painted last, covers part of the left one.
    const int middle = std::max(target.width() - left - tailWidth, 0);
    const QPainter::RenderHints hints = painter.renderHints();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(target.x(), target.y(), left, target.height()), part.image, QRect(0, 0, left, h));
    if (right > left)
        painter.drawImage(QRect(target.x() + left, target.y(), middle, target.height()), part.image,
                          QRect(left, 0, right - left, h));
    painter.drawImage(QRect(target.x() + target.width() - tailWidth, target.y(), tailWidth, target.height()),
                      part.image, QRect(right, 0, tailWidth, h));
    painter.setRenderHints(hints);
}

void PaintPlainSlider(QPainter& painter, const QRectF& area, double centre, int handleSize, bool bright)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = area.center().y();
    QPainterPath track;
    track.addRoundedRect(QRectF(area.left(), y - 2, area.width(), 4), 2, 2);
    painter.fillPath(track, QColor(70, 72, 84));
    QPainterPath played;
    // A centre left of the area gives a filled part of no width; one beyond the right end is not
    // held back here, so the caller keeps it inside.
    played.addRoundedRect(QRectF(area.left(), y - 2, std::max(centre - area.left(), 0.0), 4), 2, 2);
    painter.fillPath(played, Skin().AccentColour());
    if (handleSize > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(bright ? QColor(255, 255, 255) : QColor(220, 222, 230));
        painter.drawEllipse(QPointF(centre, y), handleSize / 2.0, handleSize / 2.0);
    }
    painter.restore();
}

// The picture is at least 1 by 1, because a painter cannot begin on a null pixmap. It starts
// transparent, so what is left unpainted lets the target show through.
CMemDC::CMemDC(QPainter& target, const QRect& rect)
    : m_target(target), m_rect(rect), m_pixmap(rect.size().expandedTo(QSize(1, 1)))
{
    m_pixmap.fill(Qt::transparent);
    m_painter.begin(&m_pixmap);
    m_painter.translate(-rect.topLeft());
}

CMemDC::~CMemDC()
{
    // Painting on the pixmap has to end before the pixmap is itself drawn. The target painter must
    // still be active at this point.
    m_painter.end();
    m_target.drawPixmap(m_rect.topLeft(), m_pixmap);
}
