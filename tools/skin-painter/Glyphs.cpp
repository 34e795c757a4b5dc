/*
 * Turns a centre and a side length into small vector icons on whatever painter it is given.
 * Positions and stroke widths are fractions of the side, so an icon grows with its button, though
 * some corner radii are fixed pixels. Filled shapes use the painter's current pen and brush
 * directly, so the caller sets the brush and switches the pen off first. Stroked parts set a pen
 * of their own between save and restore, so that shapes filled afterwards find the caller's state
 * again.
 */
#include "Glyphs.h"

#include <QPainterPath>

#include <cmath>

namespace {

// Points along the x axis, and `d` mirrors it for left. With s = 20 and c at the origin the base
// stands at x = -4.5 from y = -5.5 to 5.5, and the tip is at x = 6.
QPainterPath Triangle(QPointF c, double s, bool right)
{
    const double h = s * 0.5;
    QPainterPath path;
    const double d = right ? 1 : -1;
    path.moveTo(c.x() - d * h * 0.45, c.y() - h * 0.55);
    path.lineTo(c.x() + d * h * 0.6, c.y());
    path.lineTo(c.x() - d * h * 0.45, c.y() + h * 0.55);
    path.closeSubpath();
    return path;
}

/// `text` in bold, in the brush's colour, centred in `box`.
void DrawBoldText(QPainter& p, const QRectF& box, int pixelSize, const QString& text)
{
    QFont font("Liberation Sans");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.save();
    p.setFont(font);
    p.setPen(p.brush().color());
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

void PlayGlyph(QPainter& p, QPointF c, double s)
{
    // The triangle's centre of mass lies 0.05 s left of `c`, so this shift brings it onto `c`.
    p.drawPath(Triangle(c + QPointF(s * 0.05, 0), s, true));
}

void PauseGlyph(QPainter& p, QPointF c, double s)
{
    // The bars run from -1.6 w to -0.6 w and from 0.6 w to 1.6 w, which keeps the pair symmetric
    // about `c`.
    const double w = s * 0.13, h = s * 0.5;
    p.drawRoundedRect(QRectF(c.x() - w * 1.6, c.y() - h / 2, w, h), 1, 1);
    p.drawRoundedRect(QRectF(c.x() + w * 0.6, c.y() - h / 2, w, h), 1, 1);
}

void StopGlyph(QPainter& p, QPointF c, double s)
{
    const double w = s * 0.36;
    p.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - w / 2, w, w), 2, 2);
}

void SkipGlyph(QPainter& p, QPointF c, double s, bool forward)
{
    // Only centres are multiplied by `d`, so the bar keeps a positive width when mirrored. The tip
    // reaches 0.21 s and the bar covers 0.16 s to 0.24 s, so the two touch.
    const double d = forward ? 1 : -1;
    p.drawPath(Triangle(c - QPointF(d * s * 0.06, 0), s * 0.9, forward));
    const double w = s * 0.08, h = s * 0.46;
    p.drawRect(QRectF(c.x() + d * s * 0.2 - w / 2, c.y() - h / 2, w, h));
}

void SpeedGlyph(QPainter& p, QPointF c, double s, bool faster)
{
    const double d = faster ? 1 : -1;
    // The triangles overlap a little. They are drawn one by one because a single path with the
    // default odd-even fill would leave a hole where they cross.
    p.drawPath(Triangle(c - QPointF(d * s * 0.14, 0), s * 0.75, faster));
    p.drawPath(Triangle(c + QPointF(d * s * 0.12, 0), s * 0.75, faster));
}

void SpeakerGlyph(QPainter& p, QPointF c, double s, bool muted)
{
    QPainterPath body;
    const double x = c.x() - s * 0.28, h = s * 0.16;
    body.moveTo(x, c.y() - h);
    body.lineTo(x + s * 0.12, c.y() - h);
    body.lineTo(x + s * 0.3, c.y() - s * 0.3);
    body.lineTo(x + s * 0.3, c.y() + s * 0.3);
    body.lineTo(x + s * 0.12, c.y() + h);
    body.lineTo(x, c.y() + h);
    body.closeSubpath();
    p.drawPath(body);
    // The pen takes its colour before the brush is cleared below. Without that clearing the later
    // outlines would be at the mercy of the caller's fill.
    QPen pen(p.brush().color(), s * 0.07, Qt::SolidLine, Qt::RoundCap);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (muted) {
        const double m = s * 0.11;
        const QPointF o = c + QPointF(s * 0.22, 0);
        p.drawLine(o + QPointF(-m, -m), o + QPointF(m, m));
        p.drawLine(o + QPointF(-m, m), o + QPointF(m, -m));
    } else {
        // The arcs are centred on the cone's right edge, at c.x + 0.02 s, and open to the right.
        // Qt counts angles in sixteenths of a degree, so they run from -50 to 50 degrees.
        for (const double r : {s * 0.16, s * 0.3})
            p.drawArc(QRectF(c.x() + s * 0.02 - r, c.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    p.restore();
}

void StrokeArrowLoop(QPainter& p, QPointF c, double s, const QString& label)
{
    p.save();
    QPen pen(p.brush().color(), s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = s * 0.3;
    // Starts at 110 degrees and turns 300 degrees counter-clockwise to 50, which leaves a gap of
    // 60 degrees at the top for the arrow head.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 110 * 16, 300 * 16);
    p.restore();
    // The arrow head at the arc's open end.
    const double a = 110 * M_PI / 180;
    // The sine is subtracted because the painter's y axis points down while arc angles count
    // upwards.
    const QPointF tip(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(s * 0.14, -s * 0.02));
    head.lineTo(tip + QPointF(-s * 0.03, -s * 0.14));
    head.lineTo(tip + QPointF(-s * 0.02, s * 0.1));
    head.closeSubpath();
    p.drawPath(head);
    if (!label.isEmpty())
        DrawBoldText(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(s * 0.36), label);
}

void OnceGlyph(QPainter& p, QPointF c, double s)
{
    p.save();
    QPen pen(p.brush().color(), s * 0.08, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(c + QPointF(-s * 0.3, 0), c + QPointF(s * 0.14, 0));
    p.restore();
    p.drawPath(Triangle(c + QPointF(s * 0.2, 0), s * 0.6, true));
    // The digit sits above the line, left of the centre. The size is cut to whole pixels, so s =
    // 22 gives 7; a side below 3.125 would give 0, which is no valid font size.
    DrawBoldText(p, QRectF(c.x() - s * 0.4, c.y() - s * 0.5, s * 0.4, s * 0.4), int(s * 0.32), QStringLiteral("1"));
}

void ShuffleGlyph(QPainter& p, QPointF c, double s)
{
    p.save();
    QPen pen(p.brush().color(), s * 0.08, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // An open path is still filled by drawPath, so with a brush the curves would become solid
    // shapes.
    p.setBrush(Qt::NoBrush);
    const double w = s * 0.32, h = s * 0.2;
    QPainterPath a, b;
    a.moveTo(c.x() - w, c.y() - h);
    a.cubicTo(c.x(), c.y() - h, c.x(), c.y() + h, c.x() + w * 0.7, c.y() + h);
    b.moveTo(c.x() - w, c.y() + h);
    b.cubicTo(c.x(), c.y() + h, c.x(), c.y() - h, c.x() + w * 0.7, c.y() - h);
    p.drawPath(a);
    p.drawPath(b);
    p.restore();
    // The curves end at 0.7 w, inside these triangles, which therefore cover the round line ends.
    // They come after the restore because they need the brush back.
    p.drawPath(Triangle(QPointF(c.x() + w * 0.85, c.y() - h), s * 0.45, true));
    p.drawPath(Triangle(QPointF(c.x() + w * 0.85, c.y() + h), s * 0.45, true));
}

void LetterGlyph(QPainter& p, QPointF c, double s, const QString& text)
{
    QFont font("Liberation Sans");
    // Two letters need a smaller font to fit the frame: at s = 22, "LR" gets 7 pixels and "L" gets
    // 10.
    font.setPixelSize(int(s * (text.size() > 1 ? 0.36 : 0.46)));
    font.setBold(true);
    p.save();
    p.setFont(font);
    p.setPen(p.brush().color());
    p.setBrush(Qt::NoBrush);
    QPen ring(p.brush().color(), s * 0.06);
    p.setPen(ring);
    p.drawRoundedRect(QRectF(c.x() - s * 0.34, c.y() - s * 0.28, s * 0.68, s * 0.56), s * 0.12, s * 0.12);
    p.drawText(QRectF(c.x() - s * 0.34, c.y() - s * 0.28, s * 0.68, s * 0.56), Qt::AlignCenter, text);
    p.restore();
}

void VocalGlyph(QPainter& p, QPointF c, double s)
{
    p.drawRoundedRect(QRectF(c.x() - s * 0.09, c.y() - s * 0.32, s * 0.18, s * 0.36), s * 0.09, s * 0.09);
    p.save();
    QPen pen(p.brush().color(), s * 0.06, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The lower half of an ellipse whose lowest point is 0.12 s below `c`, exactly where the stem
    // below begins.
    p.drawArc(QRectF(c.x() - s * 0.18, c.y() - s * 0.18, s * 0.36, s * 0.3), 180 * 16, 180 * 16);
    p.drawLine(c + QPointF(0, s * 0.12), c + QPointF(0, s * 0.24));
    p.drawLine(c + QPointF(-s * 0.3, -s * 0.3), c + QPointF(s * 0.3, s * 0.3));
    p.restore();
}

void SkinGlyph(QPainter& p, QPointF c, double s)
{
    for (int i = 0; i < 4; ++i) {
        // i % 2 picks the column and i / 2 the row. The squares cover -0.29 s to -0.03 s and 0.03
        // s to 0.29 s, so the gaps are 0.06 s wide.
        const QPointF o(c.x() + (i % 2 ? 0.03 : -0.29) * s, c.y() + (i / 2 ? 0.03 : -0.29) * s);
        p.drawRoundedRect(QRectF(o, QSizeF(s * 0.26, s * 0.26)), 2, 2);
    }
}

void MinimizeGlyph(QPainter& p, QPointF c, double s)
{
    p.drawRoundedRect(QRectF(c.x() - s * 0.22, c.y() + s * 0.04, s * 0.44, s * 0.07), 1, 1);
}

void CloseGlyph(QPainter& p, QPointF c, double s)
{
    p.save();
    QPen pen(p.brush().color(), s * 0.08, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const double m = s * 0.18;
    p.drawLine(c + QPointF(-m, -m), c + QPointF(m, m));
    p.drawLine(c + QPointF(-m, m), c + QPointF(m, -m));
    p.restore();
}

void EqualizerGlyph(QPainter& p, QPointF c, double s)
{
    const double h = s * 0.46;
    // Knob heights as fractions of the bar's length from its middle; positive values lie lower.
    const double knobs[] = {0.3, -0.2, 0.1};
    for (int i = 0; i < 3; ++i) {
        const double x = c.x() + (i - 1) * s * 0.18;
        p.drawRect(QRectF(x - s * 0.025, c.y() - h / 2, s * 0.05, h));
        p.drawRoundedRect(QRectF(x - s * 0.07, c.y() + knobs[i] * h - s * 0.04, s * 0.14, s * 0.08), 1, 1);
    }
}

void ChannelGlyph(QPainter& p, QPointF c, double s)
{
    p.drawEllipse(c + QPointF(-s * 0.14, 0), s * 0.1, s * 0.1);
    p.drawEllipse(c + QPointF(s * 0.14, 0), s * 0.1, s * 0.1);
    p.save();
    p.setPen(QPen(p.brush().color(), s * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // An arch from 30 to 150 degrees, over both dots.
    p.drawArc(QRectF(c.x() - s * 0.36, c.y() - s * 0.3, s * 0.72, s * 0.6), 30 * 16, 120 * 16);
    p.restore();
}
