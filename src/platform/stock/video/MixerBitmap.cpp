/*
 * Cuts a rectangle out of a picture, turns the keyed colour transparent and gives the other pixels
 * one shared opacity, premultiplied for blending.
 */
#include "platform/stock/video/MixerBitmap.h"

#include <algorithm>

QImage BlendableCopy(const QImage& bitmap, const QRect& source, bool colourKeyed, COLORREF colorKey, float alpha)
{
    // An empty `source` selects the whole bitmap; one that reaches past the edges is clipped.
    const QRect area = source.isEmpty() ? bitmap.rect() : source.intersected(bitmap.rect());
    if (bitmap.isNull() || area.isEmpty())
        return {};
    QImage copy = bitmap.copy(area).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(RedOf(colorKey), GreenOf(colorKey), BlueOf(colorKey));
    const int opacity = std::clamp(int(alpha * 255 + 0.5f), 0, 255);
    for (int y = 0; y < copy.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            // The bitmap's own alpha is dropped, so the key matches on colour alone.
            const QRgb pixel = row[x] | 0xFF000000;
            row[x] = colourKeyed && pixel == (key | 0xFF000000) ? 0 : (pixel & 0x00FFFFFF) | QRgb(opacity << 24);
        }
    }
    return copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
