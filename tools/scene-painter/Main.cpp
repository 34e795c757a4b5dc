// Draws the stage pictures and the intro's flare that ship with Melodra, into the given data folder:
//   scene-painter res

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Paints three pictures from gradients and paths alone and saves them as PNG files below the
// folder given. Curtain and Overlay start from a clear canvas of 1280 by 720, so what they don't
// paint stays see-through, while Flare has a small opaque black canvas of its own. Within a
// picture, later shapes cover or tint earlier ones, so the order of the painting calls is part of
// the result. Many offsets are plain pixels, so a change of the canvas size does not scale them.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

QImage Transparent(int width = kWidth, int height = kHeight)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
    image.fill(Qt::transparent);
    return image;
}

/// A velvet drape filling `area`, its folds running down, gathered a little towards `gatherX`.
void Drape(QPainter& painter, QRectF area, double sway)
{
    const int folds = 9;
    const double foldWidth = area.width() / folds;
    for (int i = 0; i < folds; ++i) {
        // The gradient spans just this fold, dark at both sides and brightest at 0.45, which makes
        // a flat strip look round.
        QLinearGradient shade(area.left() + i * foldWidth, 0, area.left() + (i + 1) * foldWidth, 0);
        shade.setColorAt(0, QColor(90, 0, 12));
        shade.setColorAt(0.45, QColor(196, 18, 36));
        shade.setColorAt(0.6, QColor(150, 8, 24));
        shade.setColorAt(1, QColor(70, 0, 10));
        QPainterPath fold;
        const double left = area.left() + i * foldWidth, right = left + foldWidth;
        fold.moveTo(left, area.top());
        fold.lineTo(right, area.top());
        // The edge bows one way in the upper half and the other way below. For a sway of 6 it
        // strays less than 2 pixels from the straight line.
        fold.cubicTo(right + sway, area.top() + area.height() / 2, right - sway, area.bottom() - area.height() / 4,
                     right, area.bottom());
        fold.lineTo(left, area.bottom());
        // Runs back up with the control points in reverse order, so this is the same curve as the
        // right edge of the fold before it and neighbours meet without a gap.
        fold.cubicTo(left - sway, area.bottom() - area.height() / 4, left + sway, area.top() + area.height() / 2, left,
                     area.top());
        painter.fillPath(fold, shade);
    }
    // A golden hem along the bottom.
    painter.fillRect(QRectF(area.left(), area.bottom() - 14, area.width(), 14), QColor(212, 168, 60));
    // A bright line of 3 pixels inside the hem, which must be painted after the hem or it would be
    // covered.
    painter.fillRect(QRectF(area.left(), area.bottom() - 10, area.width(), 3), QColor(250, 220, 120));
}

/// The right half of the stage's curtain; the left half is its mirror image. Transparent elsewhere.
QImage Curtain()
{
    QImage image = Transparent();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Drape(painter, QRectF(kWidth / 2.0, 0, kWidth / 2.0, kHeight), 6);
    // The meeting edge gets a soft shadow.
    QLinearGradient edge(kWidth / 2.0, 0, kWidth / 2.0 + 40, 0);
    // Black fades from an alpha of 150 to nothing over 40 pixels. It is laid over the finished
    // drape, so it darkens the folds and the hem alike.
    edge.setColorAt(0, QColor(0, 0, 0, 150));
    edge.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRectF(kWidth / 2.0, 0, 40, kHeight), edge);
    return image;
}

/// The frame of the stage: a night sky and a valance above, drapes tied back at the sides, the stage's lip below.
/// The middle stays clear for the picture.
QImage Overlay()
{
    QImage image = Transparent();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double skyHeight = kHeight * 0.16;
    QLinearGradient sky(0, 0, 0, skyHeight);
    sky.setColorAt(0, QColor(8, 10, 48, 235));
    sky.setColorAt(1, QColor(20, 24, 90, 200));
    painter.fillRect(QRectF(0, 0, kWidth, skyHeight), sky);
    // The valance: scallops hanging below the sky.
    const int scallops = 12;
    const double scallopWidth = double(kWidth) / scallops;
    QPainterPath valance;
    // Each scallop begins and ends 10 pixels above the sky's lower edge. A quadratic curve gets
    // only halfway to its control point, so one at 46 below the edge makes the scallop hang 18
    // below it.
    valance.moveTo(0, skyHeight - 10);
    for (int i = 0; i < scallops; ++i)
        valance.quadTo((i + 0.5) * scallopWidth, skyHeight + 46, (i + 1) * scallopWidth, skyHeight - 10);
    valance.lineTo(kWidth, skyHeight - 22);
    valance.lineTo(0, skyHeight - 22);
    valance.closeSubpath();
    QLinearGradient velvet(0, skyHeight - 22, 0, skyHeight + 46);
    velvet.setColorAt(0, QColor(120, 0, 18));
    velvet.setColorAt(1, QColor(200, 20, 40));
    painter.fillPath(valance, velvet);
    painter.strokePath(valance, QPen(QColor(230, 190, 80), 3));
    // Tied-back drapes at the sides.
    for (int side = 0; side < 2; ++side) {
        QPainterPath drape;
        const double edge = side == 0 ? 0 : kWidth;
        // One set of offsets serves both sides: 150 pixels inward is x = 150 on the left and x =
        // 1130 on the right.
        const double inward = side == 0 ? 1 : -1;
        drape.moveTo(edge, skyHeight - 22);
        drape.lineTo(edge + inward * 150, skyHeight - 22);
        // The drape narrows from 150 pixels at the top to 60 at 62 percent of the height, where
        // the tie-back ends; the next curve widens it again to 130 at the bottom.
        drape.cubicTo(edge + inward * 90, kHeight * 0.35, edge + inward * 30, kHeight * 0.5, edge + inward * 60,
                      kHeight * 0.62);
        drape.cubicTo(edge + inward * 100, kHeight * 0.75, edge + inward * 110, kHeight * 0.9, edge + inward * 130,
                      kHeight);
        drape.lineTo(edge, kHeight);
        drape.closeSubpath();
        QLinearGradient shade(edge, 0, edge + inward * 150, 0);
        shade.setColorAt(0, QColor(80, 0, 12));
        shade.setColorAt(0.6, QColor(180, 14, 32));
        shade.setColorAt(1, QColor(110, 0, 18));
        painter.fillPath(drape, shade);
        // The tie-back.
        painter.setPen(QPen(QColor(240, 200, 90), 6, Qt::SolidLine, Qt::RoundCap));
        // Reaches 70 pixels inward, a little past the 60 of the drape there, so that the tie seems
        // to wrap around it.
        painter.drawLine(QPointF(edge, kHeight * 0.6), QPointF(edge + inward * 70, kHeight * 0.62));
    }
    // The stage's lip.
    QLinearGradient floor(0, kHeight * 0.9, 0, kHeight);
    // The floor is slightly see-through and painted last, so the feet of the drapes show faintly
    // through it.
    floor.setColorAt(0, QColor(110, 62, 24, 220));
    floor.setColorAt(1, QColor(50, 26, 8, 245));
    painter.fillRect(QRectF(0, kHeight * 0.9, kWidth, kHeight * 0.1), floor);
    painter.fillRect(QRectF(0, kHeight * 0.9, kWidth, 4), QColor(230, 190, 80, 230));
    return image;
}

/// A four-pointed flare on black; the intro adds it onto the picture, so black adds nothing.
QImage Flare()
{
    const int size = 96;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Colours are added from here on and stop at 255, so the beams brighten the glow instead of
    // replacing it.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const QPointF centre(size / 2.0, size / 2.0);
    QRadialGradient glow(centre, size / 2.0);
    glow.setColorAt(0, QColor(255, 255, 255));
    glow.setColorAt(0.15, QColor(255, 240, 200));
    glow.setColorAt(0.4, QColor(120, 90, 40));
    glow.setColorAt(1, QColor(0, 0, 0));
    painter.fillRect(image.rect(), glow);
    for (int ray = 0; ray < 4; ++ray) {
        // Steps of 45 degrees. Each line crosses the centre and so makes two arms; the level and
        // the upright one are 3 wide, the diagonals 1.5.
        const double angle = ray * std::numbers::pi / 4;
        QLinearGradient beam(centre, centre + QPointF(std::cos(angle), std::sin(angle)) * (size / 2.0));
        // The gradient runs from the centre to one tip only. Reflecting it makes the other half
        // fade as well, where the default spread would leave that half white.
        beam.setSpread(QGradient::ReflectSpread);
        beam.setColorAt(0, QColor(255, 255, 255));
        beam.setColorAt(1, QColor(0, 0, 0));
        painter.setPen(QPen(QBrush(beam), ray % 2 == 0 ? 3 : 1.5));
        painter.drawLine(centre - QPointF(std::cos(angle), std::sin(angle)) * (size / 2.0),
                         centre + QPointF(std::cos(angle), std::sin(angle)) * (size / 2.0));
    }
    return image;
}

bool Save(const QImage& image, const QString& path)
{
    // Creates the missing folders first, because QImage::save does not.
    QDir().mkpath(QFileInfo(path).path());
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: scene-painter DATA_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The chain stops at the first failure: if the curtain can't be written, the other two are
    // neither painted nor saved, and the exit code is 1.
    const bool written = Save(Curtain(), folder + "/Mask/Scene/KTV Open/image1.png") &&
                         Save(Overlay(), folder + "/Mask/Scene/KTV Open/image3.png") &&
                         Save(Flare(), folder + "/skins/default/musicbox/flarestar.png");
    return written ? 0 : 1;
}
