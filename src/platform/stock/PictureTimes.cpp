/*
 * Queues packet times in arrival order and gives each picture one of them, until a time goes back
 * and the packets' own times are used instead.
 */
#include "platform/stock/PictureTimes.h"

#include <utility>

void PictureTimes::AddPacket(REFERENCE_TIME time)
{
    m_arePresentationTimes |= time < std::exchange(m_latest, time);
    if (!m_arePresentationTimes)
        m_unused.push_back(time);
}

REFERENCE_TIME PictureTimes::TakeFor(REFERENCE_TIME packetTime, int reorderDepth)
{
    if (m_arePresentationTimes || m_unused.empty())
        return packetTime;

    // Times further back than reordering can explain belonged to packets that gave no picture.
    const auto earlier = std::ranges::lower_bound(m_unused, packetTime) - m_unused.begin();
    // With 0, 40, 80 and 120 waiting, packet time 120 and depth 1 take index 3 - 1 = 2: 80 is
    // returned, and 0 and 40 go with it.
    const auto taken = m_unused.begin() + std::clamp<ptrdiff_t>(earlier - reorderDepth, 0, std::ssize(m_unused) - 1);
    const REFERENCE_TIME time = *taken;
    m_unused.erase(m_unused.begin(), taken + 1);
    return time;
}
