#pragma once

// How the panels' thumbnail lists (effects, slides) draw a row, as the skin's thumbnail lists do: the look's row
// picture for the row's state, the thumbnail in its box, and two lines of text beside it over their shadow.

#include <QColor>
#include <QRect>
#include <QString>

class QIcon;
class QPainter;
struct SkinListLook;

/// The row picture of the selected, the hot or a plain row, or its colour where the skin has no picture; then the
/// thumbnail in `box`.
void PaintThumbRowPicture(QPainter& painter, const SkinListLook& look, const QRect& row, bool selected, bool hot,
                          const QRect& box, const QIcon& thumbnail);

/// The text's two lines ("\r\n" between them) right of `box`: the first cut at its end, the second in its middle, in
/// `colour` over the look's shadow.
void PaintThumbRowText(QPainter& painter, const SkinListLook& look, const QRect& row, const QRect& box,
                       const QString& text, const QColor& colour);
