#include "karaoke/OutlineCoverage.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 80, kHeight = 60, kStride = kWidth + 3;

struct Plane {
    std::vector<uint8_t> texels = std::vector<uint8_t>(size_t(kStride) * kHeight, 0xAB);
    CoveragePlane Coverage() { return {texels, kWidth, kHeight, kStride}; }
    int At(int x, int y) const { return texels[size_t(y) * kStride + size_t(x)]; }
};

/// The part of each texel inside the outline, in 256ths as the plane has it, from 32 by 32 points in it: the
/// painter's fill without antialiasing, 32 times the size, takes each pixel whose centre is inside.
std::vector<int> SampledCoverage(const QPainterPath& outline)
{
    constexpr int kPoints = 32;
    QImage sampled(kWidth * kPoints, kHeight * kPoints, QImage::Format_Grayscale8);
    sampled.fill(0);
    {
        QPainter painter(&sampled);
        painter.scale(kPoints, kPoints);
        painter.fillPath(outline, Qt::white);
    }
    std::vector<int> coverage(size_t(kWidth) * kHeight);
    for (int y = 0; y < sampled.height(); ++y) {
        const uchar* row = sampled.constScanLine(y);
        for (int x = 0; x < sampled.width(); ++x)
            coverage[size_t(y / kPoints) * kWidth + size_t(x / kPoints)] += row[x] != 0;
    }
    for (int& texel : coverage)
        texel = std::min(255, texel * 256 / (kPoints * kPoints));
    return coverage;
}

TEST(OutlineCoverage, EachTexelTakesThePartOfItInsideTheOutline)
{
    struct Case {
        const char* name;
        QPainterPath outline;
    };
    QPainterPath rectangle, triangle, ellipse, ring, crossed, offPlane;
    rectangle.addRect(QRectF(10.3, 10.7, 50.45, 30.2));
    triangle.moveTo(10.2, 10.9);
    triangle.lineTo(70.3, 22.1);
    triangle.lineTo(33.3, 55.55);
    ellipse.addEllipse(QRectF(10.3, 5.7, 50.45, 40.2));
    // Two contours, one inside the other: the hole is out under either rule where they turn opposite ways.
    ring.addRect(QRectF(5.5, 5.5, 60, 40));
    ring.addEllipse(QRectF(20.25, 12.75, 30, 25));
    // Two squares that overlap: the overlap is out for the odd-even rule only. Their edges cross on texels' edges:
    // in a texel where two edges cross, the areas that the contours cover are summed, as the painter sums them.
    crossed.addRect(QRectF(5.25, 5.25, 29.75, 29.75));
    crossed.addRect(QRectF(20.5, 20.5, 30, 30));
    QPainterPath crossedWinding = crossed;
    crossedWinding.setFillRule(Qt::WindingFill);
    // Past every edge of the plane, and a curve left of it, which must cover nothing.
    offPlane.addEllipse(QRectF(-20.4, -15.2, 70.3, 50.1));
    offPlane.addRect(QRectF(60.6, 40.3, 40, 40));
    offPlane.addEllipse(QRectF(-50, 10, 20, 20));
    const Case cases[]{{"rectangle", rectangle},
                       {"triangle", triangle},
                       {"ellipse", ellipse},
                       {"ring", ring},
                       {"crossed", crossed},
                       {"crossed, winding", crossedWinding},
                       {"past the plane's edges", offPlane}};
    for (const Case& c : cases) {
        Plane plane;
        FillCoverage(c.outline, plane.Coverage());
        const std::vector<int> sampled = SampledCoverage(c.outline);
        int largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                largest = std::max(largest, std::abs(plane.At(x, y) - sampled[size_t(y) * kWidth + size_t(x)]));
        // The samples are a 32nd of a texel apart: an edge between them moves the count by up to 8 each way.
        EXPECT_LE(largest, 9) << c.name;
        for (int y = 0; y < kHeight; ++y)
            EXPECT_EQ(plane.texels[size_t(y) * kStride + kWidth], 0xAB) << c.name << ": the bytes past a row are kept";
    }
}

TEST(OutlineCoverage, WidePensCoverWhatThePaintersDo)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    QPainterPath outline;
    outline.addText(QPointF(6.3, 42.6), font, QStringLiteral("Rg"));
    for (double width : {1.5, 4.5, 9.0, 16.0}) {
        QImage painted(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        painted.fill(0);
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.strokePath(outline, QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        Plane plane;
        StrokeCoverage(outline, width, plane.Coverage());
        double sum = 0;
        int largest = 0, inked = 0;
        for (int y = 0; y < kHeight; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                const int d = std::abs(plane.At(x, y) - qAlpha(row[x]));
                sum += d;
                largest = std::max(largest, d);
                inked += plane.At(x, y) > 0;
            }
        }
        // The painter cuts curves into coarser lines, which lie up to a sixth of a texel inside them.
        EXPECT_LT(sum / (kWidth * kHeight), 1.0) << width;
        EXPECT_LE(largest, 64) << width;
        EXPECT_GT(inked, 500) << width;
    }
}

} // namespace
