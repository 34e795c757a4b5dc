#include "platform/desktop/ScreenHooks.h"

#include "platform/desktop/XcbReply.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace {

struct KeyOfSym {
    uint32_t keysym;
    HookKey key;
};
constexpr KeyOfSym kHookKeys[] = {
    {0xFF1B, HookKey::Escape}, {0xFFC5, HookKey::F8},  {0xFFC6, HookKey::F9},
    {0xFFC7, HookKey::F10},    {0xFFC8, HookKey::F11}, {0xFFC9, HookKey::F12},
};
constexpr int kLeftButton = 1;
constexpr int kXInputMajor = 2;
constexpr int kXInputMinor = 1;
constexpr int kFixesMajor = 4;

struct RawEventMask {
    xcb_input_event_mask_t head;
    uint32_t bits;
};

} // namespace

std::unique_ptr<ScreenHooks> ScreenHooks::Init()
{
    std::unique_ptr<ScreenHooks> hooks(new ScreenHooks);
    int screenNumber = 0;
    hooks->m_connection = xcb_connect(nullptr, &screenNumber);
    xcb_connection_t* connection = hooks->m_connection;
    if (xcb_connection_has_error(connection))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    hooks->m_root = screens.data->root;

    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (!input || !input->present)
        return nullptr;
    XcbPtr<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, kXInputMajor, kXInputMinor), nullptr));
    if (!version || version->major_version < kXInputMajor)
        return nullptr;
    hooks->m_inputOpcode = input->major_opcode;
    const RawEventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                            XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    XcbPtr<xcb_generic_error_t> refused(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, hooks->m_root, 1, &mask.head)));
    if (refused)
        return nullptr;

    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        XcbPtr<xcb_xfixes_query_version_reply_t> fixesVersion(
            xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, kFixesMajor, 0), nullptr));
        hooks->m_hasFixes = fixesVersion && fixesVersion->major_version >= 2;
        hooks->m_fixesEvent = fixes->first_event;
    }

    const xcb_setup_t* setup = xcb_get_setup(connection);
    hooks->m_firstKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbPtr<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr));
    hooks->m_keyOfCode.assign(size_t(count), 0);
    if (map && map->keysyms_per_keycode) {
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
        for (int code = 0; code < count && (code + 1) * map->keysyms_per_keycode <= length; ++code)
            for (const KeyOfSym& key : kHookKeys)
                if (symbols[code * map->keysyms_per_keycode] == key.keysym)
                    hooks->m_keyOfCode[size_t(code)] = int(key.key);
    }
    xcb_flush(connection);
    hooks->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(hooks->m_notifier.get(), &QSocketNotifier::activated, hooks.get(), &ScreenHooks::ReadEvents);
    return hooks;
}

ScreenHooks::~ScreenHooks()
{
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

void ScreenHooks::SetMouseHook(CursorReceiver receiver)
{
    m_cursor = std::move(receiver);
    if (!m_hasFixes)
        return;
    xcb_xfixes_select_cursor_input(m_connection, m_root, m_cursor ? XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR : 0);
    xcb_flush(m_connection);
    if (m_cursor)
        ReportCursor();
}

void ScreenHooks::ReportCursor()
{
    if (!m_cursorSource)
        m_cursorSource = ScreenGrab::Open();
    if (!m_cursorSource || !m_cursor)
        return;
    if (std::optional<CursorPicture> cursor = m_cursorSource->Cursor())
        m_cursor(*cursor);
}

void ScreenHooks::ReadEvents()
{
    bool cursorChanged = false;
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        const uint8_t type = event->response_type & 0x7F;
        if (type == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension == m_inputOpcode) {
                const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
                OnRawEvent(generic->event_type, raw->detail);
            }
        } else if (m_hasFixes && type == m_fixesEvent + XCB_XFIXES_CURSOR_NOTIFY) {
            cursorChanged = true;
        }
    }
    if (cursorChanged && m_cursor)
        ReportCursor();
}

void ScreenHooks::OnRawEvent(uint16_t type, uint32_t detail)
{
    switch (type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        if (detail == kLeftButton)
            m_leftDown = type == XCB_INPUT_RAW_BUTTON_PRESS;
        return;
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const size_t index = size_t(detail) - m_firstKeycode;
        if (detail < m_firstKeycode || index >= m_keyOfCode.size() || !m_keyOfCode[index] || !m_keys)
            return;
        m_keys(m_keyOfCode[index], type == XCB_INPUT_RAW_KEY_RELEASE ? kHookKeyReleased : 0);
        return;
    }
    default:
        return;
    }
}
