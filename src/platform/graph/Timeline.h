#pragma once

#include "platform/graph/Seeking.h"

#include <mutex>

/// A graph's stream time, which passes while it runs, and the position in the media that goes with it.
class Timeline {
public:
    void SetClock(ComPtr<IReferenceClock> clock);
    ComPtr<IReferenceClock> Clock() const;

    /// Lets stream time pass, and gives the clock's time at stream time 0.
    REFERENCE_TIME Start();
    void Hold();
    /// Moves a timeline that is being held.
    void HoldAt(REFERENCE_TIME streamTime);
    /// Holds at stream time 0, which now stands for `position`.
    void Rebase(REFERENCE_TIME position, double rate);

    REFERENCE_TIME Position() const;
    double Rate() const;

private:
    REFERENCE_TIME StreamTime() const;

    mutable std::mutex m_mutex;
    ComPtr<IReferenceClock> m_clock;
    Segment m_segment;
    REFERENCE_TIME m_held = 0;
    std::optional<REFERENCE_TIME> m_origin; ///< While stream time passes.
};
