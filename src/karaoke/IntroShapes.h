#pragma once

// Small geometry shared by the intro card, the stage and the frame effects.

#include "platform/base/Color.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>

#include <vector>

/// The em of a font in pixels.
double FontPixels(const QFont& font);
QColor ColourOf(COLORREF colour, int alpha);

/// The points of a path with its curves cut into lines no farther than `flatness` from them.
std::vector<QPointF> FlattenPath(const QPainterPath& path, double flatness);

/// Moves every point of a path, its curves' control points too.
template <class Map>
void MapPoints(QPainterPath& path, Map map)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        const QPointF moved = map(QPointF(element.x, element.y));
        path.setElementPositionAt(i, moved.x(), moved.y());
    }
}

inline void ScaleAbout(QPainterPath& path, QPointF centre, double sx, double sy)
{
    MapPoints(path, [&](QPointF p) {
        return QPointF(centre.x() + (p.x() - centre.x()) * sx, centre.y() + (p.y() - centre.y()) * sy);
    });
}

/// Rises from 0 to 1 until `peak`, then falls back to 0 at 1.
double Tent(double x, double peak);
