/*
 * Draws measured series as a chart with logarithmic axes and works out the slope between two
 * points. The figures are first checked and gathered from all series, because both axes must span
 * whole powers of ten around everything drawn. The axes come next, and then for each series its
 * dashed reference line, its curve, its dots and its legend row. All positions go through the same
 * two ranges, so the grid and the curves agree.
 */
#include "support/Plot.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr QSize kSize(960, 600);
// Left, top, right and bottom. The wide right margin holds the legend, and 644 by 472 pixels
// remain for the chart.
constexpr QMargins kFrame(96, 56, 220, 72);
const QColor kBackground(0x1e, 0x1f, 0x24);
const QColor kGrid(0x3a, 0x3d, 0x46);
const QColor kText(0xe6, 0xe6, 0xe6);
const std::array kColours{QColor(0x4f, 0xc3, 0xf7), QColor(0xff, 0xb7, 0x4d), QColor(0x81, 0xc7, 0x84),
                          QColor(0xf0, 0x62, 0x92), QColor(0xba, 0x68, 0xc8), QColor(0xff, 0xf1, 0x76)};

/// The powers of ten that enclose the figures, as logarithms.
struct Range {
    double low = 0;
    double high = 1;

    // The share of the axis at which a value lies: on an axis from 10 to 1000, the value 100 gives
    // 0.5.
    double Place(double value) const { return (std::log10(value) - low) / (high - low); }
};

// Figures from 30 to 4500 give the exponents 1 to 4, an axis from 10 to 10,000. The list must not
// be empty, and its figures must be positive for the logarithm.
Range RangeOf(const std::vector<double>& values)
{
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    Range range{std::floor(std::log10(*least)), std::ceil(std::log10(*most))};
    // When all figures are the same power of ten, both ends coincide, and Place would divide by
    // zero.
    if (range.high <= range.low)
        range.high = range.low + 1;
    return range;
}

QString PowerText(int power)
{
    const double value = std::pow(10.0, power);
    if (power < 0)
        return QString::number(value, 'g', 3);
    // Printed as a whole number, since the short format with three digits would turn 1000 into
    // 1e+03.
    return QString::number(qint64(value));
}

void DrawAxes(QPainter& painter, const QRect& area, const Range& across, const Range& up, const Plot& plot)
{
    painter.setFont(QFont("DejaVu Sans", 10));
    for (int power = int(across.low); power <= int(across.high); ++power) {
        const int x = area.left() + int(std::lround(area.width() * (power - across.low) / (across.high - across.low)));
        painter.setPen(kGrid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(kText);
        painter.drawText(QRect(x - 60, area.bottom() + 6, 120, 20), Qt::AlignHCenter | Qt::AlignTop, PowerText(power));
    }
    for (int power = int(up.low); power <= int(up.high); ++power) {
        // Screen rows count downwards, so higher powers are subtracted from the bottom edge.
        const int y = area.bottom() - int(std::lround(area.height() * (power - up.low) / (up.high - up.low)));
        painter.setPen(kGrid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(kText);
        painter.drawText(QRect(0, y - 10, area.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter, PowerText(power));
    }
    painter.drawText(QRect(area.left(), area.bottom() + 32, area.width(), 24), Qt::AlignHCenter, plot.workAxis);
    painter.save();
    // After the move and the quarter turn, the text's rectangle is centred on the origin and its
    // width runs along the chart's height. Restoring undoes both for the title.
    painter.translate(20, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, -12, area.height(), 24), Qt::AlignHCenter, plot.costAxis);
    painter.restore();
    painter.setFont(QFont("DejaVu Sans", 13, QFont::Bold));
    painter.drawText(QRect(area.left(), 12, area.width(), 32), Qt::AlignHCenter | Qt::AlignVCenter, plot.title);
}

} // namespace

double GrowthExponent(const PlotPoint& from, const PlotPoint& to)
{
    // The slope on logarithmic axes: when the work goes from 10 to 100 and the cost from 2 to 200,
    // it is 2. The two works must differ, and all four figures must be positive.
    return std::log(to.cost / from.cost) / std::log(to.work / from.work);
}

bool DrawPlot(const Plot& plot, const QString& path)
{
    std::vector<double> works;
    std::vector<double> costs;
    for (const PlotSeries& series : plot.series) {
        if (series.points.empty())
            return false;
        for (const PlotPoint& point : series.points) {
            // Zero and negative figures have no place on a logarithmic axis, so one of them
            // rejects the whole chart before anything is drawn.
            if (point.work <= 0 || point.cost <= 0)
                return false;
            works.push_back(point.work);
            costs.push_back(point.cost);
        }
    }
    if (works.empty())
        return false;
    const Range across = RangeOf(works);
    const Range up = RangeOf(costs);

    QImage image(kSize, QImage::Format_RGB32);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = QRect(QPoint(), kSize).marginsRemoved(kFrame);
    DrawAxes(painter, area, across, up, plot);
    const auto at = [&](double work, double cost) {
        return QPointF(area.left() + area.width() * across.Place(work), area.bottom() - area.height() * up.Place(cost));
    };

    painter.setFont(QFont("DejaVu Sans", 10));
    for (size_t i = 0; i < plot.series.size(); ++i) {
        const PlotSeries& series = plot.series[i];
        // The colours repeat from the seventh series on.
        const QColor colour = kColours[i % kColours.size()];
        const PlotPoint& first = series.points.front();
        const double lastWork = series.points.back().work;
        // The reference line can leave the chart, because the ranges cover the measured figures
        // alone.
        painter.setClipRect(area);
        painter.setPen(QPen(colour.darker(150), 1.5, Qt::DashLine));
        // From a first point of work 10 and cost 2, the line ends at cost 200 for a last work of
        // 1000.
        painter.drawLine(at(first.work, first.cost), at(lastWork, first.cost * lastWork / first.work));
        QPainterPath line;
        line.moveTo(at(first.work, first.cost));
        for (const PlotPoint& point : series.points)
            line.lineTo(at(point.work, point.cost));
        painter.setPen(QPen(colour, 2.5));
        painter.drawPath(line);
        painter.setBrush(colour);
        for (const PlotPoint& point : series.points)
            painter.drawEllipse(at(point.work, point.cost), 4, 4);
        // Otherwise the next series' curve would be filled as a shape, since drawPath uses the
        // current brush.
        painter.setBrush(Qt::NoBrush);
        // The legend lies to the right of the clipped area and would not show.
        painter.setClipping(false);
        const int y = area.top() + 8 + int(i) * 24;
        painter.setPen(QPen(colour, 2.5));
        painter.drawLine(area.right() + 16, y + 8, area.right() + 40, y + 8);
        painter.setPen(kText);
        painter.drawText(QRect(area.right() + 46, y, kFrame.right() - 50, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         series.name);
    }
    painter.setPen(kText);
    painter.drawText(QRect(area.right() + 16, area.top() + 16 + int(plot.series.size()) * 24, kFrame.right() - 20, 40),
                     Qt::AlignLeft | Qt::TextWordWrap, QStringLiteral("dashed: in proportion\nto the first point"));
    painter.end();
    return image.save(path, "PNG");
}
