/*
 * Paints one thumbnail row in two passes: the picture pass covers the whole row, so the text pass
 * has to follow it.
 */
#include "effects/ThumbRowPaint.h"

#include "skin/Skin.h"

#include <QIcon>
#include <QPainter>

void PaintThumbRowPicture(QPainter& painter, const SkinListLook& look, const QRect& row, bool selected, bool hot,
                          const QRect& box, const QIcon& thumbnail)
{
    // Selected wins over hot; a plain row without a picture gets a transparent fill, so what lies
    // beneath stays visible.
    const QImage& picture = selected ? look.selected : hot ? look.hot : look.normal;
    if (!picture.isNull())
        painter.drawImage(row, picture);
    else
        painter.fillRect(row, selected ? look.selectedColour : hot ? look.hotColour : QColor(0, 0, 0, 0));
    if (!thumbnail.isNull())
        thumbnail.paint(&painter, box);
}

void PaintThumbRowText(QPainter& painter, const SkinListLook& look, const QRect& row, const QRect& box,
                       const QString& text, const QColor& colour)
{
    if (text.isEmpty())
        return;
    // With box.right() 50 and row.right() 199 the text starts at 55, is 143 wide and ends at 197.
    const QRect textRect(box.right() + 5, row.top() + 2, row.right() - box.right() - 6, row.height() - 4);
    const QFontMetrics metrics = painter.fontMetrics();
    // Text without a break still gets an empty second line, which keeps its only line in the upper
    // half.
    const QString shown = metrics.elidedText(text.section("\r\n", 0, 0), Qt::ElideRight, textRect.width()) + "\n" +
                          metrics.elidedText(text.section("\r\n", 1), Qt::ElideMiddle, textRect.width());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    painter.setPen(look.shadow);
    painter.drawText(textRect.translated(1, 1), flags, shown);
    painter.setPen(colour);
    painter.drawText(textRect, flags, shown);
}
