#pragma once

#include <QImage>
#include <QWidget>

/// A horizontal slider of the product's panes, drawn from a track, the filled part of the track and a handle, over a
/// background picture. Reports the user's changes.
class AlphaSeekbar : public QWidget {
    Q_OBJECT

public:
    explicit AlphaSeekbar(QWidget* parent = nullptr);

    void SetImages(const QImage& track, const QImage& fill, const QImage& handle);
    void SetBackground(const QImage& background);
    void SetRange(int minimum, int maximum);
    void SetValue(int value);
    int Value() const { return m_value; }

    /// The value for a point at `x`.
    int ValueAt(int x) const;

Q_SIGNALS:
    /// The user moved the handle; `final` when the button was released.
    void ValueChanged(int value, bool final);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int HandleWidth() const;
    int HandleCentre() const;

    QImage m_track;
    QImage m_fill;
    QImage m_handle;
    QImage m_background;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_dragging = false;
};

/// A line of title that scrolls when it is too long for the control, and a line of time under it.
class AlphaTitle : public QWidget {
    Q_OBJECT

public:
    explicit AlphaTitle(QWidget* parent = nullptr);

    /// Repaints only when the text changes; `resetScrolling` starts the scrolling again from the beginning.
    void SetTitle(const QString& text, bool resetScrolling = true);
    void SetTimeText(const QString& text);
    void SetBackground(const QImage& background);

    const QString& Title() const { return m_title; }
    const QString& TimeText() const { return m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QString m_title;
    QString m_time;
    QImage m_background;
    int m_scroll = 0;
    int m_timer = 0;
};
