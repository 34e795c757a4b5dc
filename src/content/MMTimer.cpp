#include "content/MMTimer.h"

void CMMTimer::Start(RefDuration period)
{
    m_period = period.count();
    m_nextTick = SteadyTime() + m_period;
}

void CMMTimer::WaitForTick(CAMEvent& interrupt)
{
    const REFERENCE_TIME late = SteadyTime() - m_nextTick;
    if (late >= 0)
        m_nextTick += (late / m_period + 1) * m_period;
    else if (!interrupt.Wait(RefDuration(-late)))
        m_nextTick += m_period;
}

std::chrono::milliseconds FramePeriod(float frameRate)
{
    constexpr double kSecond = 1000;
    return std::chrono::milliseconds(int(frameRate >= 1 ? std::max(kSecond / frameRate, 1.0) : kSecond));
}
