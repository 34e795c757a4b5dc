#include "platform/desktop/X11Display.h"

#include "platform/desktop/XcbReply.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

xcb_connection_t* X11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool ControlKeyHeld()
{
    // xcb serialises the requests of every thread on the connection.
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return false;
    const XcbPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
    return reply && (reply->mask & XCB_MOD_MASK_CONTROL);
}

const xcb_screen_t* ScreenOf32BitPixels(xcb_connection_t* connection, int number)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    const xcb_screen_t* screen = screens.data;
    if (screen->root_depth != 24 && screen->root_depth != 32)
        return nullptr;
    for (xcb_format_iterator_t format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == screen->root_depth)
            return format.data->bits_per_pixel == 32 ? screen : nullptr;
    return nullptr;
}
