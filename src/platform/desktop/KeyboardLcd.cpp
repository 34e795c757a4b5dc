#include "platform/desktop/KeyboardLcd.h"

#include <g15daemon_client.h>

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <vector>

namespace {

/// The daemon's client library writes without MSG_NOSIGNAL: a daemon that goes away would raise SIGPIPE, which ends
/// the process. It is held back on the calling thread while the library writes, and taken away after.
class NoBrokenPipeSignal {
public:
    NoBrokenPipeSignal()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~NoBrokenPipeSignal()
    {
        const timespec now{};
        while (sigtimedwait(&m_pipe, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
    NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
};

} // namespace

std::unique_ptr<KeyboardLcd> KeyboardLcd::Open(const char* clientName)
{
    // The daemon knows its clients by their connection; the name is only for a daemon that would show it.
    (void)clientName;
    NoBrokenPipeSignal noSignal;
    const int socket = new_g15_screen(G15_PIXELBUF);
    if (socket < 0)
        return nullptr;
    return std::unique_ptr<KeyboardLcd>(new KeyboardLcd(socket));
}

KeyboardLcd::~KeyboardLcd()
{
    Close();
}

void KeyboardLcd::Close()
{
    if (m_socket >= 0)
        g15_close_screen(m_socket);
    m_socket = -1;
}

bool KeyboardLcd::Send(const QImage& page)
{
    if (m_socket < 0)
        return false;
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    std::vector<char> pixels(G15_BUFSIZE, 0);
    for (int y = 0; y < std::min(grey.height(), kKeyboardLcdHeight); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < std::min(grey.width(), kKeyboardLcdWidth); ++x)
            pixels[size_t(y * kKeyboardLcdWidth + x)] = line[x] < 128 ? 1 : 0;
    }
    NoBrokenPipeSignal noSignal;
    if (g15_send(m_socket, pixels.data(), unsigned(pixels.size())) != 0) {
        Close();
        return false;
    }
    return true;
}

void KeyboardLcd::SetInFront(bool front)
{
    if (m_socket < 0)
        return;
    NoBrokenPipeSignal noSignal;
    // The daemon answers 1 for a screen in front and 0 for one behind; any other answer leaves the order as it is.
    const unsigned long answer = g15_send_cmd(m_socket, G15DAEMON_IS_FOREGROUND, 0);
    if ((answer == 0 && front) || (answer == 1 && !front))
        g15_send_cmd(m_socket, G15DAEMON_SWITCH_PRIORITIES, 0);
}
