#pragma once

// The positions of a stream whose pictures are records in time order, each with an `id`, a `start` and a `stop`: a
// position is a record's id, looked up on every use, so that a record removed meanwhile reads as none. The caller
// holds the lock that guards the records.

#include "subtitles/subpic/SubPicInterfaces.h"

#include <algorithm>

/// The record after the one at `position`; none after the last, or for an id that the records do not hold.
template <class Records>
SubPosition NextRecordPosition(const Records& records, SubPosition position)
{
    auto it = std::ranges::find(records, position, &Records::value_type::id);
    return it == records.end() || ++it == records.end() ? kNoSubPosition : it->id;
}

/// The start of the record at `position`; 0 for an id that the records do not hold.
template <class Records>
REFERENCE_TIME RecordStart(const Records& records, SubPosition position)
{
    const auto it = std::ranges::find(records, position, &Records::value_type::id);
    return it == records.end() ? 0 : it->start;
}

/// The stop of the record at `position`; 0 for an id that the records do not hold.
template <class Records>
REFERENCE_TIME RecordStop(const Records& records, SubPosition position)
{
    const auto it = std::ranges::find(records, position, &Records::value_type::id);
    return it == records.end() ? 0 : it->stop;
}
