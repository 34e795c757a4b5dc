#pragma once

#include <chrono>
#include <memory>
#include <mutex>

/// Holds PortAudio started, and the lock under which the library changes: its start and end and its list of open
/// streams. Its back ends are kept from writing to standard error.
///
/// Nearly every call of the library may wait for the sound server, and one that has stopped answering holds it up
/// until it answers again. The lock is taken only on threads that nobody waits for without a bound: the start and
/// the end of a session, and `CloseStreamWithin`, run beside the caller. While a session is started, the library's
/// list of devices stays as it is, so a holder reads it without the lock.
class PortAudioSession {
public:
    /// A start that the server holds up longer than this is given up: the session is not started.
    static constexpr auto kLongestStart = std::chrono::seconds(2);

    PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    ~PortAudioSession();

    explicit operator bool() const { return m_started; }
    /// Only on a thread that nobody waits for without a bound.
    [[nodiscard]] static std::unique_lock<std::mutex> Lock();

private:
    bool m_started = false;
};

/// Stops and closes a stream beside the caller, who waits for it at most `longest`. A sound server that stops
/// answering holds up only the thread that closes, which is left to finish when the server answers again; it holds
/// `keep` (whatever the stream's callbacks use, and a session) until then. False when the wait ran out.
bool CloseStreamWithin(void* stream, std::shared_ptr<const void> keep, std::chrono::milliseconds longest);
