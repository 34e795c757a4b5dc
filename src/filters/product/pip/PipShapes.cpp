/*
 * Produces the grey masks that give the inset picture its outline, either from a picture file or
 * by computing a soft ellipse. `LoadMaskImage` does the loading and swaps in `MakeGeneratedShape`
 * when `GeneratedShapeOf` recognises the file's name.
 */
#include "filters/product/pip/PipShapes.h"

#include "content/Pictures.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

struct Shape {
    float radius;
    float xFactor;
    float yFactor;
    bool bottomHalfOnly;
};

// Lengths are fractions of the picture's sides. A factor below 1 shrinks distances along its axis
// and so stretches the shape: radius 0.3 with factor 0.6 reaches 0.5, the picture's border.
constexpr Shape kShapes[] = {
    {0.38f, 1, 1, false},   {0.3f, 0.6f, 1, true},  {0.3f, 1, 0.6f, false},
    {0.3f, 0.6f, 1, false}, {0.3f, 1, 0.1f, false}, {0.3f, 0.1f, 1, false},
};

constexpr char kShapePrefix[] = "acircle0";

} // namespace

int GeneratedShapeOf(const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName().toLower();
    // `sizeof` counts the terminating null, so the name must be the eight characters of the prefix
    // and exactly one more.
    if (name.size() != int(sizeof kShapePrefix) || !name.startsWith(QLatin1String(kShapePrefix)))
        return -1;
    const int shape = name.back().unicode() - u'0';
    return shape >= 0 && shape < int(std::size(kShapes)) ? shape : -1;
}

QImage MakeGeneratedShape(int shape, QSize size)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(255);
    // Sides below 2 would divide by zero further down; they and unknown numbers give an all-white
    // mask.
    if (shape < 0 || shape >= int(std::size(kShapes)) || size.width() < 2 || size.height() < 2)
        return image;
    const Shape& form = kShapes[shape];
    // The distance from the centre to a corner, about 0.707, less the radius. For radius 0.38 the
    // fade is 0.327 long, so a distance of 0.5 gives 161 and the corner 0.
    const float edge = std::sqrt(0.5f) - form.radius;
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        // Rows count from the bottom, as the shapes are described.
        if (form.bottomHalfOnly && y >= height / 2)
            continue;
        uchar* row = image.scanLine(height - 1 - y);
        const float dy = std::abs(float(y) / float(height - 1) - 0.5f) * form.yFactor;
        for (int x = 0; x < size.width(); ++x) {
            const float dx = std::abs(float(x) / float(size.width() - 1) - 0.5f) * form.xFactor;
            const float distance = std::sqrt(dx * dx + dy * dy);
            if (distance > form.radius)
                row[x] = uchar(std::clamp(std::lround((1 - (distance - form.radius) / edge) * 255), 0L, 255L));
        }
    }
    return image;
}

QImage LoadMaskImage(const QString& path, QSize size, int smoothing)
{
    if (path.isEmpty() || QFileInfo(path).size() <= 0 || GetImageFormatFromExt(path) == ImageFormat::Unknown)
        return {};
    auto reader = PictureReader::Open(path);
    if (!reader)
        return {};
    const auto picture = (*reader)->Next();
    if (!picture || picture->image.isNull())
        return {};
    QImage image = picture->image;
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_Grayscale8);
    // The file must still have been readable, but its pixels are replaced by a shape drawn at the
    // target size. Smoothing applies to both.
    if (const int shape = GeneratedShapeOf(path); shape >= 0)
        image = MakeGeneratedShape(shape, size);
    if (smoothing > 0) {
        // The matrix shares the image's pixels, so the blur works in place. It needs
        // `bytesPerLine` because QImage pads its rows; the empty size lets OpenCV derive the
        // kernel from `smoothing` as sigma.
        cv::Mat view(image.height(), image.width(), CV_8UC1, image.bits(), size_t(image.bytesPerLine()));
        cv::GaussianBlur(view, view, cv::Size(), smoothing);
    }
    return image;
}
