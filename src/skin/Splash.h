#pragma once

#include <QImage>
#include <QWidget>

/// A window that shows a picture while the program starts: centred on the screen, without a frame, its transparent
/// colour cut away, fading in and out, with a line of text and a progress line over it. Make it with `new`: it deletes
/// itself when it closes.
class CSplashScreenEx : public QWidget {
    Q_OBJECT

public:
    explicit CSplashScreenEx(const QImage& picture, QColor transparent = QColor(255, 0, 255));

    void SetText(const QString& text)
    {
        m_text = text;
        update();
    }
    /// Where the text and the progress line go, in the picture's pixels; an empty rectangle shows neither.
    void SetTextRect(const QRect& rect)
    {
        m_textRect = rect;
        update();
    }
    void SetProgressRect(const QRect& rect)
    {
        m_progressRect = rect;
        update();
    }
    /// 0 to 100.
    void SetProgress(int percent);
    int Progress() const { return m_progress; }

    /// Fades in.
    void Show();
    /// Fades out and then deletes the window.
    void Hide();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Fade(double from, double to, std::function<void()> done);

    QImage m_picture;
    QString m_text;
    QRect m_textRect;
    QRect m_progressRect;
    int m_progress = 0;
};

/// Shows the splash with this picture, unless one is shown already. A null picture shows nothing.
void ShowSplash(const QImage& picture, const QString& text);
/// Completes the progress line, fades the splash out and forgets it.
void HideSplash();
