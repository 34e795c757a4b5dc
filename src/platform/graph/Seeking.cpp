/*
 * Does the arithmetic of seeks and hands them upstream. Segment turns a seek into a new stretch
 * and converts between media time and stream time; SeekEchoFilter tells a seek from its repeats;
 * CPosPassThru looks up the upstream pin anew for each request, and without one answers E_NOTIMPL,
 * no capabilities or a rate of 1.
 */
#include "platform/graph/Seeking.h"

#include <algorithm>

namespace {

REFERENCE_TIME Resolve(SeekPosition position, REFERENCE_TIME old, REFERENCE_TIME incrementalBase)
{
    switch (position.positioning) {
    case Positioning::Absolute:
        return position.time;
    case Positioning::Relative:
        return AddTimes(old, position.time);
    case Positioning::Incremental:
        return AddTimes(incrementalBase, position.time);
    case Positioning::None:
        break;
    }
    return old;
}

} // namespace

Segment Segment::Moved(SeekPosition newStart, SeekPosition newStop) const
{
    // The start is settled first, because an incremental stop counts from the new one: from 100 to
    // 500, a relative start of 50 and an incremental stop of 200 give 150 to 350.
    const REFERENCE_TIME movedStart = Resolve(newStart, start, start);
    return {movedStart, Resolve(newStop, stop, movedStart), rate};
}

REFERENCE_TIME Segment::ToStreamTime(REFERENCE_TIME position) const
{
    return DivideByRate(SubtractTimes(position, start), rate);
}

REFERENCE_TIME Segment::ToPosition(REFERENCE_TIME streamTime) const
{
    // At rate 2 from start 100, position 300 is stream time 100, and this leads back to 300.
    return AddTimes(start, DivideByRate(streamTime, 1.0 / rate));
}

bool SeekEchoFilter::IsNew(const void* caller, const Segment& target)
{
    // A caller that repeats itself means a new seek: callers A and B with one target give true and
    // false, then A again gives true and starts the list afresh.
    const bool isNew = m_last != target || std::ranges::count(m_callers, caller) != 0;
    if (isNew) {
        m_last = target;
        m_callers.clear();
    }
    m_callers.push_back(caller);
    return isNew;
}

ComPtr<IMediaSeeking> CPosPassThru::Upstream()
{
    return ComQuery<IMediaSeeking>(m_input->ConnectedTo());
}

Result<REFERENCE_TIME> CPosPassThru::Ask(Result<REFERENCE_TIME> (IMediaSeeking::*question)())
{
    const auto upstream = Upstream();
    return upstream ? (*upstream.*question)() : Failure{E_NOTIMPL};
}

uint32_t CPosPassThru::GetCapabilities()
{
    const auto upstream = Upstream();
    return upstream ? upstream->GetCapabilities() : 0;
}

Result<REFERENCE_TIME> CPosPassThru::GetDuration()
{
    return Ask(&IMediaSeeking::GetDuration);
}

Result<REFERENCE_TIME> CPosPassThru::GetStopPosition()
{
    return Ask(&IMediaSeeking::GetStopPosition);
}

Result<REFERENCE_TIME> CPosPassThru::GetCurrentPosition()
{
    return Ask(&IMediaSeeking::GetCurrentPosition);
}

HRESULT CPosPassThru::SetPositions(SeekPosition current, SeekPosition stop)
{
    const auto upstream = Upstream();
    return upstream ? upstream->SetPositions(current, stop) : E_NOTIMPL;
}

HRESULT CPosPassThru::SetRate(double rate)
{
    const auto upstream = Upstream();
    return upstream ? upstream->SetRate(rate) : E_NOTIMPL;
}

double CPosPassThru::GetRate()
{
    const auto upstream = Upstream();
    return upstream ? upstream->GetRate() : 1.0;
}
