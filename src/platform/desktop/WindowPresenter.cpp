#include "platform/desktop/WindowPresenter.h"

#include "platform/desktop/X11Display.h"
#include "platform/desktop/XcbReply.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr int kPixelBytes = 4;

} // namespace

std::unique_ptr<WindowPresenter> WindowPresenter::Open()
{
    int screenNumber = 0;
    std::unique_ptr<WindowPresenter> presenter(new WindowPresenter);
    presenter->m_connection = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t* connection = presenter->m_connection;
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_screen_t* screen = ScreenOf32BitPixels(connection, screenNumber);
    if (!screen)
        return nullptr;
    presenter->m_depth = screen->root_depth;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present)
        return nullptr;
    // A server on another machine cannot see the segments.
    if (presenter->Canvas(0, QSize(1, 1)).isNull())
        return nullptr;
    return presenter;
}

WindowPresenter::~WindowPresenter()
{
    if (!m_connection)
        return;
    for (Segment& segment : m_segments)
        Detach(segment);
    if (m_context)
        xcb_free_gc(m_connection, m_context);
    xcb_disconnect(m_connection);
}

bool WindowPresenter::Attach(Segment& segment, size_t bytes)
{
    const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId < 0)
        return false;
    void* data = shmat(shmId, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(shmId, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t id = xcb_generate_id(m_connection);
    const XcbPtr<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, id, uint32_t(shmId), 0)));
    // The segment goes once both sides let it go, also when this process ends unexpectedly.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        shmdt(data);
        return false;
    }
    segment.id = id;
    segment.data = static_cast<uint8_t*>(data);
    segment.bytes = bytes;
    return true;
}

void WindowPresenter::Detach(Segment& segment)
{
    if (!segment.data)
        return;
    segment.image = QImage();
    xcb_shm_detach(m_connection, segment.id);
    xcb_flush(m_connection);
    shmdt(segment.data);
    segment = Segment();
}

QImage& WindowPresenter::Canvas(int index, QSize size)
{
    Segment& segment = m_segments[size_t(index)];
    if (segment.image.size() == size)
        return segment.image;
    segment.image = QImage();
    const size_t bytes = size_t(std::max(size.width(), 1)) * size_t(std::max(size.height(), 1)) * kPixelBytes;
    if (segment.bytes < bytes) {
        Detach(segment);
        if (!Attach(segment, bytes))
            return segment.image;
    }
    if (!size.isEmpty())
        segment.image =
            QImage(segment.data, size.width(), size.height(), size.width() * kPixelBytes, QImage::Format_RGB32);
    return segment.image;
}

uint32_t WindowPresenter::ContextFor(uint32_t window)
{
    if (m_context && m_contextWindow == window)
        return m_context;
    if (m_context)
        xcb_free_gc(m_connection, m_context);
    // Its depth is the screen's unless it was made with a visual of its own, such as one with alpha.
    const XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    m_windowDepth = geometry ? geometry->depth : m_depth;
    m_context = xcb_generate_id(m_connection);
    // No exposures: the window's owner asks for a picture again when it is exposed.
    const uint32_t values[] = {0};
    xcb_create_gc(m_connection, m_context, window, XCB_GC_GRAPHICS_EXPOSURES, values);
    m_contextWindow = window;
    return m_context;
}

bool WindowPresenter::Put(int index, uint32_t window)
{
    const Segment& segment = m_segments[size_t(index)];
    if (!window || segment.image.isNull())
        return false;
    const QSize size = segment.image.size();
    const uint32_t context = ContextFor(window);
    xcb_shm_put_image(m_connection, window, context, uint16_t(size.width()), uint16_t(size.height()), 0, 0,
                      uint16_t(size.width()), uint16_t(size.height()), 0, 0, m_windowDepth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                      0, segment.id, 0);
    // The server answers in order: once this reply is here, the picture is drawn and the segment free again.
    const XcbPtr<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // A window that went away leaves its errors as events.
    bool refused = !done;
    while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)})
        refused = refused || event->response_type == 0;
    return !refused;
}
