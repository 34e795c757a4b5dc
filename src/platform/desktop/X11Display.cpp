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
