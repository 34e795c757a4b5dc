#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

/// A lock that its holder may take again. Where nothing re-enters, `std::mutex` says so better.
using CCritSec = std::recursive_mutex;
using CAutoLock = std::lock_guard<CCritSec>;

/// A flag that threads wait for.
class CAMEvent {
public:
    enum class Reset {
        Automatic, ///< A successful wait clears the flag.
        Manual,
    };

    explicit CAMEvent(Reset reset = Reset::Automatic, bool set = false) : m_reset(reset), m_set(set) {}

    void Set();
    void Clear();
    /// Looks without waiting or clearing.
    bool IsSet() const;
    void Wait();
    /// False when the time ran out first.
    bool Wait(std::chrono::nanoseconds timeout);

private:
    const Reset m_reset;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set;
};

/// A shared pointer that threads read and replace whole. The standard atomic shared pointer of our compiler releases
/// its inner lock without ordering after a read, so that a later replacement on another thread is unordered with it.
template <class T>
class SharedSlot {
public:
    std::shared_ptr<T> load() const
    {
        const std::scoped_lock hold(m_lock);
        return m_value;
    }

    SharedSlot& operator=(std::shared_ptr<T> value)
    {
        {
            const std::scoped_lock hold(m_lock);
            m_value.swap(value);
        }
        return *this; // the former value is released outside the lock
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<T> m_value;
};
