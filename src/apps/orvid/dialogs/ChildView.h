#pragma once

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <mutex>

class CChildViewPlayer;
class CChildViewPlayerVideo;
class CMainFrame;

/// Where a play-state note of `note`'s size stands in `pane`: in its top right corner, `top` down from its top, unless
/// that leaves it partly on `picture` and partly on the black beside it, where it would look cut at the picture's
/// edge; it then stands on the picture, as far in from its edges. All in the same coordinates.
QPoint PlaceStateNote(const QRect& pane, const QRect& picture, QSize note, int top);

/// The main window's video area. It holds the preview window, whose picture pane the renderers draw into, in the
/// rectangle that the frame computes; around that the view is black, and while nothing plays it shows the idle
/// picture. It also shows short play-state texts on the video.
class CChildView : public QWidget {
    Q_OBJECT

public:
    explicit CChildView(CMainFrame& frame);

    void SetVideoRect(const QRect& rect);
    QRect VideoRect() const;
    /// 0, 0 without an idle picture.
    QSize GetIdleImageSize() const;
    void SetIdleImage(const QImage& image);
    /// A picture for the view: a PNG through the product's own loader, which takes colour images only, anything
    /// else as the toolkit reads it. Null when it cannot be read.
    static QImage LoadPicture(const QString& path);
    /// The preview window, which fills the view.
    CChildViewPlayer& Player() const { return *m_player; }
    /// The window that the renderers draw into: the preview's picture pane.
    CChildViewPlayerVideo& PlayerVideo() const;
    /// Puts the player bar into the preview's bottom strip.
    void EmbedPlayerBar(QWidget& bar);
    /// How long a message that a command or the time display raises stays over the video.
    static constexpr int kMessageMs = 5000;
    /// Shown over the video for that long, unless the frame is minimised.
    void ShowMessage(const QString& text, int milliseconds);
    QString Message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The picture pane's place in this view.
    QRect PictureArea() const;

    CMainFrame& m_frame;
    CChildViewPlayer* m_player;
    QPointer<QWidget> m_playerBar;
    mutable std::mutex m_mutex; ///< Guards the video rectangle.
    QRect m_videoRect;
    QImage m_idleImage;
    QString m_message;
    /// Raised over the renderer's picture, which is a plain widget too. Not a native window: one that shows while the
    /// main window is made anew stops the main window's painting.
    QLabel* m_messageLabel;
    QTimer m_messageTimer;
};

/// The separate top-level window for full-screen output. Keys and mouse input go on to the main window.
class CFullscreenWnd : public QWidget {
    Q_OBJECT

public:
    explicit CFullscreenWnd(CMainFrame& frame);

    void ShowCursor(bool visible);
    bool HasWindow() const { return isVisible(); }

protected:
    bool event(QEvent* event) override;

private:
    CMainFrame& m_frame;
    bool m_cursorVisible = false;
    QPointF m_lastMouse;
    /// Timer 4: hides the cursor a while after the mouse last moved.
    QTimer m_cursorTimer;
};
