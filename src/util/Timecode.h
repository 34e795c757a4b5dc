#pragma once

#include "platform/base/Time.h"

#include <QString>

/// A position as DVDs count it; in memory, a 32-bit number with the hours in the low byte.
struct Timecode {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;

    bool operator==(const Timecode&) const = default;
};
static_assert(sizeof(Timecode) == 4);

/// A frame rate of 0 leaves the frames out, in both directions.
Timecode RefTimeToTimecode(REFERENCE_TIME time, double framesPerSecond = 0);
REFERENCE_TIME TimecodeToRefTime(Timecode code, double framesPerSecond = 0);

/// Hours, minutes, seconds and milliseconds: "01:02:03:45".
QString FormatRefTime(REFERENCE_TIME time);
