#pragma once

// The desktop-wide keyboard and mouse news that the screen capture follows while its area is open: keys and buttons
// as the server saw them, whichever program has the focus (nothing is grabbed, so that program still gets them), and
// each change of the pointer's picture. A connection of its own, read on the UI thread.

#include "platform/desktop/ScreenGrab.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

/// The keys reported, by their virtual-key numbers.
enum class HookKey {
    Escape = 27,
    F8 = 119,
    F9 = 120,
    F10 = 121,
    F11 = 122,
    F12 = 123,
};

/// Bit 31 of a key report's flags: the key was released.
inline constexpr uint32_t kHookKeyReleased = 0x80000000u;

class ScreenHooks : public QObject {
    Q_OBJECT

public:
    /// Reports a key with its virtual-key number and flags; answers whether it was taken.
    using KeyReceiver = std::function<bool(int key, uint32_t flags)>;
    /// Reports the pointer's new picture.
    using CursorReceiver = std::function<void(const CursorPicture& cursor)>;

    /// Null without an X display that offers raw input events.
    static std::unique_ptr<ScreenHooks> Init();
    ~ScreenHooks() override;

    /// An empty receiver removes the hook.
    void SetKeyboardHook(KeyReceiver receiver) { m_keys = std::move(receiver); }
    void SetMouseHook(CursorReceiver receiver);
    /// Whether the first button is held down now; any thread may ask.
    bool IsLeftButtonDown() const { return m_leftDown.load(); }

private:
    ScreenHooks() = default;
    void ReadEvents();
    void OnRawEvent(uint16_t type, uint32_t detail);
    void ReportCursor();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_inputOpcode = 0;
    uint8_t m_fixesEvent = 0;
    bool m_hasFixes = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<ScreenGrab> m_cursorSource;
    /// By keycode less the server's first: the virtual key, or 0.
    std::vector<int> m_keyOfCode;
    uint8_t m_firstKeycode = 0;
    KeyReceiver m_keys;
    CursorReceiver m_cursor;
    std::atomic<bool> m_leftDown = false;
};
