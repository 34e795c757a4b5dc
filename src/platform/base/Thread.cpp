#include "platform/base/Thread.h"

#include <pthread.h>

#include <string>

void SetThreadName(const char* name)
{
    constexpr size_t kLongestName = 15;
    pthread_setname_np(pthread_self(), std::string(name).substr(0, kLongestName).c_str());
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

std::optional<int> CAMThread::CheckRequest() const
{
    const int command = m_command;
    return command == kNoCommand ? std::nullopt : std::optional(command);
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
