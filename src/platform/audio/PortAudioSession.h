#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
    /// True while a call of the library that was given up still waits for the sound server: then the library does not
    /// answer, and whatever needs it had best not wait.
    [[nodiscard]] static bool HeldUp();
    /// Only on a thread that nobody waits for without a bound.
    [[nodiscard]] static std::unique_lock<std::mutex> Lock();

private:
    bool m_started = false;
};

/// Stops and closes a stream beside the caller, who waits for it at most `longest`. A sound server that stops
/// answering holds up only the thread that closes, which is left to finish when the server answers again; it holds
/// `keep` (whatever the stream's callbacks use, and a session) until then. False when the wait ran out.
bool CloseStreamWithin(void* stream, std::shared_ptr<const void> keep, std::chrono::milliseconds longest);

/// The program's end waits this long at most for the threads of `RunBeside` that are still at work.
inline constexpr auto kLongestWaitAtExit = std::chrono::milliseconds(1500);

namespace detail {
void BesideBegun();
void BesideEnded();
} // namespace detail

/// Runs `work` on a thread that nobody joins, for a call of the sound libraries that may wait for the server. The
/// program's end waits a little for such threads (`kLongestWaitAtExit`): one still starting the library or opening a
/// device would else load the back ends' plug-ins while the exit unloads what they use. One that the server holds up
/// longer is left behind, waiting.
template <class Work>
void RunBeside(Work&& work)
{
    detail::BesideBegun();
    std::thread([work = std::forward<Work>(work)]() mutable {
        {
            // What the work holds goes with it, before the thread counts as ended.
            auto job = std::move(work);
            job();
        }
        detail::BesideEnded();
    }).detach();
}
