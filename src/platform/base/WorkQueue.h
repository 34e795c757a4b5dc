#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

/// Work handed to a thread of its own, taken in the order given, until the queue stops: what still waits then is
/// dropped, and the thread takes nothing more.
template <typename T>
class WorkQueue {
public:
    /// False once the queue has stopped: the work is dropped.
    bool Push(T work)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopped)
                return false;
            m_waiting.push_back(std::move(work));
        }
        m_changed.notify_one();
        return true;
    }

    /// Waits for the next work; empty once the queue has stopped.
    std::optional<T> Take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopped || !m_waiting.empty(); });
        if (m_stopped)
            return std::nullopt;
        T work = std::move(m_waiting.front());
        m_waiting.pop_front();
        return work;
    }

    /// Drops what waits and wakes the thread, which takes nothing more.
    void Stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
            m_waiting.clear();
        }
        m_changed.notify_all();
    }

    /// Drops what waits; the queue goes on.
    void Clear()
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.clear();
    }

    bool IsEmpty() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting.empty();
    }

    /// Set once the queue has stopped, for work under way that can give up.
    const std::atomic<bool>& Stopped() const { return m_stopped; }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_waiting;
    std::atomic<bool> m_stopped = false;
};
