#pragma once

#include <QImage>
#include <QRect>

#include <cstdlib>

/// The pixels of `image` within a few levels of `colour` (0xRRGGBB), as a box; empty when there are none.
inline QRect ColourBox(const QImage& image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(colour)) < 8 && std::abs(qGreen(pixel) - qGreen(colour)) < 8 &&
                std::abs(qBlue(pixel) - qBlue(colour)) < 8)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}
