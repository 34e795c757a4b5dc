#pragma once

// Drawing on the captured screen: a window above the capture rectangle shows that rectangle as it was when drawing
// began, with the user's shapes over it, so that the grabber records and relays the annotated picture.

#include <QImage>
#include <QPolygon>
#include <QWidget>

#include <optional>
#include <vector>

/// The tools, by number.
enum class DrawTool { Rectangle, FilledRectangle, Ellipse, Freehand, Line, Arrow };

/// One drawn shape, in the window's pixels.
struct DrawnShape {
    DrawTool tool = DrawTool::Rectangle;
    /// 0x00BBGGRR.
    uint32_t colour = 0;
    int width = 1;
    /// The anchor and the end for every tool but the freehand one, whose points these are.
    QPolygon points;
    /// False once undone.
    bool shown = true;

    /// Draws it: each pixel becomes the colour AND what lies below.
    void Paint(QImage& image) const;
};

/// The arrow's head for a line from `from` to `to` of pen width `width`: its three corners, or none when the line is
/// not longer than six widths.
std::optional<QPolygon> ArrowHead(QPoint from, QPoint to, int width);
/// The rectangle that the rectangle and ellipse tools draw between two corners, either way round.
QRect ShapeRect(QPoint anchor, QPoint end);

class ScreenDraw : public QWidget {
    Q_OBJECT

public:
    ScreenDraw();

    /// Shows `background`, a grab of `rect`, over that rectangle.
    void Start(QRect rect, QImage background);
    /// What the next shape is drawn with.
    void SetPen(DrawTool tool, uint32_t colour, int width);
    /// The shapes not undone.
    int ShownShapes() const;
    /// Hides the newest shown shape.
    void Undo();
    const std::vector<DrawnShape>& Shapes() const { return m_shapes; }
    /// What the window shows now, the shape being drawn included.
    QImage Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DrawnShape NewShape(QPoint end) const;

    QImage m_background;
    std::vector<DrawnShape> m_shapes;
    /// While the button is down: the shape that a release would keep.
    std::optional<DrawnShape> m_preview;
    DrawTool m_tool = DrawTool::Rectangle;
    uint32_t m_colour = 0;
    int m_width = 2;
    QPoint m_anchor;
};
