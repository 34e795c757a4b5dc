#pragma once

// The preview window: the product's live picture, the mixed output of the session exactly as the virtual camera and the
// recorder receive it, framed with a banner, the preview's tool bar and a strip for the player bar.

#include "content/frames/Frame.h"
#include "platform/base/Com.h"
#include "platform/base/Time.h"
#include "platform/ui/LanguageTexts.h"
#include "platform/ui/UiString.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

struct IBaseFilter;
struct IVideoWindow;
class QToolBar;
class QAction;
class CommandRouter;
class mdrToolRightbar;

/// Shown in the picture pane when the preview could not start.
inline constexpr UiString kNoPreviewText{
    "Either OpenGL 3.3 is not available or the video card capabilities are not suitable. The preview, the virtual "
    "camera and the recorder have no picture; films still play.",
    "OpenGL 3.3 不可用，或显卡的能力不符合要求。预览、虚拟摄像头和录像都没有画面；影片仍可播放。",
    "OpenGL 3.3 無法使用，或顯示卡的能力不符合要求。預覽、虛擬攝影機和錄影都沒有畫面；影片仍可播放。"};
/// The picture pane's colour without a preview: light blue.
inline constexpr QRgb kNoPreviewColour = 0xFFBFDBFF;
inline constexpr UiString kPreviewBannerText{"Ads%1) %2", "广告%1) %2", "廣告%1) %2"};
inline constexpr UiString kPreviewSloganText{"Sing, mix and stream with Melodra", "用 Melodra 唱歌、混合与直播",
                                             "用 Melodra 唱歌、混合與直播"};
inline constexpr UiString kPreviewEnlargeText{"Enlarge Size", "放大", "放大"};
inline constexpr UiString kPreviewDecreaseText{"Decrease Size", "缩小", "縮小"};
inline constexpr UiString kPreviewNormalSizeText{"Normal Size", "正常大小", "正常大小"};
inline constexpr UiString kPreviewPhotoText{"Photo", "拍照", "拍照"};
inline constexpr UiString kPreviewRecordText{"Record", "录制", "錄製"};
inline constexpr UiString kPreviewStopText{"Stop", "停止", "停止"};
inline constexpr UiString kPreviewRecPauseText{"Pause", "暂停", "暫停"};
inline constexpr UiString kPreviewCancelEffectText{"Cancel Effect", "取消特效", "取消特效"};
inline constexpr UiString kPreviewCancelCaptureText{"Cancel Capture", "取消捕捉", "取消擷取"};
inline constexpr UiString kPreviewCancelPipText{"Cancel PIP", "取消画中画", "取消子母畫面"};
inline constexpr UiString kPreviewCancel3DText{"Cancel 3D Effect", "取消3D特效", "取消3D特效"};
inline constexpr UiString kPreviewPauseCameraText{"Pause Virtual Camera", "暂停虚拟摄像头", "暫停虛擬攝影機"};

/// How the preview window is laid out; the skin gives these.
struct PreviewMetrics {
    QSize previewSize{704, 576};
    QSize border{8, 32}; ///< Round the picture; the banner is one border tall.
    int playerStripHeight = 0;
    QImage frameImage; ///< Drawn in nine parts; may be null.
    QRect frameZone;   ///< The part of the image that stretches both ways; its corners are drawn as they are.
    QColor background{0x1a, 0x1b, 0x24}; ///< Without an image.
    QColor bannerColour{0x15, 0x42, 0x8b};
};

/// What the preview asks of the main window.
struct PreviewHost {
    std::function<bool()> isMediaLoaded;
    /// Whether the music box is busy, when left clicks on the picture do not reach the main window. Every other mouse
    /// event over the picture goes on to the main window, which translates it.
    std::function<bool()> isMusicPlayerBusy;
    /// The player bar that the main window puts into the bottom strip, or null while it has none.
    std::function<QWidget*()> embeddedPlayerBar;
    /// Has the preview's commands (`RegisterPreviewCommands`); may be null.
    CommandRouter* commands = nullptr;
};

/// The picture pane, into which the renderers draw. While the preview runs it paints nothing itself: the view behind
/// it shows black or the idle picture around what they draw. Without a preview it paints light blue and says why. It
/// takes no input; the preview window forwards the mouse.
class CChildViewPlayerVideo : public QWidget {
    Q_OBJECT

public:
    explicit CChildViewPlayerVideo(QWidget* parent = nullptr);
    ~CChildViewPlayerVideo() override;

    /// Makes the process's one mixing session and the preview graph that draws from it into this pane, so that running
    /// or pausing this graph runs or pauses the virtual camera. `processFrame` sees every mixed frame, with the steady
    /// time of the tick that it was drawn for, on the streaming thread. False when there is no session (no OpenGL) or
    /// no graph; the renderers then draw their own pictures here.
    bool StartPreview(std::function<void(ConstFrame frame, REFERENCE_TIME drawnAt)> processFrame);
    /// Ends the graph and the session; the virtual camera gets an empty picture.
    void ClosePreview();
    /// The preview graph's renderer, or null.
    IBaseFilter* Renderer() const { return m_renderer.Get(); }
    /// Whether the last start failed, so that the pane paints its failure.
    bool HasFailed() const { return m_failed; }

Q_SIGNALS:
    /// The renderers' pictures must be placed again.
    void Resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ComPtr<IBaseFilter> m_renderer;
    ComPtr<IVideoWindow> m_videoWindow;
    bool m_failed = false;
};

class CChildViewPlayer : public QWidget {
    Q_OBJECT

public:
    explicit CChildViewPlayer(PreviewHost host, QWidget* parent = nullptr);
    ~CChildViewPlayer() override;

    void SetMetrics(PreviewMetrics metrics);
    /// Restarts the reveal, one pixel row a frame of the camera's rate.
    void SetBannerText(QString text);
    void SetBannerLink(QString link) { m_bannerLink = std::move(link); }

    CChildViewPlayerVideo& Picture() { return *m_picture; }
    QToolBar& ToolBar() { return *m_toolBar; }
    /// Lays the picture, the tool bar and the player strip out again.
    void Relayout();
    /// The strip along the bottom that holds the player bar.
    QRect PlayerStrip() const;
    /// Hides the strip with the player bar, giving its room to the picture, or brings it back.
    void SetPlayerStripShown(bool shown);
    bool IsPlayerStripShown() const { return m_stripShown; }
    QString BannerText() const { return m_bannerText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildToolBar();
    void UpdateToolBarVisibility(QPoint cursor);
    bool ForwardMouse(QMouseEvent& event);
    QRect BannerTextRect() const;
    QRect ToolBarStrip() const;
    void SetHover(bool hover);

    PreviewHost m_host;
    PreviewMetrics m_metrics;
    CChildViewPlayerVideo* m_picture = nullptr;
    QToolBar* m_toolBar = nullptr;
    int m_revealTimer = 0;
    int m_revealStep = 0; ///< Pixel rows shown so far; 0 once the whole banner shows.
    bool m_hover = false;
    bool m_stripShown = true;
    QString m_bannerText;
    QString m_bannerLink;
    QSize m_bannerExtent;
    LanguageTexts m_texts{*this};
};

/// The commands of the preview's tool bar: its size and pausing the virtual camera. The size steps need media.
void RegisterPreviewCommands(CommandRouter& router, std::function<bool()> isMediaLoaded);
/// The preview's commands that the record pane serves: a photo, and starting and stopping a recording, each with the
/// pane brought to the front. `rightBar` may give null while the bar does not exist.
void RegisterPreviewRecordCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar);
/// Cancel Effect takes every local effect off the preview; it is enabled while one lies there.
void RegisterPreviewEffectCommands(CommandRouter& router, std::function<mdrToolRightbar*()> rightBar);

/// The preview scale after one of the tool bar's size steps, from 0.1 to 10.
float StepPreviewScale(float scale, int step);
