#pragma once

#include "platform/stock/video/VideoFrame.h"

#include <QImage>
#include <QRect>

class QWidget;

/// The window of a video renderer, as `IVideoWindow` describes it. It and the owner may end in either order.
class VideoWindow {
public:
    VideoWindow();
    /// On any thread.
    ~VideoWindow();

    void SetOwner(QWidget* owner);
    void SetVisible(bool visible);
    void SetWindowPosition(const QRect& place);
    void SetDestinationPosition(const QRect& place);

    /// From any thread; it does not wait for the painting.
    void Show(const VideoFrame& frame);
    /// The frame that `Show` takes next is to reach the display server at the steady time `seenAt`: it is painted at
    /// once and held until then. A frame without such a time goes at once, but not before a frame held ahead of it.
    void ShowNextAt(REFERENCE_TIME seenAt);
    /// Blended over the whole window at every paint, never into the frames; null for none. From any thread: the
    /// image is shared, and copied when either side changes it.
    void SetOverlay(const QImage& overlay);
    /// How long a frame takes from `Show` to the display server, on average; 0 until a picture has been shown. From
    /// any thread.
    REFERENCE_TIME ShowingDelay() const;
    /// The delay from `Show` to the display server that nearly every frame keeps within, were it not held for its
    /// time; 0 until a picture has been shown. From any thread.
    REFERENCE_TIME ShowingDelayBound() const;

private:
    class Widget;
    struct Shared;

    const std::shared_ptr<Shared> m_shared;
};
