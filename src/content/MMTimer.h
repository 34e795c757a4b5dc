#pragma once

#include "platform/base/Sync.h"
#include "platform/base/Time.h"

/// The periodic ticks that pace a stream, for the one thread that waits for them. They do not drift. One that comes
/// while the thread is busy is kept, and several count as one.
class CMMTimer {
public:
    /// The first tick comes one period from now. The period is positive.
    void Start(RefDuration period);
    /// Ticks on the grid of `tick`, a tick of an earlier start: the first is the first of that grid after now.
    void StartOnGrid(RefDuration period, REFERENCE_TIME tick);
    /// Moves the ticks to come by `by`, a small part of a period.
    void Nudge(REFERENCE_TIME by) { m_tick += by; }
    /// Ends early when `interrupt` is set: false then, as no tick came.
    [[nodiscard]] bool WaitForTick(CAMEvent& interrupt);
    /// The steady time of the last tick that had come when the last wait ended: the one it waited for, the newest of
    /// those that it found passed, or the one before an interrupted wait. Always one of the ticks, however late the
    /// thread woke; before the first wait, the start.
    REFERENCE_TIME Tick() const { return m_tick; }
    REFERENCE_TIME Period() const { return m_period; }

private:
    REFERENCE_TIME m_period = 1;
    REFERENCE_TIME m_tick = 0;
};

/// The whole milliseconds of a frame, from 1 to 1000 whatever the rate.
std::chrono::milliseconds FramePeriod(float frameRate);
