#pragma once

#include <QImage>
#include <QWidget>

/// A vertical band slider of the music box's equaliser, drawn from a track, its filled part and a handle over a
/// background picture. Positions run from 0 at the top to 100 at the bottom; 50 is the middle.
class AlphaEqualizationSeekbar : public QWidget {
    Q_OBJECT

public:
    explicit AlphaEqualizationSeekbar(int band, QWidget* parent = nullptr);

    int Band() const { return m_band; }
    void SetImages(const QImage& track, const QImage& fill, const QImage& handle);
    void SetBackground(const QImage& background);
    /// The band's frequency, short and with its unit.
    void SetLabels(const QString& label, const QString& unitLabel);
    const QString& Label() const { return m_label; }
    const QString& UnitLabel() const { return m_unitLabel; }
    int Minimum() const { return 0; }
    int Maximum() const { return 100; }
    int Position() const { return m_position; }
    void SetPosition(int position);
    /// The position for a point at `y`.
    int PositionAt(int y) const;
    /// The widest of the three pictures.
    int ImageWidth() const;

Q_SIGNALS:
    /// The user moved the handle.
    void PositionChanged(int band, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int HandleHeight() const;
    int HandleCentre() const;

    const int m_band;
    QImage m_track;
    QImage m_fill;
    QImage m_handle;
    QImage m_background;
    QString m_label;
    QString m_unitLabel;
    int m_position = 50;
    bool m_dragging = false;
};
