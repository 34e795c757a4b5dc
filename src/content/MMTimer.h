#pragma once

#include "platform/base/Sync.h"
#include "platform/base/Time.h"

/// The periodic ticks that pace a stream, for the one thread that waits for them. They do not drift. One that comes
/// while the thread is busy is kept, and several count as one.
class CMMTimer {
public:
    /// The first tick comes one period from now. The period is positive.
    void Start(RefDuration period);
    /// Ends early when `interrupt` is set.
    void WaitForTick(CAMEvent& interrupt);
    /// The steady time at which the next wait ends, unless it is interrupted; now when a tick is already due.
    REFERENCE_TIME NextTick() const { return std::max(m_nextTick, SteadyTime()); }

private:
    REFERENCE_TIME m_period = 1;
    REFERENCE_TIME m_nextTick = 0;
};

/// The whole milliseconds of a frame, from 1 to 1000 whatever the rate.
std::chrono::milliseconds FramePeriod(float frameRate);
