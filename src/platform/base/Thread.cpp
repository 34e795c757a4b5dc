#include "platform/base/Thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <string>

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
