/*
 * Turns the watermark's text into a picture and its font into a fixed 92-byte record and back.
 * WatermarkFontRecord and WatermarkFontFromRecord must agree on the byte offsets, since nothing
 * but those offsets describes the record. WatermarkImage drops line breaks, has
 * RenderWatermarkText draw the text in grey on white, embosses that drawing into a second picture
 * and draws the same outline over it in the chosen colour. Both drawings use TextPath, so the
 * coloured shape lands exactly on the embossed one. No state is kept between calls.
 */
#include "apps/orvid/bars/CameraWatermark.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kRecordBytes = 92;
constexpr size_t kFaceNameOffset = 28;
constexpr size_t kFaceNameUnits = 32;
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;
constexpr QRgb kOutlineGrey = 0xFF808080;
constexpr int kPenWidth = 2;
constexpr QPointF kTextOrigin{2, 3};

// Reads four bytes, lowest first. They are widened to unsigned before shifting, so a top byte of
// 0x80 or more is not shifted into a sign bit. The caller makes sure that at + 4 lies within the
// record.
int32_t ReadInt32(const Bytes& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

void WriteInt32(Bytes& bytes, size_t at, int32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

/// The text's outline with its top left at the origin, in the font's em size.
QPainterPath TextPath(const QString& text, const QFont& font)
{
    QPainterPath path;
    const QFontMetricsF metrics(font);
    // addText takes the position of the baseline, not of the top, so the ascent is added to move
    // the text down into the picture.
    path.addText(kTextOrigin + QPointF(0, metrics.ascent()), font, text);
    return path;
}

QSizeF MeasuredSize(const QString& text, const QFont& font, QSize bounds)
{
    const QFontMetricsF metrics(font);
    const QRectF measured =
        metrics.boundingRect(QRectF(QPointF(0, 0), QSizeF(bounds)), Qt::AlignLeft | Qt::AlignTop, text);
    return {std::ceil(measured.width()), std::ceil(std::max(measured.height(), metrics.height()))};
}

void DrawOutlined(QImage& image, const QPainterPath& path, QColor colour)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, kPenWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(colour);
    painter.drawPath(path);
}

} // namespace

Bytes WatermarkFontRecord(const QFont& font)
{
    Bytes record(kRecordBytes, 0);
    // A font set in points has no pixel size and is converted at 96 dots per inch: 12 points
    // become 16 pixels, stored as -16.
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    WriteInt32(record, 0, -std::max(pixels, 1));
    WriteInt32(record, 16, font.bold() ? kBoldWeight : kNormalWeight);
    record[20] = font.italic() ? 1 : 0;
    record[21] = font.underline() ? 1 : 0;
    record[22] = font.strikeOut() ? 1 : 0;
    record[23] = 1; // the default character set
    // At most 31 units are copied, so the last of the 32 stays zero and ends the name.
    const QString face = font.family().left(int(kFaceNameUnits) - 1);
    for (qsizetype i = 0; i < face.size(); ++i) {
        const char16_t unit = face[i].unicode();
        record[kFaceNameOffset + size_t(i) * 2] = uint8_t(unit);
        record[kFaceNameOffset + size_t(i) * 2 + 1] = uint8_t(unit >> 8);
    }
    return record;
}

QFont WatermarkFontFromRecord(const Bytes& record)
{
    QFont font;
    if (record.size() != kRecordBytes)
        return font;
    QString face;
    for (size_t i = 0; i < kFaceNameUnits; ++i) {
        const char16_t unit = char16_t(record[kFaceNameOffset + i * 2] | record[kFaceNameOffset + i * 2 + 1] << 8);
        if (unit == 0)
            break;
        face.append(QChar(unit));
    }
    if (!face.isEmpty())
        font.setFamily(face);
    // A positive height counts the internal leading too; both are taken as the em size here.
    const int32_t height = ReadInt32(record, 0);
    // INT32_MIN has no positive counterpart, so it is caught before std::abs. A height of 0
    // becomes 1 pixel.
    font.setPixelSize(std::clamp(height == INT32_MIN ? 1 : std::abs(height), 1, 1000));
    font.setBold(ReadInt32(record, 16) >= kBoldWeight);
    font.setItalic(record[20] != 0);
    font.setUnderline(record[21] != 0);
    font.setStrikeOut(record[22] != 0);
    return font;
}

QFont DefaultWatermarkFont(const QFont& productFont, int dotsPerInchY)
{
    QFont font = productFont;
    // Whole-number arithmetic: at 96 dots per inch, 14 * 96 / 72 gives 18.
    font.setPixelSize(std::max(1, 14 * dotsPerInchY / 72));
    font.setBold(true);
    return font;
}

QImage RenderWatermarkText(const QString& text, const QFont& font, QSize bounds)
{
    const QSizeF measured = MeasuredSize(text, font, bounds);
    QImage image(int(measured.width()) + 4, int(measured.height()) + 6, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    DrawOutlined(image, TextPath(text, font), QColor::fromRgba(kOutlineGrey));
    return image;
}

QImage WatermarkImage(QString text, const QFont& font, COLORREF colour, QSize bounds)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (text.isEmpty())
        return {};
    const QImage drawn = RenderWatermarkText(text, font, bounds);
    if (drawn.isNull())
        return {};
    // An emboss: each colour byte becomes 128 plus its upper right neighbour less its lower left one.
    QImage embossed(drawn.size(), QImage::Format_RGB32);
    // The outermost rows and columns lack a diagonal neighbour and keep this grey.
    embossed.fill(qRgb(128, 128, 128));
    for (int y = 1; y + 1 < drawn.height(); ++y) {
        const QRgb* above = reinterpret_cast<const QRgb*>(drawn.constScanLine(y - 1));
        const QRgb* below = reinterpret_cast<const QRgb*>(drawn.constScanLine(y + 1));
        QRgb* out = reinterpret_cast<QRgb*>(embossed.scanLine(y));
        for (int x = 1; x + 1 < drawn.width(); ++x) {
            const auto channel = [&](int (*part)(QRgb)) {
                // Flat white gives 128 + 255 - 255 = 128. Grey at the upper right with white at
                // the lower left gives 128 + 128 - 255 = 1, and the reverse gives 255.
                return std::clamp(128 + part(above[x + 1]) - part(below[x - 1]), 0, 255);
            };
            out[x] = qRgb(channel(qRed), channel(qGreen), channel(qBlue));
        }
    }
    DrawOutlined(embossed, TextPath(text, font), QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
    return embossed;
}
