#include "content/MMTimer.h"

void CMMTimer::Start(RefDuration period)
{
    m_period = period.count();
    m_tick = SteadyTime();
}

void CMMTimer::StartOnGrid(RefDuration period, REFERENCE_TIME tick)
{
    Start(period);
    const REFERENCE_TIME rest = (m_tick - tick) % m_period;
    m_tick -= rest < 0 ? rest + m_period : rest;
}

bool CMMTimer::WaitForTick(CAMEvent& interrupt)
{
    const REFERENCE_TIME next = m_tick + m_period;
    const REFERENCE_TIME early = next - SteadyTime();
    if (early > 0 && interrupt.Wait(RefDuration(early)))
        return false;
    // A thread that woke, or came, a period or more after the tick takes the newest tick that has passed, so that
    // what it draws is dated on the grid of ticks and not by the moment it woke.
    m_tick = next + std::max<REFERENCE_TIME>(SteadyTime() - next, 0) / m_period * m_period;
    return true;
}

std::chrono::milliseconds FramePeriod(float frameRate)
{
    constexpr double kSecond = 1000;
    return std::chrono::milliseconds(int(frameRate >= 1 ? std::max(kSecond / frameRate, 1.0) : kSecond));
}
