#pragma once

#include "platform/base/Thread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A device that takes sound in, as the library found it when it started.
struct SoundInputDevice {
    std::string name; ///< UTF-8
    int channels = 0;
};

/// The library's sound inputs, copied when it starts.
struct SoundInputs {
    std::vector<SoundInputDevice> devices;
    /// The system's default input; empty without one.
    std::string defaultInput;
};

/// A device that plays sound, as the library found it when it started.
struct SoundOutputDevice {
    std::string name; ///< UTF-8; what opens it again
    int channels = 0;
};

class BesideCall;

/// Holds PortAudio started, and the lock under which the library changes: its start and end, its list of open streams
/// and its table of devices. Its back ends are kept from writing to standard error.
///
/// Nearly every call of the library may wait for the sound server, and one that has stopped answering holds it up
/// until it answers again. The lock is taken only on threads that nobody waits for without a bound: the start and
/// the end of a session, the opening of devices and `CloseStreamWithin` run beside the caller.
class PortAudioSession {
public:
    /// A start that the server holds up longer than this is given up: the session is not started. The time that the
    /// start spends at work or waiting for a processor does not count, nor does the work of another call that holds
    /// the library's lock meanwhile; a start at work for 20 s is given up too. So a session made on the window thread
    /// keeps it waiting 2 s for a server that has stopped answering, and a little more for the work done before.
    static constexpr auto kLongestStart = std::chrono::seconds(2);

    /// The library's lock; on a thread of `RunBeside` that was given up, holding it holds the library up.
    class [[nodiscard]] Held {
    public:
        Held();
        Held(const Held&) = delete;
        ~Held();

    private:
        std::unique_lock<std::timed_mutex> m_lock;
    };

    PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    ~PortAudioSession();

    explicit operator bool() const { return m_started; }
    /// Only on a thread that nobody waits for without a bound.
    static Held Lock() { return {}; }

    /// A call given up that has held the lock this long is waiting for the server. One that holds it for less follows
    /// a server that has just answered again, and ends its stream or the library at once.
    static constexpr auto kHeldUpAfter = std::chrono::milliseconds(200);
    /// How long a session that finds the library held up waits for the call that holds it up to let go. The call may be
    /// only finishing, once the server answers again: the rest of the library's start or of a device's opening, which
    /// take some tens of milliseconds on a live server.
    static constexpr auto kLongestTail = std::chrono::milliseconds(300);

    /// True while a call of the library that its caller gave up has held the library's lock for a while, or a stream's
    /// start has taken a second, and no stream has been served since a moment ago: the server has stopped answering, or
    /// has only just answered again. A session started now waits `kLongestTail` at most for it to let go, and is not
    /// started if it does not. But when that call is a start of the library, whose rest after a server that answers
    /// again may take a good part of a second, a session started on a thread of `RunBeside` joins it instead: it waits
    /// `kLongestStart` for it, and is started when that start is.
    [[nodiscard]] static bool HeldUp();
    /// Said by a stream that the server has just served, on its device's thread; waits for nothing.
    static void NoteAnswered();

    /// The inputs as the library found them when it last started anew (no session being held before). The library
    /// reads the devices only then: one plugged in later is listed once every session has ended and one starts again.
    /// Empty before the first start, and after one that failed.
    [[nodiscard]] static SoundInputs Inputs();
    /// The outputs, read and kept as the inputs are.
    [[nodiscard]] static std::vector<SoundOutputDevice> Outputs();

private:
    /// While a start of the library holds it up, waits until `until` at most for that start and says whether it
    /// started a session for this one; empty when no such start holds the library up.
    static std::optional<bool> JoinHeldUpStart(std::chrono::steady_clock::time_point until);
    /// Waits at most `kLongestTail` while the library is held up; false when it still is.
    static bool AwaitLetGo();

    bool m_started = false;
};

/// Keeps the library started, beside its maker, from its making until its end or `span` at most, so that the sessions
/// made meanwhile find it started. A session that starts the library anew looks at every device, which takes a good
/// part of a second with some back ends; a program's start makes several in turn (its clicks, the list of inputs, the
/// film's output), each of which would look anew once the last had ended. The devices are read once, at the making.
class PortAudioWarmStart {
public:
    explicit PortAudioWarmStart(std::chrono::milliseconds span);
    PortAudioWarmStart(const PortAudioWarmStart&) = delete;
    ~PortAudioWarmStart();

private:
    struct Hold;
    std::shared_ptr<Hold> m_hold;
};

/// Stops and closes a stream beside the caller, who waits for it at most `longest`. A sound server that stops
/// answering holds up only the thread that closes, which is left to finish when the server answers again; it holds
/// `keep` (whatever the stream's callbacks use, and a session) until then. False when the wait ran out.
bool CloseStreamWithin(void* stream, std::shared_ptr<const void> keep, std::chrono::milliseconds longest);

/// How a stream's start went.
enum class StreamStart {
    Started,
    /// Not started; it closes as any other.
    Failed,
    /// Not started, and never to be stopped or closed: see `StartStream`.
    LeftOpen,
};

/// Starts a stream, which waits for the server; one that has waited a second holds the library up (`HeldUp`) until it
/// returns. A start that the server held up too long fails while the library still counts the stream as running, with
/// the handle of a thread that has ended: stopping or closing the stream, or the library's end, would cancel and join
/// that handle, which by then may be another thread's. Such a stream is left open for the rest of the program, with
/// `keep` (whatever its callbacks use, and a session, so that the library stays started and does not close it at its
/// end).
StreamStart StartStream(void* stream, std::shared_ptr<const void> keep);

/// The program's end waits this long at most for the threads of `RunBeside` that are still at work, then as long again
/// for a call that holds the library's lock; after that it ends at once, without unloading the libraries.
inline constexpr auto kLongestWaitAtExit = std::chrono::milliseconds(1500);

/// Waits at most `longest` for the threads of `RunBeside` to end; false when one is still at work.
bool AwaitBesideThreads(std::chrono::milliseconds longest);

/// A call made by `RunBeside`, which its caller may give up.
class BesideCall {
public:
    /// The caller waits no longer. Until the call ends, its holding the library's lock holds the library up.
    void GiveUp();
    [[nodiscard]] bool GivenUp() const;

private:
    std::atomic<bool> m_givenUp = false;
};

namespace detail {
void BesideBegun();
void BesideRunning(BesideCall* call);
void BesideEnded();
} // namespace detail

/// Runs `work` on a thread that nobody joins, for a call of the sound libraries that may wait for the server. The
/// caller that stops waiting for it says so by `BesideCall::GiveUp`. The program's end waits a little for such threads
/// (`AwaitBesideThreads`, also at `exit`, which then keeps the library's lock): one still starting the library or
/// opening a device would else load the back ends' plug-ins while the exit unloads what they use.
template <class Work>
std::shared_ptr<BesideCall> RunBeside(Work&& work)
{
    auto call = std::make_shared<BesideCall>();
    detail::BesideBegun();
    RunUnjoined("sound beside", [call, work = std::forward<Work>(work)]() mutable {
        detail::BesideRunning(call.get());
        {
            // What the work holds goes with it, before the thread counts as ended.
            auto job = std::move(work);
            job();
        }
        detail::BesideEnded();
    });
    return call;
}
