#pragma once

#include "skin/Skin.h"

#include <QPainter>
#include <QPixmap>

class QWidget;

/// A strip picture fills a bar of any width in three slices: what lies left of its zone keeps its size, the zone
/// stretches, and what lies right of it keeps its size against the right edge.

/// Paints `part` over `target` by that rule; a null picture fills `target` with `fallback`.
void PaintSkinBitmapStretched(QPainter& painter, const SkinPart& part, const QRect& target, QColor fallback = {});

/// Maps a rectangle in the strip picture's pixels into a bar `barWidth` wide by the same rule: x left of the zone
/// stays, x right of it moves with the right edge, x inside it scales with the zone; y stays.
QRect MapBarRect(const QRect& imageRect, const SkinPart& part, int barWidth);
int MapBarX(int x, const SkinPart& part, int barWidth);

/// Maps `imageRect` as `MapBarRect` does and moves `child` there (the bar is the child's parent).
void GetBarClientRect(QWidget& child, const QRect& imageRect, const SkinPart& part, int barWidth);

/// A slider for a skin without pictures: a thin track across `area`, filled in the accent colour up to `centre`, and a
/// round handle there when `handleSize` is above 0.
void PaintPlainSlider(QPainter& painter, const QRectF& area, double centre, int handleSize, bool bright);

/// Draws into an off-screen picture of `rect`'s size, which reaches the target when this ends, so that a
/// painting of many layers never shows half done:
///
///     CMemDC memory(painter, rect());
///     memory.painter().fillRect(...);
class CMemDC {
public:
    CMemDC(QPainter& target, const QRect& rect);
    CMemDC(const CMemDC&) = delete;
    ~CMemDC();

    /// Its coordinates are those of the target: `rect`'s top-left is where the picture begins.
    QPainter& painter() { return m_painter; }

private:
    QPainter& m_target;
    QRect m_rect;
    QPixmap m_pixmap;
    QPainter m_painter;
};
