#pragma once

// The on-video display: short messages at the top corners and, in the Direct3D full-screen mode, a seek bar, painted
// into a bitmap of the video window's size that the renderer's mixer blends over every frame.

#include "platform/base/Time.h"
#include "platform/stock/video/MixerBitmap.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>

class QWidget;

enum class OsdMessagePos { None = 0, TopLeft = 1, TopRight = 2 };

inline constexpr int kOsdForever = -1;

/// For the UI thread. Every operation does nothing until a mixer is attached.
class CVideoOSD : public QObject {
    Q_OBJECT

public:
    CVideoOSD();
    ~CVideoOSD() override;

    /// Keeps the mixer, replacing the other kind, and paints for `window` at its size.
    void AttachVmr9Bitmap(QWidget& window, ComPtr<IVMRMixerBitmap9> mixer);
    void AttachEvrBitmap(QWidget& window, ComPtr<IMFVideoMixerBitmap> mixer);
    void Detach();
    /// Paints for another window from now on, such as the D3D full-screen window, at its size; the seek bar hides.
    void MoveToWindow(QWidget& window);
    bool IsStarted() const { return m_vmrBitmap || m_mfBitmap; }
    QWidget* Window() const { return m_window; }

    /// `milliseconds` is `kOsdForever` to keep the message until it is replaced or cleared. The mixer's answer, or
    /// S_OK when not started.
    HRESULT DisplayMessage(OsdMessagePos pos, const QString& text, int milliseconds = 5000);
    void ClearMessage();

    void SetRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    void SetPosition(REFERENCE_TIME position) { m_position = position; }
    REFERENCE_TIME GetPosition() const { return m_position; }

    /// Points in the video window's coordinates. True when the OSD took the press or release.
    bool HandleLButtonDown(QPoint point);
    bool HandleLButtonUp(QPoint point);
    bool HandleMouseMove(QPoint point);
    void HandleSize();

    // What a test reads back.
    const QImage& Bitmap() const { return m_bitmap; }
    QRect SeekBarRect() const { return m_seekBarRect; }
    QRect ThumbRect() const { return m_thumbRect; }
    QRect GrooveRect() const { return m_grooveRect; }
    bool IsSeekBarVisible() const { return m_seekBarVisible; }
    std::pair<REFERENCE_TIME, REFERENCE_TIME> GetRange() const { return {m_rangeStart, m_rangeStop}; }
    OsdMessagePos MessagePos() const { return m_messagePos; }
    const QString& MessageText() const { return m_messageText; }
    /// The box that the message is drawn in, in the bitmap.
    QRect MessageBox() const;
    /// Where the box of a message of one line ends, down from the window's top: what stands lower in the window's top
    /// corners leaves the messages readable.
    int MessageBandBottom() const;

protected:
    /// Follows the window's size.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    /// Posted: the user asked for `GetPosition` from the seek bar.
    void SeekRequested();

private:
    void Watch(QWidget& window);
    void RebuildBitmap();
    HRESULT Redraw();
    void DrawSeekBar(QPainter& painter, const QRect& area);
    void DrawMessageBox(QPainter& painter);
    void SeekFromX(int x);

    ComPtr<IVMRMixerBitmap9> m_vmrBitmap;
    ComPtr<IMFVideoMixerBitmap> m_mfBitmap;
    QPointer<QWidget> m_window;
    QRect m_windowRect;
    VMR9AlphaBitmap m_vmrParams;
    MFVideoAlphaBitmap m_mfParams;
    QImage m_bitmap; ///< 32 bits a pixel, of the window's size.
    QFont m_textFont;
    QTimer m_messageTimer;
    QRect m_seekBarRect;
    QRect m_thumbRect;
    QRect m_grooveRect;
    bool m_seekBarVisible = false;
    bool m_dragging = false;
    REFERENCE_TIME m_rangeStart = 0;
    REFERENCE_TIME m_rangeStop = 0;
    REFERENCE_TIME m_position = 0;
    QString m_messageText;
    OsdMessagePos m_messagePos = OsdMessagePos::None;
};
