#include "platform/desktop/X11Windows.h"

#include "platform/desktop/X11Display.h"
#include "platform/desktop/XcbReply.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

/// How deep below a frame the client window is looked for.
constexpr int kClientSearchDepth = 4;
constexpr uint32_t kFrameExtentCount = 4;

xcb_screen_t* FirstScreen(xcb_connection_t* connection)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem ? screens.data : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name)
{
    XcbPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool HasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

/// The window itself or the first below it that a client has named as its own (it carries WM_STATE).
xcb_window_t FindClient(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, int depth)
{
    if (HasProperty(connection, window, wmState))
        return window;
    if (depth == 0)
        return XCB_WINDOW_NONE;
    XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // From the top of the stacking order down.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
        if (const xcb_window_t found = FindClient(connection, children[i], wmState, depth - 1))
            return found;
    return XCB_WINDOW_NONE;
}

QMargins FrameExtents(xcb_connection_t* connection, xcb_window_t window)
{
    XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, Atom(connection, "_NET_FRAME_EXTENTS"),
                                                XCB_ATOM_CARDINAL, 0, kFrameExtentCount),
                               nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < int(4 * kFrameExtentCount))
        return {};
    uint32_t values[kFrameExtentCount];
    std::memcpy(values, xcb_get_property_value(reply.get()), sizeof values);
    // Left, right, top, bottom.
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

} // namespace

bool IsCompositing()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return false;
    int screenNumber = 0;
    const xcb_atom_t selection = Atom(connection, "_NET_WM_CM_S" + std::to_string(screenNumber));
    XcbPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return reply && reply->owner != XCB_WINDOW_NONE;
}

void SetInputShape(quintptr window, const QRegion& region)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region)
        rectangles.push_back({int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())});
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window), 0, 0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}

std::optional<PickedWindow> TopLevelClientAt(QPoint point)
{
    xcb_connection_t* connection = X11Connection();
    const xcb_screen_t* screen = connection ? FirstScreen(connection) : nullptr;
    if (!screen)
        return std::nullopt;
    XcbPtr<xcb_translate_coordinates_reply_t> under(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, screen->root, screen->root, int16_t(point.x()), int16_t(point.y())),
        nullptr));
    if (!under || under->child == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_window_t client = FindClient(connection, under->child, Atom(connection, "WM_STATE"), kClientSearchDepth);
    if (client == XCB_WINDOW_NONE)
        return std::nullopt;
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr));
    XcbPtr<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, screen->root, 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return PickedWindow{client, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                        FrameExtents(connection, client)};
}
