#include "util/Timecode.h"

namespace {

struct ClockTime {
    int hours;
    int minutes;
    int seconds;
    int milliseconds;
};

ClockTime Split(REFERENCE_TIME time)
{
    const int64_t seconds = time / kUnitsPerSecond;
    return {int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60), int(time / kUnitsPerMillisecond % 1000)};
}

} // namespace

Timecode RefTimeToTimecode(REFERENCE_TIME time, double framesPerSecond)
{
    const ClockTime clock = Split(time);
    const auto frames = int(clock.milliseconds * framesPerSecond / 1000);
    return {uint8_t(clock.hours), uint8_t(clock.minutes), uint8_t(clock.seconds), uint8_t(frames)};
}

REFERENCE_TIME TimecodeToRefTime(Timecode code, double framesPerSecond)
{
    const int seconds = (code.hours * 60 + code.minutes) * 60 + code.seconds;
    const double milliseconds = framesPerSecond > 0 ? code.frames * 1000 / framesPerSecond : 0;
    return seconds * kUnitsPerSecond + REFERENCE_TIME(milliseconds * kUnitsPerMillisecond);
}

QString FormatRefTime(REFERENCE_TIME time)
{
    const ClockTime clock = Split(time);
    return QString::asprintf("%02d:%02d:%02d:%02d", clock.hours, clock.minutes, clock.seconds, clock.milliseconds);
}
