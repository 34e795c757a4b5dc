/*
 * Adds up packet sizes until packet times have moved on by more than a second, then updates the
 * current rate from that window and the average from all closed windows.
 */
#include "filters/splitters/base/BitRateMeter.h"

void BitRateMeter::Count(size_t bytes, REFERENCE_TIME start)
{
    m_windowBytes += int64_t(bytes);
    if (start == kNoTime)
        return;
    if (m_windowStart) {
        const REFERENCE_TIME length = SubtractTimes(start, *m_windowStart);
        if (length <= kUnitsPerSecond)
            return;
        m_totalBytes += m_windowBytes;
        m_totalTime = AddTimes(m_totalTime, length);
        // 125,000 bytes over 2 seconds give 500,000 bits a second.
        m_current = uint32_t(MulDiv(m_windowBytes * 8, kUnitsPerSecond, length));
        m_average = uint32_t(MulDiv(m_totalBytes * 8, kUnitsPerSecond, m_totalTime));
    }
    m_windowStart = start;
    m_windowBytes = 0;
}
