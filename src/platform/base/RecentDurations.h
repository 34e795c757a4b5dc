#pragma once

#include "platform/base/Time.h"

#include <array>

/// The latest durations of a stream, and the one that a share of them keeps within: a bound that follows the stream as
/// it changes, and that a few long ones do not move. For one thread.
class RecentDurations {
public:
    void Add(REFERENCE_TIME duration)
    {
        m_kept[m_next] = duration;
        m_next = (m_next + 1) % kKept;
        m_count = std::min(m_count + 1, kKept);
    }

    /// The duration that `share` of the recent ones keep within, from 0 to 1; negative while there are none.
    REFERENCE_TIME Within(double share) const
    {
        if (m_count == 0)
            return -1;
        std::array<REFERENCE_TIME, kKept> sorted = m_kept;
        const auto end = sorted.begin() + ptrdiff_t(m_count);
        const auto at = sorted.begin() + ptrdiff_t(std::min(size_t(share * double(m_count)), m_count - 1));
        std::nth_element(sorted.begin(), at, end);
        return *at;
    }

private:
    /// Five seconds of pictures at 25 a second.
    static constexpr size_t kKept = 128;
    std::array<REFERENCE_TIME, kKept> m_kept{};
    size_t m_count = 0;
    size_t m_next = 0;
};
