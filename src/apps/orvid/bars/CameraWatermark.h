#pragma once

// The personal watermark of the camera pane: its stored font record and the picture drawn from its text, which the
// preview blends into every frame.

#include "platform/base/Bytes.h"
#include "platform/base/Color.h"

#include <QFont>
#include <QImage>
#include <QString>

/// The 92-byte font record that the watermark font is stored as: height, width, escapement, orientation and weight
/// as 32-bit numbers, then italic, underline, strike-out, character set, three precisions and the pitch, then the face
/// name in 32 UTF-16 units. A negative height is the em size in pixels.
Bytes WatermarkFontRecord(const QFont& font);
/// The font of a record that `StoredWatermarkFont` accepted.
QFont WatermarkFontFromRecord(const Bytes& record);
/// The font used when none is stored: the product's face, 14 points bold at the screen's vertical resolution.
QFont DefaultWatermarkFont(const QFont& productFont, int dotsPerInchY);

/// The text in a grey outline on white, 2 pixels right and 3 down, in a picture 4 wider and 6 taller than the text
/// measures within the bounds. Null for a font that cannot be used.
QImage RenderWatermarkText(const QString& text, const QFont& font, QSize bounds);
/// The watermark as the preview takes it: the text embossed about 128, with its shape drawn again over it in the
/// colour. Line breaks are dropped; null when no text is left.
QImage WatermarkImage(QString text, const QFont& font, COLORREF colour, QSize bounds);
