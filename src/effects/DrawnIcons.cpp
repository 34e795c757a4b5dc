/*
 * Makes icons out of drawing functions and puts off the drawing until a picture is needed.
 * PanelIcon binds a glyph and a colour to DrawGlyph, and DrawnIcon hands such a function to an
 * engine. The engine runs it on a transparent square of 32 by 32 pixels, keeps the result as an
 * ordinary icon and answers later requests from that. The glyphs' coordinates are pixels of this
 * square, with y growing downwards.
 */
#include "effects/DrawnIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

const QColor kLine{0xd0, 0xd4, 0xdc};
const QColor kAccent{0x8b, 0x5c, 0xf6};
const QColor kRed{0xe0, 0x30, 0x30};

QPen LinePen(const QColor& colour = kLine)
{
    return QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

/// An arrow head at `tip`, pointing along `angle` (degrees, counter-clockwise from the x axis).
void ArrowHead(QPainter& painter, QPointF tip, double angle)
{
    const double a = angle * M_PI / 180;
    // Each barb is 6 long and lies 0.6 radians, about 34 degrees, off the line back from the tip.
    // The sine is negated because y grows downwards. Angle 0 at (22, 16) puts the ends near (17,
    // 19.4) and (17, 12.6).
    const auto back = [&](double turn) { return tip - QPointF(std::cos(a + turn) * 6, -std::sin(a + turn) * 6); };
    painter.drawPolyline(QPolygonF{back(0.6), tip, back(-0.6)});
}

// `half` is the length of one arm, so the sign is twice that across.
void Plus(QPainter& painter, QPointF centre, double half)
{
    painter.drawLine(centre - QPointF(half, 0), centre + QPointF(half, 0));
    painter.drawLine(centre - QPointF(0, half), centre + QPointF(0, half));
}

void DrawGlyph(QPainter& painter, PanelGlyph glyph, const QColor& line)
{
    // Each glyph starts with the line pen and no fill; a case sets only what differs, and nothing
    // is put back afterwards.
    painter.setPen(LinePen(line));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case PanelGlyph::AddFiles:
        painter.drawPolygon(QPolygonF{{4, 9}, {12, 9}, {15, 12}, {26, 12}, {26, 25}, {4, 25}});
        painter.setPen(LinePen(kAccent));
        Plus(painter, {22, 21}, 5);
        break;
    case PanelGlyph::Remove:
        painter.drawEllipse(QRectF(5, 5, 22, 22));
        painter.drawLine(QPointF(11, 16), QPointF(21, 16));
        break;
    case PanelGlyph::Empty:
        painter.drawLine(QPointF(6, 9), QPointF(26, 9));
        painter.drawLine(QPointF(13, 9), QPointF(14, 5));
        painter.drawLine(QPointF(14, 5), QPointF(18, 5));
        painter.drawLine(QPointF(18, 5), QPointF(19, 9));
        painter.drawPolyline(QPolygonF{{8, 9}, {10, 27}, {22, 27}, {24, 9}});
        painter.drawLine(QPointF(14, 14), QPointF(14, 22));
        painter.drawLine(QPointF(18, 14), QPointF(18, 22));
        break;
    case PanelGlyph::Repeat:
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arcs run from 30 to 180 and from 210 to 360 degrees, which leaves two gaps of 30.
        painter.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        painter.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        // The tips sit where the arcs start: centre 16 and radius 10 at 30 degrees give (24.7,
        // 11), and at 210 degrees (7.3, 21). Both point clockwise, so a change to the arcs must
        // move them too.
        ArrowHead(painter, {24.7, 11}, -60);
        ArrowHead(painter, {7.3, 21}, 120);
        break;
    case PanelGlyph::Channel:
        painter.drawPolygon(QPolygonF{{5, 12}, {10, 12}, {16, 6}, {16, 26}, {10, 20}, {5, 20}});
        painter.drawArc(QRectF(14, 10, 8, 12), -50 * 16, 100 * 16);
        painter.drawArc(QRectF(14, 6, 14, 20), -50 * 16, 100 * 16);
        break;
    case PanelGlyph::Play: {
        // Filled shapes go without a pen, whose width would make them larger.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAccent);
        painter.drawPolygon(QPolygonF{{10, 6}, {26, 16}, {10, 26}});
        break;
    }
    case PanelGlyph::MarkPosition:
        painter.drawPolygon(QPolygonF{{8, 4}, {20, 4}, {20, 28}, {14, 22}, {8, 28}});
        painter.setPen(LinePen(kAccent));
        Plus(painter, {24, 11}, 5);
        break;
    case PanelGlyph::UpdateThumbnail:
        painter.drawRoundedRect(QRectF(4, 6, 18, 15), 2, 2);
        painter.drawPolyline(QPolygonF{{6, 19}, {11, 13}, {15, 17}, {17, 15}, {21, 19}});
        painter.setPen(LinePen(kAccent));
        // Three quarters of a circle, from the top round by the left to the right. The arrow head
        // sits at its start, (22, 16), and points into the open quarter.
        painter.drawArc(QRectF(16, 16, 12, 12), 90 * 16, 270 * 16);
        ArrowHead(painter, {22, 16}, 0);
        break;
    case PanelGlyph::Photo:
        painter.drawRoundedRect(QRectF(4, 10, 24, 16), 3, 3);
        painter.drawPolyline(QPolygonF{{11, 10}, {13, 6}, {19, 6}, {21, 10}});
        painter.drawEllipse(QRectF(11, 12.5, 10, 10));
        break;
    case PanelGlyph::Record:
        painter.drawEllipse(QRectF(4, 4, 24, 24));
        // The pen is dropped only after the ring is drawn; the dot shares the ring's centre at
        // (16, 16).
        painter.setPen(Qt::NoPen);
        painter.setBrush(kRed);
        painter.drawEllipse(QRectF(10, 10, 12, 12));
        break;
    case PanelGlyph::Pause:
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        painter.drawRoundedRect(QRectF(9, 7, 5, 18), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(18, 7, 5, 18), 1.5, 1.5);
        break;
    case PanelGlyph::Stop:
        painter.setPen(Qt::NoPen);
        painter.setBrush(line);
        painter.drawRoundedRect(QRectF(8, 8, 16, 16), 2, 2);
        break;
    case PanelGlyph::Download:
        painter.drawPolyline(QPolygonF{{6, 20}, {6, 26}, {26, 26}, {26, 20}});
        painter.setPen(LinePen(kAccent));
        // The shaft stops one pixel short of the arrow's tip.
        painter.drawLine(QPointF(16, 5), QPointF(16, 20));
        ArrowHead(painter, {16, 21}, -90);
        break;
    }
}

} // namespace

/// Paints its picture once, as it is first needed: a window makes many more icons than its first paint shows. The
/// painted picture is then an ordinary icon, which gives each size and state.
class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(std::function<void(QPainter&)> draw) : m_draw(std::move(draw)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    /// A picture given for a mode or state takes its place beside the drawn one.
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        // The drawing must come first: a picture added to an empty m_icon would make it non-null,
        // and Icon() would then never draw.
        Icon();
        m_icon.addPixmap(pixmap, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Answers for the picture still to come, without drawing it.
        return m_icon.isNull() ? QList<QSize>{QSize(kSide, kSide)} : m_icon.availableSizes(mode, state);
    }
    // There is a picture to be had even before it is drawn; a true here would make QIcon count as
    // empty.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DrawnIconEngine"); }
    // Copies the function and any picture made so far; a clone taken before the first drawing
    // makes its own.
    QIconEngine* clone() const override { return new DrawnIconEngine(*this); }

private:
    // QIcon shrinks a pixmap but does not enlarge it, so the drawn picture never comes out larger
    // than this.
    static constexpr int kSide = 32;

    const QIcon& Icon()
    {
        if (m_icon.isNull()) {
            QPixmap pixmap(kSide, kSide);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            m_draw(painter);
            // Ends the painting before the pixmap is handed to the icon, so it is not shared while
            // a painter is still active on it.
            painter.end();
            m_icon = QIcon(pixmap);
        }
        return m_icon;
    }

    // May run long after the icon was made, so whatever it captures must live as long as the
    // engine and its clones.
    std::function<void(QPainter&)> m_draw;
    QIcon m_icon;
};

QIcon DrawnIcon(std::function<void(QPainter&)> draw)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

QIcon PanelIcon(PanelGlyph glyph, const QColor& line)
{
    // An invalid colour stands for the usual line colour. It is settled here and captured by
    // value, since `line` is only a reference and the drawing comes later.
    const QColor drawn = line.isValid() ? line : kLine;
    return DrawnIcon([glyph, drawn](QPainter& painter) { DrawGlyph(painter, glyph, drawn); });
}
