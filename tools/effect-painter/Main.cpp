// Draws the pictures of the camera's effect list, each effect on the same small scene, named by their resource
// numbers into the given folder:
//   effect-painter FOLDER
// The build runs it, so the pictures are what the effects do today.

#include "content/frames/FrameEffects.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

/// The list's picture size.
constexpr QSize kPicture(72, 59);
/// The scene is drawn at the camera's usual size, and the effects run on it as on the camera's frames.
constexpr QSize kScene(320, 240);
constexpr float kFrameRate = 25;
/// Enough frames for the trails and the fires, which follow what moves, to show.
constexpr int kFrames = 40;

/// The resource numbers of the pictures, in the order of the effects.
constexpr std::array<int, kFrameEffectCount> kResourceIds{24476, 24455, 24456, 24457, 24458, 24459, 24460, 24461};

/// A sky, a sun, hills and a small figure that walks across them as `step` goes from 0 to 1.
QImage Scene(double step)
{
    QImage scene(kScene, QImage::Format_RGB32);
    QPainter painter(&scene);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kScene.height());
    sky.setColorAt(0, QColor(40, 90, 190));
    sky.setColorAt(0.6, QColor(150, 200, 240));
    painter.fillRect(scene.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 210, 80));
    painter.drawEllipse(QPointF(250, 60), 28, 28);
    QPainterPath hills;
    hills.moveTo(0, 170);
    hills.cubicTo(80, 120, 150, 200, 220, 150);
    hills.cubicTo(260, 125, 300, 140, 320, 150);
    hills.lineTo(320, 240);
    hills.lineTo(0, 240);
    painter.setBrush(QColor(60, 150, 70));
    painter.drawPath(hills);
    const double x = 20 + 250 * step;
    painter.setBrush(QColor(220, 60, 50));
    // Under a quarter of the scene high, so that the fire dance takes it for something that moves.
    painter.drawRoundedRect(QRectF(x - 14, 140, 28, 34), 8, 8);
    painter.setBrush(QColor(245, 200, 170));
    painter.drawEllipse(QPointF(x, 130), 10, 10);
    return scene;
}

/// The scene as the effects take it: 32-bit, the bottom row first.
std::vector<uint8_t> BottomUp(const QImage& scene)
{
    const int pitch = scene.width() * kFramePixelBytes;
    std::vector<uint8_t> pixels(size_t(pitch) * scene.height());
    for (int y = 0; y < scene.height(); ++y)
        std::copy_n(scene.constScanLine(scene.height() - 1 - y), pitch, pixels.data() + size_t(pitch) * y);
    return pixels;
}

QImage TopDown(const std::vector<uint8_t>& pixels)
{
    QImage image(kScene, QImage::Format_RGB32);
    const int pitch = kScene.width() * kFramePixelBytes;
    for (int y = 0; y < kScene.height(); ++y)
        std::copy_n(pixels.data() + size_t(pitch) * (kScene.height() - 1 - y), pitch, image.scanLine(y));
    return image;
}

/// The last of the scene's frames through the effect, a still clock and a fixed seed giving the same picture on
/// every run.
QImage Dressed(int effect)
{
    int64_t frame = 0;
    CPreviewFrameEffects effects(
        kFrameRate, [&frame] { return double(frame) / kFrameRate; }, 1);
    effects.SelectEffect(effect);
    std::vector<uint8_t> pixels;
    for (; frame < kFrames; ++frame) {
        pixels = BottomUp(Scene(double(frame) / (kFrames - 1)));
        const Frame shown = Frame::Packed(pixels.data(), kScene);
        effects.Apply(shown, shown, frame);
    }
    return TopDown(pixels).scaled(kPicture, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: effect-painter FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int effect = 0; effect < kFrameEffectCount; ++effect) {
        const QString path = QString("%1/%2.png").arg(folder).arg(kResourceIds[size_t(effect)]);
        if (!Dressed(effect).save(path)) {
            std::fprintf(stderr, "effect-painter: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
