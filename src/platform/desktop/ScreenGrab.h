#pragma once

// Copies of the X server's screen, read through a connection of the grabber's own so that any thread may use it.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

struct xcb_connection_t;

/// The pointer's picture as the server shows it: premultiplied ARGB, with its hot spot.
struct CursorPicture {
    QImage image;
    QPoint hotSpot;
    /// Changes whenever the server's cursor does.
    uint32_t serial = 0;
};

/// One connection to the display named by `DISPLAY`, with a shared-memory segment for the copies when the server offers
/// that. Thread-safe: one copy is made at a time.
class ScreenGrab {
public:
    /// Null without an X display, or one whose screen is not 24 or 32 bits deep in 32-bit pixels.
    static std::unique_ptr<ScreenGrab> Open();
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;

    /// The first screen, in pixels from (0, 0).
    QRect Screen() const { return m_screen; }
    /// Copies `rect` of the screen into `out`, top-down rows of `rect.width() * 4` bytes, blue, green, red and 255:
    /// what lies off the screen stays as `out` had it. False when the server refused or `out` is too small.
    bool Grab(QRect rect, std::span<uint8_t> out);
    /// The same into a 32-bit image, black off the screen; null when the server refused. Without `opaque` the fourth
    /// byte of the pixels on the screen is as the server left it, which saves a pass over them.
    QImage Grab(QRect rect, bool opaque = true);
    /// Where the pointer is on the screen; empty when the server does not say.
    std::optional<QPoint> Pointer();
    /// The server's cursor picture, when it offers its fixes extension.
    std::optional<CursorPicture> Cursor();

private:
    /// A shared-memory segment that an image handed out may hold; free again once that image goes.
    struct Segment {
        uint32_t id = 0;
        int shmId = -1;
        uint8_t* data = nullptr;
        size_t bytes = 0;
        std::atomic<bool> inUse = false;
    };

    ScreenGrab() = default;
    /// The grab of a rectangle that lies on the screen straight into a free segment, which the image then holds; null
    /// when none can be had.
    QImage GrabIntoSegment(QRect rect, bool opaque);
    Segment* FreeSegment(size_t bytes);
    bool AttachSegment(size_t bytes);
    void DetachSegment();
    bool GrabShared(QRect part, QPoint at, QRect rect, std::span<uint8_t> out);
    bool GrabPlain(QRect part, QPoint at, QRect rect, std::span<uint8_t> out);

    std::mutex m_lock;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    QRect m_screen;
    bool m_shmSupported = false;
    bool m_fixesSupported = false;
    uint32_t m_segment = 0;
    int m_shmId = -1;
    uint8_t* m_shmData = nullptr;
    size_t m_shmBytes = 0;
    /// The last image handed out, whose memory the next grab of its size takes when nobody holds it any more.
    QImage m_lastImage;
    std::vector<std::unique_ptr<Segment>> m_segments;
};
