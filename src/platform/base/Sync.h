#pragma once

#include <chrono>
#include <condition_variable>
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
