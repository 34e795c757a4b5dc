#pragma once

// When the program's pictures reach the screen. One pacer, the preview, shows a picture at each of its ticks, a
// delay after the tick; a film's frames reach the screen only at those moments. So that they fall alike among them
// after every start and seek, the sound starts in step with that cadence, and the film's frames with the sound.

#include "platform/base/Time.h"

#include <optional>

struct PictureCadence {
    REFERENCE_TIME tick = 0;   ///< The steady time of one tick.
    REFERENCE_TIME period = 0; ///< Between two ticks.
    REFERENCE_TIME delay = 0;  ///< From a tick to its picture on the screen.
};

/// The pacer's, at each picture. A pacer that stops and starts again keeps to the grid of its earlier ticks. Any
/// thread.
void SetPictureCadence(const PictureCadence& cadence);
/// Empty until pictures have been paced. Any thread.
std::optional<PictureCadence> CurrentPictureCadence();

/// How long a sound that starts now and is heard `delay` from now should wait, from 0 to a period, for its media time
/// `position` to be heard when a picture of the same media time would be seen: so that media times a whole number of
/// periods apart are heard as such pictures are shown. 0 without a cadence.
REFERENCE_TIME WaitForPictureCadence(REFERENCE_TIME position, REFERENCE_TIME delay);
