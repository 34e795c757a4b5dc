// Draws the channel bitmaps that shape the picture in picture, into the given data folder's "alpha":
//   alpha-painter res
// White shows the picture, black hides it. The aCircle files show the shapes that the filter makes in their place.

#include "filters/product/pip/PipShapes.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

constexpr QSize kSize{320, 240};
constexpr int kQuality = 92;
// Also sets the file numbers: six shapes give aCircle00.jpg to aCircle05.jpg.
constexpr int kShapeCount = 6;
/// How far the soft edge of the drawn shapes reaches, in pixels.
constexpr double kSoftEdge = 10;

/// A shape drawn white on black, its edge softened.
QImage Drawn(const std::function<QPainterPath(QRectF)>& shape)
{
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Twice the soft edge is kept free on each side, so the shape gets 280 by 200 pixels starting
    // at (20, 20) and its ten-pixel edge stays inside the picture.
    const QRectF area =
        QRectF(QPointF(), QSizeF(kSize)).adjusted(kSoftEdge * 2, kSoftEdge * 2, -kSoftEdge * 2, -kSoftEdge * 2);
    const QPainterPath path = shape(area);
    // Rings of falling grey around the shape make its edge soft.
    for (int ring = int(kSoftEdge); ring > 0; --ring) {
        // The widest ring comes first and is the darkest, so each narrower, lighter one paints
        // over its middle. Ring 10 gets grey 24 and ring 1 gets 232. A pen is centred on the
        // outline, so a width of ring * 2 reaches ring pixels outwards.
        const int grey = 255 - ring * 255 / int(kSoftEdge + 1);
        painter.setPen(QPen(QColor(grey, grey, grey), ring * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    // The strokes also reach inwards; the white fill comes last to cover that half, leaving the
    // softness outside the outline only.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    return image;
}

QPainterPath Ellipse(QRectF area)
{
    QPainterPath path;
    path.addEllipse(area);
    return path;
}

QPainterPath RoundedRect(QRectF area)
{
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 6, area.height() / 6);
    return path;
}

// Two mirrored curves run from the bottom tip up to the notch, a quarter of the height below the
// top, and back. The control points lie outside the area, but a curve is only drawn towards them:
// for a 280 by 200 area each side swings out about 119 pixels from the centre, within the 140
// there are.
QPainterPath Heart(QRectF area)
{
    const QPointF c = area.center();
    const double w = area.width() * 0.7;
    const double h = area.height();
    QPainterPath path;
    path.moveTo(c.x(), area.bottom());
    path.cubicTo(c.x() - w, c.y() + h * 0.1, c.x() - w * 0.6, area.top() - h * 0.15, c.x(), area.top() + h * 0.25);
    path.cubicTo(c.x() + w * 0.6, area.top() - h * 0.15, c.x() + w, c.y() + h * 0.1, c.x(), area.bottom());
    return path;
}

QPainterPath Star(QRectF area)
{
    QPainterPath path;
    const QPointF c = area.center();
    const double outer = std::min(area.width(), area.height()) / 2;
    for (int point = 0; point < 10; ++point) {
        // Even points are tips and odd ones the inner corners: for a 200-pixel-high area the radii
        // are 100 and 45.
        const double radius = point % 2 == 0 ? outer : outer * 0.45;
        // With y pointing down, minus a quarter turn is straight up, so the first tip is at the
        // top; each further point is 36 degrees on.
        const double angle = -std::numbers::pi / 2 + point * std::numbers::pi / 5;
        const QPointF at(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        point == 0 ? path.moveTo(at) : path.lineTo(at);
    }
    path.closeSubpath();
    return path;
}

QPainterPath Diamond(QRectF area)
{
    QPainterPath path;
    path.moveTo(area.center().x(), area.top());
    path.lineTo(area.right(), area.center().y());
    path.lineTo(area.center().x(), area.bottom());
    path.lineTo(area.left(), area.center().y());
    path.closeSubpath();
    return path;
}

/// Light in the middle, fading to black at the edges.
QImage Vignette()
{
    QImage image(kSize, QImage::Format_RGB32);
    QPainter painter(&image);
    // The radius is 192 pixels, so full white reaches about 105 pixels from the centre. The
    // corners, 200 pixels away, lie past the end of the gradient and stay black, while the middle
    // of the left and right sides is still a dark grey.
    QRadialGradient gradient(QPointF(kSize.width() / 2.0, kSize.height() / 2.0), kSize.width() * 0.6);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(0.55, Qt::white);
    gradient.setColorAt(1, Qt::black);
    painter.fillRect(image.rect(), gradient);
    return image;
}

bool Save(const QDir& folder, const QString& name, const QImage& image)
{
    const QString path = folder.filePath(name);
    if (image.save(path, "JPG", kQuality))
        return true;
    std::fprintf(stderr, "alpha-painter: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first; it lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: alpha-painter DATA-FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates a missing data folder and succeeds when the folder is there already.
    // After cd, the names given to Save are relative to "alpha".
    if (!folder.mkpath("alpha") || !folder.cd("alpha"))
        return 1;
    bool saved = true;
    // The &= does not short-circuit: after a failed write the remaining pictures are still drawn,
    // and the failure shows in the exit code.
    for (int shape = 0; shape < kShapeCount; ++shape)
        saved &= Save(folder, QString("aCircle%1.jpg").arg(shape, 2, 10, QChar('0')), MakeGeneratedShape(shape, kSize));
    saved &= Save(folder, "Circle.jpg", Drawn(Ellipse));
    saved &= Save(folder, "RoundRect.jpg", Drawn(RoundedRect));
    saved &= Save(folder, "Heart.jpg", Drawn(Heart));
    saved &= Save(folder, "Star.jpg", Drawn(Star));
    saved &= Save(folder, "Diamond.jpg", Drawn(Diamond));
    saved &= Save(folder, "Vignette.jpg", Vignette());
    return saved ? 0 : 1;
}
