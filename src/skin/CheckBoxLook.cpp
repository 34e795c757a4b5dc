#include "skin/CheckBoxLook.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

/// The least contrast of a box's edge against its row: an enabled box reads as text does, a disabled one as a
/// control's edge must.
constexpr double kEnabledEdgeContrast = 4.5;
constexpr double kDisabledEdgeContrast = 3.0;
/// Steps in which the edge's colour is moved from the row's colour towards the text's.
constexpr int kMixSteps = 32;

double Luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

QColor Mix(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

/// The colour on the way from `ground` to `ink` nearest the ground that stands `least` times apart from it; `ink`
/// itself when none nearer does.
QColor LeastContrasting(const QColor& ground, const QColor& ink, double least)
{
    for (int step = 1; step < kMixSteps; ++step) {
        const QColor mixed = Mix(ground, ink, double(step) / kMixSteps);
        if (ColourContrast(mixed, ground) >= least)
            return mixed;
    }
    return ink;
}

/// The box in the middle of the room given, a pixel clear of its edges where there is room, so that the boxes of rows
/// one under the other stand apart.
QRect SquareIn(const QRect& rect)
{
    constexpr int kRoomySide = 12;
    int side = std::min(rect.width(), rect.height());
    if (side > kRoomySide)
        side -= 2;
    return QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
}

void DrawMark(QPainter& painter, const QRectF& box, Qt::CheckState state, const QColor& colour)
{
    const double side = box.width();
    QPen pen(colour, std::max(1.5, side / 6.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (state == Qt::PartiallyChecked) {
        const double y = box.center().y();
        painter.drawLine(QPointF(box.left() + side * 0.28, y), QPointF(box.right() - side * 0.28, y));
        return;
    }
    QPainterPath tick;
    tick.moveTo(box.left() + side * 0.24, box.top() + side * 0.52);
    tick.lineTo(box.left() + side * 0.43, box.top() + side * 0.72);
    tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
    painter.drawPath(tick);
}

} // namespace

double ColourContrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void DrawCheckBox(const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    const bool chosen = option.state & QStyle::State_Selected;
    const Qt::CheckState state = option.state & QStyle::State_On         ? Qt::Checked
                                 : option.state & QStyle::State_NoChange ? Qt::PartiallyChecked
                                                                         : Qt::Unchecked;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor row = chosen ? palette.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base);
    const QColor text = palette.color(group, QPalette::Text);
    // An enabled, checked box on a row that is not chosen is filled with the selection's colour, on which white reads.
    const bool filled = enabled && state != Qt::Unchecked && !chosen;
    QColor fill = filled ? palette.color(QPalette::Active, QPalette::Highlight) : row;
    if (hovered)
        fill = fill.lighter(125);
    const QColor edge =
        hovered ? text : LeastContrasting(row, text, enabled ? kEnabledEdgeContrast : kDisabledEdgeContrast);
    const QColor mark = filled ? palette.color(QPalette::Active, QPalette::HighlightedText) : text;

    const QRect box = SquareIn(option.rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Unsmoothed, a one-pixel outline of a rectangle one pixel smaller covers the box's edge pixels exactly.
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (state != Qt::Unchecked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        DrawMark(painter, QRectF(box), state, mark);
    }
    painter.restore();
}

void DrawRadioButton(const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver);
    const bool on = option.state & QStyle::State_On;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor ground = palette.color(group, QPalette::Window);
    const QColor text = palette.color(group, QPalette::Text);
    // As a check box: an enabled button that is on is filled with the selection's colour, on which white reads.
    const bool filled = enabled && on;
    QColor fill = filled ? palette.color(QPalette::Active, QPalette::Highlight) : palette.color(group, QPalette::Base);
    if (hovered)
        fill = fill.lighter(125);
    const QColor edge =
        hovered ? text : LeastContrasting(ground, text, enabled ? kEnabledEdgeContrast : kDisabledEdgeContrast);
    const QColor dot = filled ? palette.color(QPalette::Active, QPalette::HighlightedText) : text;

    // A ring two pixels wide, a whole pixel inside the box, covers its pixels fully wherever it runs straight.
    const QRectF box = QRectF(SquareIn(option.rect)).adjusted(1, 1, -1, -1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    painter.drawEllipse(box);
    if (on) {
        const double radius = box.width() * 0.2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(box.center(), radius, radius);
    }
    painter.restore();
}
