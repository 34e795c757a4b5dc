/*
 * Adds a settable offset to the steady clock and holds the highest time yet returned, so readers
 * never see time go backwards.
 */
#include "platform/graph/ReferenceClock.h"

void* CReferenceClock::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IReferenceClock>(this, iid);
}

REFERENCE_TIME CReferenceClock::GetTime()
{
    std::lock_guard lock(m_mutex);
    m_latest = std::max(m_latest, SteadyTime() + m_offset);
    return m_latest;
}

void CReferenceClock::SetTime(REFERENCE_TIME time)
{
    std::lock_guard lock(m_mutex);
    m_offset = time - SteadyTime();
}
