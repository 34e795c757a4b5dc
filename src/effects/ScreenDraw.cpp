/*
 * Lets the user draw shapes over a still picture of the screen, in a frameless window that stays
 * on top. A press begins a preview shape, moves reshape it, and the release appends it to the
 * list. Each repaint rebuilds the picture from the background, the shapes still shown and the
 * preview, so hiding a shape is enough to undo it. A shape keeps the tool, colour and width it was
 * begun with; `SetPen` serves the next one.
 */
#include "effects/ScreenDraw.h"

#include "capture/ScreenCursors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

/// The head is six pen widths long and four wide.
constexpr float kHeadLength = 6;
// Measured from the shaft to either side, hence half of the four.
constexpr float kHeadHalfWidth = 2;

// Red is in the lowest byte: 0xFF0000 gives red 0, green 0, blue 255, which is blue.
QColor ColourOf(uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

QCursor ToolCursor(DrawTool tool)
{
    return QCursor(QPixmap::fromImage(DrawingToolCursor(int(tool))), kDrawingCursorHotSpot.x(),
                   kDrawingCursorHotSpot.y());
}

} // namespace

// Each axis is sorted by itself, so a drag up and to the left works too. Both corners are
// included: a click without moving gives a rectangle of 1 by 1, not an empty one.
QRect ShapeRect(QPoint anchor, QPoint end)
{
    return QRect(QPoint(std::min(anchor.x(), end.x()), std::min(anchor.y(), end.y())),
                 QPoint(std::max(anchor.x(), end.x()), std::max(anchor.y(), end.y())));
}

// The base lies six widths back along the line, and the two other corners two widths to either
// side of it. From (0, 0) to (100, 0) with width 2, the base is (88, 0) and the corners are (100,
// 0), (88, -4) and (88, 4).
std::optional<QPolygon> ArrowHead(QPoint from, QPoint to, int width)
{
    const float dx = float(to.x() - from.x());
    const float dy = float(to.y() - from.y());
    const float length = std::sqrt(dx * dx + dy * dy);
    const float w = float(width);
    // Also turns away a line of length 0, by which the code below would divide.
    if (!(kHeadLength * w < length))
        return std::nullopt;
    const int baseX = int(float(to.x()) - kHeadLength * w * dx / length);
    const int baseY = int(float(to.y()) - kHeadLength * w * dy / length);
    QPolygon head;
    head << to
         << QPoint(int(float(baseX) + kHeadHalfWidth * w * dy / length),
                   int(float(baseY) - kHeadHalfWidth * w * dx / length))
         << QPoint(int(float(baseX) - kHeadHalfWidth * w * dy / length),
                   int(float(baseY) + kHeadHalfWidth * w * dx / length));
    return head;
}

void DrawnShape::Paint(QImage& image) const
{
    if (!shown || points.isEmpty())
        return;
    QPainter painter(&image);
    // The AND can only clear bits: white leaves the picture as it was, black always covers, and
    // yellow over cyan gives green. Overlapping shapes therefore look the same in whichever order
    // they are painted.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    const QColor colour = ColourOf(this->colour);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPoint anchor = points.front();
    const QPoint end = points.back();
    switch (tool) {
    case DrawTool::Rectangle:
        painter.drawRect(ShapeRect(anchor, end));
        break;
    case DrawTool::FilledRectangle:
        painter.setBrush(colour);
        painter.drawRect(ShapeRect(anchor, end));
        break;
    case DrawTool::Ellipse:
        painter.drawEllipse(ShapeRect(anchor, end));
        break;
    case DrawTool::Freehand:
        // A stroke of a single point paints nothing.
        if (points.size() > 1)
            painter.drawPolyline(points);
        break;
    case DrawTool::Line:
        painter.drawLine(anchor, end);
        break;
    case DrawTool::Arrow:
        painter.drawLine(anchor, end);
        if (const std::optional<QPolygon> head = ArrowHead(anchor, end, width)) {
            // Width 0 is a pen of one pixel in Qt. The shaft's pen would swell the head beyond its
            // computed corners.
            painter.setPen(QPen(colour, 0));
            painter.setBrush(colour);
            painter.drawPolygon(*head);
        }
        break;
    }
}

// Bypassing the window manager keeps it from decorating or moving the window, which has to lie
// exactly over the grabbed rectangle. With the opaque attribute Qt does not erase first, so
// `paintEvent` has to fill the window.
ScreenDraw::ScreenDraw()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("screenDraw"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(ToolCursor(m_tool));
}

// Shapes already in the list stay, at their old window positions, over the new background.
void ScreenDraw::Start(QRect rect, QImage background)
{
    m_background = std::move(background);
    setGeometry(rect);
    show();
    raise();
    update();
}

void ScreenDraw::SetPen(DrawTool tool, uint32_t colour, int width)
{
    m_tool = tool;
    m_colour = colour;
    m_width = width;
    setCursor(ToolCursor(tool));
}

int ScreenDraw::ShownShapes() const
{
    return int(std::ranges::count_if(m_shapes, &DrawnShape::shown));
}

// Searches from the newest back and hides one shape, which stays in the list. With none shown,
// nothing changes.
void ScreenDraw::Undo()
{
    for (auto shape = m_shapes.rbegin(); shape != m_shapes.rend(); ++shape) {
        if (shape->shown) {
            shape->shown = false;
            break;
        }
    }
    update();
}

// Painting goes into a copy, so `m_background` never takes on a shape. Without a background the
// shapes lie on black, where an AND leaves them invisible.
QImage ScreenDraw::Picture() const
{
    QImage picture = m_background.isNull() ? QImage(size(), QImage::Format_RGB32) : m_background.copy();
    if (m_background.isNull())
        picture.fill(Qt::black);
    for (const DrawnShape& shape : m_shapes)
        shape.Paint(picture);
    if (m_preview)
        m_preview->Paint(picture);
    return picture;
}

void ScreenDraw::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Picture());
}

DrawnShape ScreenDraw::NewShape(QPoint end) const
{
    DrawnShape shape{m_tool, m_colour, m_width, {}};
    shape.points << m_anchor << end;
    return shape;
}

void ScreenDraw::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_anchor = event->position().toPoint();
    m_preview = NewShape(m_anchor);
    // Replaces the doubled anchor from `NewShape`, so that a stroke starts with one point.
    if (m_tool == DrawTool::Freehand)
        m_preview->points = QPolygon{m_anchor};
    update();
}

void ScreenDraw::mouseMoveEvent(QMouseEvent* event)
{
    // There is a preview only between a left press and its release, so plain hovering ends here.
    if (!m_preview)
        return;
    const QPoint at = event->position().toPoint();
    if (m_tool == DrawTool::Freehand)
        m_preview->points << at;
    else
        m_preview->points = NewShape(at).points;
    update();
}

void ScreenDraw::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button in the middle of a drag does not end the shape.
    if (!m_preview || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (m_tool != DrawTool::Freehand)
        m_preview->points = NewShape(at).points;
    else if (m_preview->points.back() != at)
        m_preview->points << at;
    // A click without moving keeps an empty stroke, which an undo can hide.
    m_shapes.push_back(*m_preview);
    m_preview.reset();
    update();
}
