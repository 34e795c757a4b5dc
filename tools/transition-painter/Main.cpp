// Draws the slide show's wipe masks and the carousel's light band that ship with Melodra, into the given data folder:
//   transition-painter res
// A mask is grey: where it is dark the old slide goes first, where it is light last.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

// Shapes work in fractions of the width and height, not in pixels, so one of constant distance
// from the centre comes out as an ellipse at 640 by 480.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kPi = std::numbers::pi;

/// u, v from 0 to 1 across and down; the result from 0 (goes first) to 1.
using Shape = std::function<double(double u, double v)>;

// Floor, unlike a cast to int, rounds downwards for negatives too, so the result stays in 0 to 1:
// -0.25 gives 0.75.
double Fraction(double value)
{
    return value - std::floor(value);
}

/// A smooth value noise of a few octaves, the same on every run.
double Noise(double u, double v)
{
    // The unsigned arithmetic wraps by definition, and neighbouring cells get the same value for
    // the corner they share, so the noise has no seams.
    const auto hash = [](int x, int y) {
        uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double(h ^ (h >> 16)) / 4294967295.0;
    };
    double sum = 0;
    double weight = 0;
    for (int octave = 0; octave < 4; ++octave) {
        // The octaves have 4, 8, 16 and 32 cells across, with amplitudes 1, 0.5, 0.25 and 0.125.
        const double scale = 4 << octave;
        const double x = u * scale;
        const double y = v * scale;
        const int ix = int(std::floor(x));
        const int iy = int(std::floor(y));
        const double fx = x - ix;
        const double fy = y - iy;
        // This easing is flat at 0 and 1, which keeps the cell borders from showing as creases.
        const double sx = fx * fx * (3 - 2 * fx);
        const double sy = fy * fy * (3 - 2 * fy);
        const double top = hash(ix, iy) + sx * (hash(ix + 1, iy) - hash(ix, iy));
        const double bottom = hash(ix, iy + 1) + sx * (hash(ix + 1, iy + 1) - hash(ix, iy + 1));
        const double amplitude = 1.0 / (1 << octave);
        sum += amplitude * (top + sy * (bottom - top));
        weight += amplitude;
    }
    // The weight adds up to 1.875; dividing by it brings the sum back into 0 to 1.
    return sum / weight;
}

// Each name becomes the file name of its mask in `main`.
const std::pair<const char*, Shape> kMasks[] = {
    {"LeftToRight", [](double u, double) { return u; }},
    {"TopToBottom", [](double, double v) { return v; }},
    {"Diagonal", [](double u, double v) { return (u + v) / 2; }},
    {"CircleOut", [](double u, double v) { return std::hypot(u - 0.5, v - 0.5) / std::hypot(0.5, 0.5); }},
    {"CircleIn", [](double u, double v) { return 1 - std::hypot(u - 0.5, v - 0.5) / std::hypot(0.5, 0.5); }},
    {"Diamond", [](double u, double v) { return std::abs(u - 0.5) + std::abs(v - 0.5); }},
    {"Clock", [](double u, double v) { return Fraction(std::atan2(u - 0.5, 0.5 - v) / (2 * kPi) + 1); }},
    {"Blinds", [](double u, double v) { return 0.8 * Fraction(v * 8) + 0.2 * u; }},
    {"Bars", [](double u, double v) { return 0.8 * Fraction(u * 10) + 0.2 * v; }},
    {"Checker",
     [](double u, double v) {
         // Even squares take the values below 0.5 and odd ones those from 0.5, so all even squares
         // go first, each from left to right: u 0.3, v 0.1 is in column 2, row 0, and gives 0.5 *
         // 0.4 = 0.2.
         const bool odd = (int(u * 8) + int(v * 6)) % 2 != 0;
         return 0.5 * (odd ? 1 : 0) + 0.5 * Fraction(u * 8);
     }},
    {"Spiral",
     [](double u, double v) {
         const double angle = Fraction(std::atan2(v - 0.5, u - 0.5) / (2 * kPi) + 1);
         const double radius = std::hypot(u - 0.5, v - 0.5) / std::hypot(0.5, 0.5);
         // Twice the radius winds the arm two turns from centre to corner. The weights add up to
         // 1: angle 0.25 and radius 0.5 give 0.25 * 0.7 + 0.15 = 0.325.
         return Fraction(angle + 2 * radius) * 0.7 + radius * 0.3;
     }},
    {"Clouds", [](double u, double v) { return Noise(u, v); }},
    {"Barn", [](double u, double) { return 1 - std::abs(u - 0.5) * 2; }},
    {"Split", [](double, double v) { return std::abs(v - 0.5) * 2; }},
};

QImage Draw(const Shape& shape)
{
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            // Sampling at pixel centres never hits the exact middle, where the angle of `Clock`
            // and `Spiral` is undefined.
            const double value = shape((x + 0.5) / kWidth, (y + 0.5) / kHeight);
            // Without the clamp, a value outside 0 to 1 would wrap in the cast and turn dark into
            // light.
            row[x] = uchar(std::clamp(std::lround(value * 255), 0L, 255L));
        }
    }
    return image;
}

/// A soft band of light, brightest along its middle, fading at its ends.
QImage LightBand()
{
    QImage image(400, 110, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double across = std::sin(kPi * (y + 0.5) / image.height());
        for (int x = 0; x < image.width(); ++x) {
            const double along = std::sin(kPi * (x + 0.5) / image.width());
            const double light = std::pow(across, 3) * std::pow(along, 2);
            const int level = int(std::lround(light * 150));
            // This format's colour is not premultiplied, so colour and alpha are set apart; blue
            // peaks near 170 against 150 for red and green.
            row[x] = qRgba(level, level, std::min(255, level + 20), int(std::lround(light * 255)));
        }
    }
    return image;
}

// The null format lets Qt choose it by the path's suffix, and -1 is Qt's default quality.
bool Save(const QImage& image, const QString& path, int quality = -1)
{
    QDir().mkpath(QFileInfo(path).path());
    if (image.save(path, nullptr, quality))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt takes the options it knows out of `argc` and `argv` here, so the count is checked
    // afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: transition-painter DATA_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // After the first failure the `&&` below skips drawing and saving the remaining masks; files
    // already written stay.
    bool written = Save(LightBand(), folder + "/Sys/LightBand.png");
    for (const auto& [name, shape] : kMasks)
        written = written && Save(Draw(shape), folder + "/Transition/" + name + ".jpg", 92);
    return written ? 0 : 1;
}
