/*
 * Takes the media keys by passive key grabs on the X root window and turns their presses into a
 * signal. Registering looks up the keycodes of each keysym in the server's keyboard map, grabs
 * them, and remembers each with its number; the native event filter then finds the pressed keycode
 * in that list. The filter is installed exactly while the list has entries, which is why
 * unregistering goes by the list as well.
 */
#include "platform/desktop/GlobalMediaKeys.h"

#include "platform/desktop/X11Display.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

const MediaHotKey kMediaHotKeys[7] = {
    {0x1008FF14, 14}, // XF86AudioPlay
    {0x1008FF15, 13}, // XF86AudioStop
    {0x1008FF17, 11}, // XF86AudioNext
    {0x1008FF16, 12}, // XF86AudioPrev
    {0x1008FF13, 10}, // XF86AudioRaiseVolume
    {0x1008FF11, 9},  // XF86AudioLowerVolume
    {0x1008FF12, 8},  // XF86AudioMute
};

namespace {

/// A grab for each state of Caps Lock and Num Lock (the second modifier on every common layout), so that they do not
/// count as modifiers.
constexpr uint16_t kLockStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Replies and errors from xcb are allocated with malloc and belong to the caller, so they must go
// to free and not to delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The first screen's root; none when the server lists no screen.
xcb_window_t RootWindow(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

/// The keycodes that give the keysym without a shift level, from the server's keyboard map.
std::vector<uint8_t> KeycodesOf(xcb_connection_t* connection, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const uint8_t first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 make 248, which still fits the request's one byte.
    const int count = setup->max_keycode - first + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, first, uint8_t(count)), nullptr));
    std::vector<uint8_t> codes;
    if (!map || map->keysyms_per_keycode == 0)
        return codes;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // The map is one run of rows, a row for each keycode, whose first entry is the unshifted
    // keysym. With 7 entries a row and first keycode 8, row 164 starts at index 1148 and stands
    // for keycode 172. The length test stops at the last whole row.
    for (int code = 0; code < count && (code + 1) * map->keysyms_per_keycode <= length; ++code)
        if (symbols[code * map->keysyms_per_keycode] == keysym)
            codes.push_back(uint8_t(first + code));
    return codes;
}

/// Grabs the key in every lock state; false, with nothing left grabbed, when another client holds one of them.
bool GrabKey(xcb_connection_t* connection, xcb_window_t root, uint8_t keycode)
{
    for (uint16_t state : kLockStates) {
        // The checked form waits for the server's verdict, so a conflict is known here and not
        // later as a stray error event. The asynchronous modes let keyboard and pointer events
        // flow on during the grab.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection, 0, root, state, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(connection, cookie)}) {
            // Releases all four states, also those not reached; ungrabbing what this client does
            // not hold has no effect.
            for (uint16_t taken : kLockStates)
                xcb_ungrab_key(connection, keycode, root, taken);
            return false;
        }
    }
    return true;
}

} // namespace

GlobalMediaKeys::GlobalMediaKeys(QObject* parent) : QObject(parent) {}

GlobalMediaKeys::~GlobalMediaKeys()
{
    Unregister();
}

int GlobalMediaKeys::Register()
{
    // Starting from nothing lets a repeated call pick up a changed keyboard map without doubled
    // grabs.
    Unregister();
    xcb_connection_t* connection = X11Connection();
    const xcb_window_t root = connection ? RootWindow(connection) : xcb_window_t(XCB_WINDOW_NONE);
    if (root == XCB_WINDOW_NONE)
        return 0;
    int taken = 0;
    for (const MediaHotKey& key : kMediaHotKeys) {
        // A keyboard map may give a key to several keycodes.
        const size_t before = m_grabs.size();
        for (uint8_t keycode : KeycodesOf(connection, key.keysym))
            if (GrabKey(connection, root, keycode))
                m_grabs.push_back({keycode, key.id});
        // Counts keys, not keycodes: a key grabbed on two keycodes adds two grabs but one to the
        // result.
        taken += m_grabs.size() > before ? 1 : 0;
    }
    xcb_flush(connection);
    if (!m_grabs.empty())
        QCoreApplication::instance()->installNativeEventFilter(this);
    return taken;
}

void GlobalMediaKeys::Unregister()
{
    if (m_grabs.empty())
        return;
    // The application object may already be gone when this runs from the destructor, and the
    // display connection may be too; the list is emptied in either case.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    if (xcb_connection_t* connection = X11Connection()) {
        const xcb_window_t root = RootWindow(connection);
        for (const Grab& grab : m_grabs)
            for (uint16_t state : kLockStates)
                xcb_ungrab_key(connection, grab.keycode, root, state);
        xcb_flush(connection);
    }
    m_grabs.clear();
}

bool GlobalMediaKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client, so a sent key press, 130, is treated like
    // a real one, 2.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    for (const Grab& grab : m_grabs) {
        if (grab.keycode == press->detail) {
            // Returning straight after the signal means the loop does not touch the list again,
            // which a slot may have changed by registering or unregistering. True keeps the event
            // from further handling.
            Q_EMIT HotKeyPressed(grab.id);
            return true;
        }
    }
    return false;
}
