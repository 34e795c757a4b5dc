#include "platform/base/Thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <utility>

void SetThreadName(const char* name)
{
    constexpr size_t kLongestName = 15;
    pthread_setname_np(pthread_self(), std::string(name).substr(0, kLongestName).c_str());
}

int CurrentThreadId()
{
    return int(gettid());
}

std::optional<std::chrono::nanoseconds> TimeScheduled(int thread)
{
    // The scheduler's account of the thread: nanoseconds run, nanoseconds waited for a processor, slices run.
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/schedstat";
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    // Three decimal numbers of 64 bits at most, with their spaces and the line's end.
    constexpr size_t kLongestAccount = 3 * 20 + 3;
    char text[kLongestAccount + 1];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    if (length <= 0)
        return std::nullopt;
    const char* const end = text + length;
    uint64_t ran = 0;
    uint64_t queued = 0;
    const auto first = std::from_chars(text, end, ran);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ' ')
        return std::nullopt;
    if (std::from_chars(first.ptr + 1, end, queued).ec != std::errc())
        return std::nullopt;
    return std::chrono::nanoseconds(ran + queued);
}

namespace {

/// The threads of `RunUnjoined`: those whose work has returned are joined at the next start and at the program's end.
struct Unjoined {
    struct Entry {
        std::thread thread;
        bool returned = false;
    };
    std::mutex mutex;
    std::list<Entry> threads;
    bool exited = false;

    /// Joins what has returned; called with `mutex` held. A returned thread only ends, so the join is short.
    void JoinReturned()
    {
        for (auto entry = threads.begin(); entry != threads.end();) {
            if (!entry->returned) {
                ++entry;
                continue;
            }
            if (entry->thread.joinable())
                entry->thread.join();
            entry = threads.erase(entry);
        }
    }
};

Unjoined& UnjoinedThreads()
{
    // Never destroyed: a thread still at work at the end may return after the statics are gone.
    static Unjoined* const threads = new Unjoined;
    return *threads;
}

void JoinReturnedAtExit()
{
    Unjoined& unjoined = UnjoinedThreads();
    const std::lock_guard lock(unjoined.mutex);
    unjoined.JoinReturned();
    // Those still at work are let go, as nobody will join them; they keep their entries, which they mark when they
    // return.
    for (Unjoined::Entry& entry : unjoined.threads)
        entry.thread.detach();
    unjoined.exited = true;
}

// Registered before any program's own handlers and statics, so it runs after them: what they stop is joined.
const bool g_joinsAtExit = [] {
    UnjoinedThreads();
    return std::atexit(JoinReturnedAtExit) == 0;
}();

} // namespace

void RunUnjoined(const char* name, std::function<void()> work)
{
    Unjoined& unjoined = UnjoinedThreads();
    const std::lock_guard lock(unjoined.mutex);
    unjoined.JoinReturned();
    auto run = [name = std::string(name), work = std::move(work)]() mutable {
        SetThreadName(name.c_str());
        // What the work holds goes with it, before the thread counts as returned.
        std::exchange(work, nullptr)();
    };
    if (unjoined.exited || !g_joinsAtExit) {
        std::thread(std::move(run)).detach();
        return;
    }
    Unjoined::Entry& entry = unjoined.threads.emplace_back();
    // The entry is the thread's from its start; its list is only changed under the lock, which the thread takes last.
    entry.thread = std::thread([&entry, &unjoined, run = std::move(run)]() mutable {
        run();
        const std::lock_guard lock(unjoined.mutex);
        entry.returned = true;
    });
}

bool CAMThread::Create()
{
    std::lock_guard lock(m_callerMutex);
    if (m_exists.exchange(true))
        return false;
    m_thread = std::thread([this] {
        SetThreadName(m_name);
        ThreadProc();
    });
    return true;
}

void CAMThread::Close()
{
    std::lock_guard lock(m_callerMutex);
    if (m_thread.joinable())
        m_thread.join();
    m_exists = false;
}

HRESULT CAMThread::CallWorker(int command)
{
    std::lock_guard lock(m_callerMutex);
    if (!m_exists)
        return E_FAIL;
    m_command = command;
    m_requested.Set();
    m_replied.Wait();
    return m_reply;
}

int CAMThread::GetRequest()
{
    m_requested.Wait();
    return m_command;
}

void CAMThread::Reply(HRESULT result)
{
    // The command can be seen a moment before its event is set; clearing must come after that.
    m_requested.Wait();
    m_requested.Clear();
    m_command = kNoCommand;
    m_reply = result;
    m_replied.Set();
}
