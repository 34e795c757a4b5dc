#include "platform/desktop/ScreenGrab.h"

#include "platform/desktop/X11Display.h"
#include "platform/desktop/XcbReply.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPixelBytes = 4;
constexpr uint32_t kAllPlanes = ~0u;
constexpr uint8_t kOpaque = 0xFF;
constexpr int kFixesMajor = 4;

/// Copies `rows` rows of `width` pixels, setting each pixel's fourth byte, which the server leaves undefined.
void CopyOpaqueRows(const uint8_t* from, size_t fromPitch, uint8_t* to, size_t toPitch, int width, int rows)
{
    constexpr uint32_t kAlpha = uint32_t(kOpaque) << 24;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* source = from + y * fromPitch;
        uint8_t* target = to + y * toPitch;
        // Whole pixels at a time, which the compiler turns into vector steps.
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + x * kPixelBytes, kPixelBytes);
            pixel |= kAlpha;
            std::memcpy(target + x * kPixelBytes, &pixel, kPixelBytes);
        }
    }
}

} // namespace

std::unique_ptr<ScreenGrab> ScreenGrab::Open()
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::unique_ptr<ScreenGrab> grab(new ScreenGrab);
    grab->m_connection = connection;
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t* found = ScreenOf32BitPixels(connection, screenNumber);
    if (!found)
        return nullptr;
    const xcb_screen_t& screen = *found;
    grab->m_root = screen.root;
    grab->m_screen = QRect(0, 0, screen.width_in_pixels, screen.height_in_pixels);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    grab->m_shmSupported = shm && shm->present;
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        XcbPtr<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, kFixesMajor, 0), nullptr));
        grab->m_fixesSupported = version && version->major_version >= 1;
    }
    return grab;
}

ScreenGrab::~ScreenGrab()
{
    DetachSegment();
    for (const std::unique_ptr<Segment>& segment : m_segments) {
        xcb_shm_detach(m_connection, segment->id);
        shmdt(segment->data);
    }
    xcb_disconnect(m_connection);
}

bool ScreenGrab::AttachSegment(size_t bytes)
{
    if (m_shmData && m_shmBytes >= bytes)
        return true;
    DetachSegment();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    void* data = shmat(m_shmId, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_shmData = static_cast<uint8_t*>(data);
    m_shmBytes = bytes;
    m_segment = xcb_generate_id(m_connection);
    XcbPtr<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, uint32_t(m_shmId), 0)));
    // The segment goes once both sides let it go, also when this process ends unexpectedly.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        // A server on another machine cannot see the segment: plain copies then.
        shmdt(m_shmData);
        m_shmData = nullptr;
        m_shmBytes = 0;
        m_segment = 0;
        m_shmSupported = false;
        return false;
    }
    return true;
}

void ScreenGrab::DetachSegment()
{
    if (!m_shmData)
        return;
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    shmdt(m_shmData);
    m_shmData = nullptr;
    m_shmBytes = 0;
    m_segment = 0;
}

bool ScreenGrab::Grab(QRect rect, std::span<uint8_t> out)
{
    if (rect.isEmpty() || out.size() < size_t(rect.width()) * rect.height() * kPixelBytes)
        return false;
    const QRect part = rect.intersected(m_screen);
    if (part.isEmpty())
        return true;
    const QPoint at = part.topLeft() - rect.topLeft();
    std::lock_guard lock(m_lock);
    if (m_shmSupported && GrabShared(part, at, rect, out))
        return true;
    return GrabPlain(part, at, rect, out);
}

bool ScreenGrab::GrabShared(QRect part, QPoint at, QRect rect, std::span<uint8_t> out)
{
    const size_t pitch = size_t(part.width()) * kPixelBytes;
    if (!AttachSegment(pitch * part.height()))
        return false;
    XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, m_root, int16_t(part.x()), int16_t(part.y()), uint16_t(part.width()),
                          uint16_t(part.height()), kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr));
    if (!reply)
        return false;
    const size_t outPitch = size_t(rect.width()) * kPixelBytes;
    CopyOpaqueRows(m_shmData, pitch, out.data() + at.y() * outPitch + size_t(at.x()) * kPixelBytes, outPitch,
                   part.width(), part.height());
    return true;
}

bool ScreenGrab::GrabPlain(QRect part, QPoint at, QRect rect, std::span<uint8_t> out)
{
    XcbPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(part.x()), int16_t(part.y()),
                      uint16_t(part.width()), uint16_t(part.height()), kAllPlanes),
        nullptr));
    const size_t pitch = size_t(part.width()) * kPixelBytes;
    if (!reply || size_t(xcb_get_image_data_length(reply.get())) < pitch * part.height())
        return false;
    const size_t outPitch = size_t(rect.width()) * kPixelBytes;
    CopyOpaqueRows(xcb_get_image_data(reply.get()), pitch,
                   out.data() + at.y() * outPitch + size_t(at.x()) * kPixelBytes, outPitch, part.width(),
                   part.height());
    return true;
}

ScreenGrab::Segment* ScreenGrab::FreeSegment(size_t bytes)
{
    for (const std::unique_ptr<Segment>& segment : m_segments) {
        bool free = false;
        if (segment->bytes >= bytes && segment->inUse.compare_exchange_strong(free, true))
            return segment.get();
    }
    // As many as may be held at once: the recorder's, the preview's and the one being made.
    constexpr size_t kMostSegments = 4;
    if (m_segments.size() >= kMostSegments)
        return nullptr;
    auto segment = std::make_unique<Segment>();
    segment->shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment->shmId < 0)
        return nullptr;
    void* data = shmat(segment->shmId, nullptr, 0);
    shmctl(segment->shmId, IPC_RMID, nullptr);
    if (data == reinterpret_cast<void*>(-1))
        return nullptr;
    segment->data = static_cast<uint8_t*>(data);
    segment->bytes = bytes;
    segment->id = xcb_generate_id(m_connection);
    XcbPtr<xcb_generic_error_t> error(xcb_request_check(
        m_connection, xcb_shm_attach_checked(m_connection, segment->id, uint32_t(segment->shmId), 0)));
    if (error) {
        shmdt(segment->data);
        m_shmSupported = false;
        return nullptr;
    }
    segment->inUse = true;
    m_segments.push_back(std::move(segment));
    return m_segments.back().get();
}

QImage ScreenGrab::GrabIntoSegment(QRect rect, bool opaque)
{
    const size_t pitch = size_t(rect.width()) * kPixelBytes;
    std::lock_guard lock(m_lock);
    Segment* segment = m_shmSupported ? FreeSegment(pitch * rect.height()) : nullptr;
    if (!segment)
        return {};
    XcbPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(m_connection, m_root, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                          uint16_t(rect.height()), kAllPlanes, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        nullptr));
    if (!reply) {
        segment->inUse = false;
        return {};
    }
    // In place, the rows being packed.
    if (opaque)
        CopyOpaqueRows(segment->data, pitch * rect.height(), segment->data, pitch * rect.height(),
                       rect.width() * rect.height(), 1);
    return QImage(
        segment->data, rect.width(), rect.height(), qsizetype(pitch), QImage::Format_RGB32,
        [](void* held) { static_cast<Segment*>(held)->inUse = false; }, segment);
}

QImage ScreenGrab::Grab(QRect rect, bool opaque)
{
    if (rect.isEmpty())
        return {};
    if (m_screen.contains(rect)) {
        if (QImage image = GrabIntoSegment(rect, opaque); !image.isNull())
            return image;
    }
    // The last image's memory serves again once its users have let it go: a fresh one would cost its pages anew.
    QImage image;
    {
        std::lock_guard lock(m_lock);
        if (m_lastImage.size() != rect.size() || !m_lastImage.isDetached())
            m_lastImage = QImage(rect.size(), QImage::Format_RGB32);
        if (!m_screen.contains(rect))
            m_lastImage.fill(Qt::black);
        image = m_lastImage;
    }
    // A new image's rows are packed: 4 bytes a pixel need no padding.
    // Shared with the kept one, so `bits` would copy it: the pixels are written through the kept one's own.
    uchar* pixels = const_cast<uchar*>(image.constBits());
    if (!Grab(rect, std::span(pixels, size_t(image.sizeInBytes()))))
        return {};
    return image;
}

std::optional<QPoint> ScreenGrab::Pointer()
{
    std::lock_guard lock(m_lock);
    XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

std::optional<CursorPicture> ScreenGrab::Cursor()
{
    if (!m_fixesSupported)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    XcbPtr<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    if (!reply || reply->width == 0 || reply->height == 0)
        return std::nullopt;
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    if (count < int(reply->width) * reply->height)
        return std::nullopt;
    CursorPicture cursor;
    cursor.image = QImage(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    for (int y = 0; y < reply->height; ++y)
        std::memcpy(cursor.image.scanLine(y), pixels + y * reply->width, size_t(reply->width) * kPixelBytes);
    cursor.hotSpot = QPoint(reply->xhot, reply->yhot);
    cursor.serial = reply->cursor_serial;
    return cursor;
}
