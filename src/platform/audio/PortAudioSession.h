#pragma once

#include <mutex>

/// Holds PortAudio started, and the lock under which its streams are opened and closed. Its back ends are kept from
/// writing to standard error.
class PortAudioSession {
public:
    PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    ~PortAudioSession();

    explicit operator bool() const { return m_started; }
    [[nodiscard]] static std::unique_lock<std::mutex> Lock();

private:
    bool m_started = false;
};
