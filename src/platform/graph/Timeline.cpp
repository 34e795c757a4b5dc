/*
 * Stream time is either held in m_held or, while m_origin is set and there is a clock, read as the
 * clock's time less that origin. Start and Hold switch between the two, and Rebase begins a new
 * segment at stream time 0.
 */
#include "platform/graph/Timeline.h"

void Timeline::SetClock(ComPtr<IReferenceClock> clock)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_clock, clock);
}

ComPtr<IReferenceClock> Timeline::Clock() const
{
    std::lock_guard lock(m_mutex);
    return m_clock;
}

REFERENCE_TIME Timeline::Start()
{
    std::lock_guard lock(m_mutex);
    // Held at 300 with the clock at 1000, the origin becomes 700.
    if (m_clock)
        m_origin = SubtractTimes(m_clock->GetTime(), m_held);
    return m_origin.value_or(0);
}

void Timeline::Hold()
{
    std::lock_guard lock(m_mutex);
    // Must come before the reset, since StreamTime reads m_origin.
    m_held = StreamTime();
    m_origin.reset();
}

void Timeline::HoldAt(REFERENCE_TIME streamTime)
{
    std::lock_guard lock(m_mutex);
    if (!m_origin)
        m_held = streamTime;
}

void Timeline::Rebase(REFERENCE_TIME position, double rate)
{
    std::lock_guard lock(m_mutex);
    m_segment = {.start = position, .rate = rate};
    m_held = 0;
    m_origin.reset();
}

REFERENCE_TIME Timeline::Position() const
{
    std::lock_guard lock(m_mutex);
    return m_segment.ToPosition(StreamTime());
}

double Timeline::Rate() const
{
    std::lock_guard lock(m_mutex);
    return m_segment.rate;
}

// The caller holds m_mutex.
REFERENCE_TIME Timeline::StreamTime() const
{
    return m_origin && m_clock ? SubtractTimes(m_clock->GetTime(), *m_origin) : m_held;
}
