#pragma once

#include "skin/AlphaSlider.h"

/// A vertical band slider of the music box's equaliser, drawn from a track, its filled part and a handle over a
/// background picture. Positions run from 0 at the top to 100 at the bottom; 50 is the middle.
class AlphaEqualizationSeekbar : public AlphaSlider {
    Q_OBJECT

public:
    explicit AlphaEqualizationSeekbar(int band, QWidget* parent = nullptr);

    int Band() const { return m_band; }
    /// The band's frequency, short and with its unit.
    void SetLabels(const QString& label, const QString& unitLabel);
    const QString& Label() const { return m_label; }
    int Position() const { return Value(); }
    void SetPosition(int position) { SetValue(position); }
    /// The position for a point at `y`.
    int PositionAt(int y) const { return ValueAlong(y); }
    /// The widest of the three pictures.
    int ImageWidth() const;

Q_SIGNALS:
    /// The user moved the handle.
    void PositionChanged(int band, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnUserMoved(bool final) override;

private:
    const int m_band;
    QString m_label;
    QString m_unitLabel;
};
