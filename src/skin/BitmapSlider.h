#pragma once

#include <QImage>
#include <QMargins>
#include <QWidget>

/// A horizontal slider drawn from a channel picture, whose part left of the thumb shows in its active look, and a
/// thumb picture. Without pictures it draws a plain track and a round thumb.
class CBitmapSlider : public QWidget {
    Q_OBJECT

public:
    CBitmapSlider(int controlId, QWidget* parent = nullptr);

    void SetBitmapChannel(const QImage& normal, const QImage& active);
    /// With `transparent`, the thumb's `maskColour` is see-through; a mask colour with its top byte set means the
    /// colour of the top-left pixel. A picture's own transparency is kept either way.
    void SetBitmapThumb(const QImage& normal, const QImage& active, bool transparent, QRgb maskColour = 0xFF000000);
    /// Moves the thumb picture by this many pixels from where it would be drawn.
    void SetThumbOffset(int x, int y);
    /// The channel's ends, where the thumb's centre stops.
    void SetMargins(const QMargins& margins);
    void SetRange(int minimum, int maximum, bool repaint = false);
    /// Clamps the position to the range, repaints and notifies the parent as if the user had moved the thumb.
    void SetPosNotify(int position);
    /// Clamps and repaints, without notifying.
    void SetPos(int position);
    void SetPageSize(int size) { m_page = size; }
    void SetTag(int tag) { m_tag = tag; }
    int Tag() const { return m_tag; }
    void StepUp() { SetPosNotify(m_pos + m_page); }
    void StepDown() { SetPosNotify(m_pos - m_page); }

    int Pos() const { return m_pos; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }

    /// The position for a click at `x`.
    int PositionAt(int x) const;
    /// Where the thumb's centre is drawn.
    int ThumbCentre() const;

Q_SIGNALS:
    /// The thumb is moving, by the user or by `SetPosNotify`.
    void Moving(int controlId);
    /// The user let the thumb go.
    void Moved(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QImage Keyed(const QImage& image, bool transparent, QRgb maskColour);
    int ThumbWidth() const;

    const int m_id;
    QImage m_channel;
    QImage m_channelActive;
    QImage m_thumb;
    QImage m_thumbActive;
    QPoint m_thumbOffset;
    QMargins m_margins;
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_page = 1;
    int m_tag = 0;
    bool m_dragging = false;
    bool m_hovered = false;
};
