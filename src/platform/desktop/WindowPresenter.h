#pragma once

// Pictures put into an X window by a thread of the caller's, over a connection of the presenter's own, so that the
// moment at which the X server draws each picture is the caller's and not the UI thread's.

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

/// One connection to the display named by `DISPLAY`, and canvases in memory that the X server shares. For one thread
/// at a time.
class WindowPresenter {
public:
    /// The canvases: a picture being put, one waiting for its time, and one being drawn.
    static constexpr int kCanvases = 3;

    /// Null without an X display that shares memory with this process, or one whose screen is not 24 or 32 bits deep
    /// in 32-bit pixels.
    static std::unique_ptr<WindowPresenter> Open();
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;

    /// Canvas `index` at `size`, 32-bit pixels whose fourth byte the server ignores; what it held before is kept only
    /// while its size stays. Null when no memory could be shared for it.
    QImage& Canvas(int index, QSize size);
    /// Puts canvas `index` at the top left of `window`, an X window id of the same screen, and returns once the server
    /// has drawn it. False when the window is gone or the server refused.
    bool Put(int index, uint32_t window);

private:
    struct Segment {
        uint32_t id = 0;
        uint8_t* data = nullptr;
        size_t bytes = 0;
        QImage image;
    };

    WindowPresenter() = default;
    bool Attach(Segment& segment, size_t bytes);
    void Detach(Segment& segment);
    /// The graphics context for `window`, made anew when the window changes.
    uint32_t ContextFor(uint32_t window);

    xcb_connection_t* m_connection = nullptr;
    std::array<Segment, kCanvases> m_segments;
    uint32_t m_context = 0;
    uint32_t m_contextWindow = 0;
    uint8_t m_depth = 0;
    uint8_t m_windowDepth = 0;
};
