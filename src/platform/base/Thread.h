#pragma once

#include "platform/base/Result.h"
#include "platform/base/Sync.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

/// Names the calling thread for debuggers and profilers; 15 characters are kept.
void SetThreadName(const char* name);

/// The kernel's id of the calling thread.
int CurrentThreadId();

/// How long the thread `thread` of this process has run or stood ready to run, waiting for a processor, since it was
/// made: the rest of its life it waited for something else. Empty where the kernel keeps no such account or the thread
/// is gone (a moment after it has ended); zero from a kernel that keeps the account without its figures.
std::optional<std::chrono::nanoseconds> TimeScheduled(int thread);

/// Runs `work` on a thread of its own that no owner joins: work that may outlive whoever started it, such as a read
/// from a mount that may hang or a call that may wait for a server. The program's end joins each such thread whose work
/// has returned, so that none is still tearing itself down while the exit's own work (the C library's, a checker's)
/// walks the threads; one still at work is left to itself.
void RunUnjoined(const char* name, std::function<void()> work);

/// The same for work that can only be moved.
template <class Work>
requires(!std::is_copy_constructible_v<std::decay_t<Work>>) void RunUnjoined(const char* name, Work&& work)
{
    RunUnjoined(name, [held = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work))] { (*held)(); });
}

/// A worker that takes one command at a time and answers it. A worker without commands is a `std::jthread`.
///
/// The owner makes `ThreadProc` return, usually by a command, and calls `Close` before it is destroyed.
class CAMThread {
public:
    explicit CAMThread(const char* name) : m_name(name) {}
    virtual ~CAMThread() { Close(); }

    /// Starts the thread; false when it exists already.
    bool Create();
    /// Waits for the thread to end.
    void Close();
    bool ThreadExists() const { return m_exists; }
    /// Hands over a command and waits for the reply; E_FAIL without a thread.
    HRESULT CallWorker(int command);

protected:
    virtual void ThreadProc() = 0;

    /// Waits for a command, which stays pending until `Reply`.
    int GetRequest();
    /// The pending command, if any. Cheap enough to ask for each packet: it is inline, since a demultiplexer asks for
    /// each transport packet.
    std::optional<int> CheckRequest() const
    {
        const int command = m_command;
        return command == kNoCommand ? std::nullopt : std::optional(command);
    }
    void Reply(HRESULT result);
    /// Set while a command is pending, so that a long wait can end early.
    CAMEvent& RequestEvent() { return m_requested; }

private:
    static constexpr int kNoCommand = -1;

    const char* const m_name;
    std::mutex m_callerMutex; ///< Admits one caller at a time and guards `m_thread`.
    std::thread m_thread;
    std::atomic<bool> m_exists = false;
    std::atomic<int> m_command = kNoCommand;
    HRESULT m_reply = S_OK;
    CAMEvent m_requested{CAMEvent::Reset::Manual};
    CAMEvent m_replied;
};
