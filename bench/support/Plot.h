#pragma once

// Line charts of measured figures, drawn on logarithmic axes so that a cost that grows in proportion to its work rises
// with a slope of one, and one that grows with its square with a slope of two.

#include <QString>
#include <QStringList>

#include <vector>

struct PlotPoint {
    double work = 0; ///< Along the bottom: entries, items, minutes, lines.
    double cost = 0; ///< Up the side, in the chart's unit.
};

struct PlotSeries {
    QString name;
    std::vector<PlotPoint> points;
};

struct Plot {
    QString title;
    QString workAxis;
    QString costAxis;
    std::vector<PlotSeries> series;
};

/// Writes the chart as a PNG file, with a dashed line of proportional growth through each series' first point. False
/// when it cannot be written or a series has no positive figure.
bool DrawPlot(const Plot& plot, const QString& path);

/// How the cost grows between two points: 1 in proportion to the work, 2 with its square, 0 not at all.
double GrowthExponent(const PlotPoint& from, const PlotPoint& to);
