#pragma once

#include "skin/AlphaSlider.h"

#include <QImage>
#include <QWidget>

class QPainter;

/// A horizontal slider of the product's panes. Reports the user's changes.
class AlphaSeekbar : public AlphaSlider {
    Q_OBJECT

public:
    explicit AlphaSeekbar(QWidget* parent = nullptr);

Q_SIGNALS:
    /// The user moved the handle; `final` when the button was released.
    void ValueChanged(int value, bool final);

protected:
    void paintEvent(QPaintEvent* event) override;
    void OnUserMoved(bool final) override { Q_EMIT ValueChanged(Value(), final); }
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
    /// The song's name and singer, with the line breaks that `room` asks for.
    QString NameText(const QFontMetrics& metrics, const QSize& room) const;
    /// The font that shows `text` whole in `room`, broken at its words: `font` itself, or smaller.
    static QFont NameFont(const QFont& font, const QString& text, const QSize& room);
    void DrawName(QPainter& painter, const QRect& area);

    QString m_title;
    QString m_time;
    QImage m_background;
    int m_scroll = 0;
    int m_timer = 0;
};
