#pragma once

#include "platform/base/Time.h"

#include <atomic>
#include <optional>

/// Measures a stream's bit rate over windows of about a second. One thread counts; any may read.
class BitRateMeter {
public:
    void Count(size_t bytes, REFERENCE_TIME start);
    /// The next packet with a time opens a new window.
    void Restart() { m_windowStart.reset(); }

    uint32_t Current() const { return m_current; }
    uint32_t Average() const { return m_average; }

private:
    std::optional<REFERENCE_TIME> m_windowStart;
    int64_t m_windowBytes = 0;
    int64_t m_totalBytes = 0;
    REFERENCE_TIME m_totalTime = 0;
    std::atomic<uint32_t> m_current = 0;
    std::atomic<uint32_t> m_average = 0;
};
