#pragma once

// The main window's side of a capture: the graph that follows the open camera and sound input, what it previews and
// what it records. It lives on the UI thread; the window hands it the devices when they open and takes them back as
// they close.

#include "capture/CaptureGraph.h"
#include "platform/ui/UiString.h"

#include <functional>
#include <memory>

struct MediaSession;

inline constexpr UiString kCameraLostText{"The camera was lost.", "摄像头已断开。", "攝影機已中斷。"};
inline constexpr UiString kCameraShowsNothingText{"The camera gives no picture in a format that can be shown.",
                                                  "摄像头没有可显示格式的画面。", "攝影機沒有可顯示格式的畫面。"};
inline constexpr UiString kOpenDeviceText{"Open De&vice...", "打开设备(&V)...", "開啟裝置(&V)..."};
inline constexpr UiString kCompletingText{"Completing...", "正在完成...", "正在完成..."};

/// What the capture side asks of the window.
struct CaptureFrameHost {
    /// A message box for a step of the recording chain that failed.
    std::function<void(const QString& text)> showFailure;
    /// Joins the picture's mixing session with the graph, or leaves it.
    std::function<void()> attachPreview;
    std::function<void()> detachPreview;
    std::function<void(IGraphBuilder2& graph)> takeSubtitleSide;
    std::function<void()> cleanGraph;
};

class FrameCapture final : public ICaptureGraphHost {
public:
    explicit FrameCapture(CaptureFrameHost host);

    /// The session's devices have opened: from now on the graph after them is this side's.
    void Attach(MediaSession& session);
    void Detach();
    CCaptureGraph* Graph() const { return m_graph.get(); }

    /// The choices of the capture settings, which the capture bar's dialog fills; the previews only until then.
    CaptureChoices& Choices();

    /// The display names of the open camera and sound input.
    QString videoName;
    QString audioName;
    /// The input and channel that the open asked for, -1 for the device's own.
    int videoInput = -1;
    int videoChannel = -1;
    int audioInput = -1;

    /// What the last rebuild made.
    CaptureBuild lastBuild;

private:
    void ShowCaptureFailure(const QString& text) override { m_host.showFailure(text); }
    void DetachPreviewSession() override { m_host.detachPreview(); }
    void AttachPreviewSession() override { m_host.attachPreview(); }
    void TakeSubtitleSide(IGraphBuilder2& graph) override { m_host.takeSubtitleSide(graph); }
    void CleanGraph() override { m_host.cleanGraph(); }

    CaptureFrameHost m_host;
    std::unique_ptr<CCaptureGraph> m_graph;
    CaptureChoices m_idle;
};
