#pragma once

#include <QImage>
#include <QWidget>

/// A slider of the product's panes along one axis, drawn from a track, the filled part of the track and a handle over a
/// background picture. The handle is kept whole inside the control; the user drags it with the left button.
class AlphaSlider : public QWidget {
public:
    void SetImages(const QImage& track, const QImage& fill, const QImage& handle);
    void SetBackground(const QImage& background);
    void SetRange(int minimum, int maximum);
    void SetValue(int value);
    int Value() const { return m_value; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }

protected:
    AlphaSlider(Qt::Orientation orientation, int value, QWidget* parent);

    /// The handle's length along the axis, and where its centre stands.
    int HandleLength() const;
    int HandleCentre() const;
    /// The value for a point at `along` on the axis.
    int ValueAlong(int along) const;
    /// The user moved the handle; `final` when the button was released.
    virtual void OnUserMoved(bool final) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QImage m_track;
    QImage m_fill;
    QImage m_handle;
    QImage m_background;
    bool m_dragging = false;

private:
    int Along(QPoint point) const { return m_orientation == Qt::Horizontal ? point.x() : point.y(); }
    int Length() const { return m_orientation == Qt::Horizontal ? width() : height(); }

    const Qt::Orientation m_orientation;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
};
