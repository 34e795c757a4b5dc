#pragma once

// The small monochrome display of a gaming keyboard, reached through the keyboard daemon that owns it. The daemon
// listens on the loopback address; each client is one screen among those the user cycles through, sends whole
// pages of one byte a pixel, and may ask to be shown in front.

#include <QImage>

#include <memory>

inline constexpr int kKeyboardLcdWidth = 160;
inline constexpr int kKeyboardLcdHeight = 43;

/// One screen of the keyboard daemon. Not thread-safe: one thread uses it at a time.
class KeyboardLcd {
public:
    /// Connects to the daemon under the client's name. Empty when no daemon answers, which says nothing: a machine
    /// without such a keyboard has none. Waits at most half a second for a daemon that accepts but does not greet.
    static std::unique_ptr<KeyboardLcd> Open(const char* clientName);
    ~KeyboardLcd();
    KeyboardLcd(const KeyboardLcd&) = delete;
    KeyboardLcd& operator=(const KeyboardLcd&) = delete;

    /// Sends a page of kKeyboardLcdWidth x kKeyboardLcdHeight; a pixel is lit where its grey value is below 128.
    /// False once the daemon has gone; the screen then stays closed.
    bool Send(const QImage& page);
    /// Asks the daemon to put this screen in front of the others, or to let the others come first again.
    void SetInFront(bool front);
    bool IsOpen() const { return m_socket >= 0; }

private:
    explicit KeyboardLcd(int socket) : m_socket(socket) {}
    void Close();

    int m_socket;
};
