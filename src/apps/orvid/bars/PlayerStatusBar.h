#pragma once

#include "platform/base/Time.h"

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>

struct PlayerSkinRects;

/// How the graph counts the position that the time line shows.
enum class StatusTimeFormat {
    MediaTime, ///< 100 ns units.
    Frame,     ///< Frames.
    Other,     ///< Shows no time.
};

/// A line of the status area: its text in the skin's text colour, centred or at the left, over a background taken from
/// one column of the skin's player strip. A line that scrolls shows a text too wide for it from its start, then moves
/// it slowly left until its end shows, holds there and starts again, so that a long notice can be read whole.
class CStatusLabel : public QLabel {
    Q_OBJECT

public:
    CStatusLabel(const PlayerSkinRects& skin, bool centred, bool addEllipses, QWidget* parent = nullptr);

    /// The label's place in the status bar, which selects the column of the skin picture it paints from.
    void SetBackgroundRect(const QRect& rect) { m_background = rect; }

    /// The text as drawn at `width`: with ellipses, shortened by four characters at a time until it fits.
    QString FittedText(const QString& text, int width) const;
    /// True when the label draws its text whole at once; a text that it cuts, shortens or scrolls shows whole in the
    /// label's tip.
    bool Fits() const;

    /// Sets the text and shows a scrolling line's text from its start again.
    void SetText(const QString& text);
    void SetScrolls(bool scrolls);
    /// How far, in pixels, a scrolling text has moved left; 0 for a text that fits.
    int ScrollOffset() const { return m_offset; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PaintBackground(QPainter& painter);
    /// How much wider the text is than the room the line gives it; 0 or less when it fits.
    int Overflow() const;
    void RestartScroll();
    void ScrollStep();

    const PlayerSkinRects& m_skin;
    const bool m_centred;
    const bool m_addEllipses;
    QRect m_background;
    bool m_scrolls = false;
    QTimer m_scrollTimer;
    int m_offset = 0;
    /// Steps left to wait before the text moves on, at its start or its end.
    int m_hold = 0;
};

/// The two lines inside the tool bar: messages above, the position and duration below. The main window sets the texts
/// and empties them when media closes.
class CPlayerStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit CPlayerStatusBar(const PlayerSkinRects& skin);

    bool Create(QWidget& parent);

    /// Does nothing when the label already shows `text` as given; else shows it without surrounding blanks.
    void SetStatusMessage(const QString& text);
    void SetStatusTimerText(const QString& text);
    QString GetStatusMessage() const;
    QString GetStatusTimer() const;
    /// Formats `now` and `duration` as the time line.
    void SetStatusTimer(REFERENCE_TIME now, REFERENCE_TIME duration, bool highPrecision, StatusTimeFormat format);
    void ShowTimer(bool show);
    /// Keeps the picture of `id` (0 for none); the bar does not draw it.
    void SetStatusBitmap(int id);
    int StatusBitmapId() const { return m_bitmapId; }
    /// Takes the icon of the media's type; the bar keeps it hidden.
    void SetStatusTypeIcon(const QIcon& icon);
    void Clear();

    CStatusLabel& MessageLabel() const { return *m_message; }
    CStatusLabel& TimeLabel() const { return *m_time; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Relayout();
    static void SetLabelText(CStatusLabel& label, const QString& text, CPlayerStatusBar& bar);

    const PlayerSkinRects& m_skin;
    QLabel* m_typeIcon = nullptr;
    CStatusLabel* m_message = nullptr;
    CStatusLabel* m_time = nullptr;
    QImage m_bitmap;
    int m_bitmapId = 0;
    QIcon m_icon;
    bool m_timerShown = true;
};

/// The time line's text: "position/duration", or the position alone when the duration is not above 0.
QString FormatStatusTime(REFERENCE_TIME now, REFERENCE_TIME duration, bool highPrecision, StatusTimeFormat format);
