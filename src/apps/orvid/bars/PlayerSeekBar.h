#pragma once

#include "platform/base/Time.h"
#include "platform/ui/UiString.h"

#include <QWidget>

struct PlayerSkinRects;

inline constexpr UiString kSeekTipText{"Pos:%1:%2", "位置:%1:%2", "位置:%1:%2"};

/// How the main window hears of the user's seeking.
enum class SeekScroll {
    ThumbPosition = 4, ///< A click, or the end of a drag.
    ThumbTrack = 5,    ///< During a drag.
};

/// The position in the media's time range, painted from the skin's player strip; a click or a drag seeks. Times are
/// 100 ns units. The main window sets range and position on its timer and seeks when the bar reports a scroll, reading
/// the bar's `GetPos`.
class CPlayerSeekBar : public QWidget {
    Q_OBJECT

public:
    /// Reads the rectangles at every use; they must outlive the bar.
    explicit CPlayerSeekBar(const PlayerSkinRects& skin);

    bool Create(QWidget& parent);

    void Enable(bool enabled);
    bool IsSeekEnabled() const { return m_enabled; }

    std::pair<REFERENCE_TIME, REFERENCE_TIME> GetRange() const { return {m_start, m_stop}; }
    REFERENCE_TIME GetPos() const { return m_pos; }
    /// The position as last given, outside the range too.
    REFERENCE_TIME GetPosReal() const { return m_posReal; }

    void SetRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    /// Ignored while the user drags the thumb.
    void SetPos(REFERENCE_TIME position);
    /// The stop command: back to 0, unless the user is dragging.
    void OnStop();

    /// True from a press on the enabled bar until the left button is let go, or the bar loses the mouse to a
    /// menu, a message box or another window.
    bool IsDragging() const { return m_captured; }

    QRect GetThumbRect() const;
    /// The width over which the thumb's centre travels.
    int ChannelWidth() const;
    /// Seeks to the time under `x`.
    void MoveThumb(int x);
    /// The hover tip for `x`: empty at the start or where no time applies.
    QString TipTextAt(int x) const;
    const QString& TipText() const { return m_tipText; }

Q_SIGNALS:
    void Scrolled(SeekScroll code);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int ThumbWidth() const;
    std::optional<REFERENCE_TIME> TimeAt(int x) const;
    void SetPosInternal(REFERENCE_TIME position);
    void UpdateCursor();
    void BeginCapture();
    void EndCapture();

    const PlayerSkinRects& m_skin;
    REFERENCE_TIME m_start = 0;
    REFERENCE_TIME m_stop = 100;
    REFERENCE_TIME m_pos = 0;
    REFERENCE_TIME m_posReal = 0;
    bool m_enabled = false;
    bool m_captured = false;
    QString m_tipText;
};
