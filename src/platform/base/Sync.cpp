#include "platform/base/Sync.h"

void CAMEvent::Set()
{
    // Notifying under the lock lets a waiter destroy the event as soon as it wakes.
    std::lock_guard lock(m_mutex);
    m_set = true;
    m_changed.notify_all();
}

void CAMEvent::Clear()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool CAMEvent::IsSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

void CAMEvent::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_set; });
    m_set = m_reset == Reset::Manual;
}

bool CAMEvent::Wait(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return m_set; }))
        return false;
    m_set = m_reset == Reset::Manual;
    return true;
}
