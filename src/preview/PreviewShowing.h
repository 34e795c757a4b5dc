#pragma once

// When the preview's pictures are seen. A picture goes out at a tick of the preview's timer, reaches the screen a
// measured delay later (the mixing, the read-back, the overlays and the window's painting), and stays there until the
// next one. What must be seen in step with the sound, such as the lyrics and their fills, is drawn for a time within
// that stay, ahead of the sound's clock by as much.

#include "platform/base/Time.h"

/// The preview's pace and delay, as its graph last measured them. Any thread.
struct PreviewShowing {
    REFERENCE_TIME tick = 0;   ///< The steady time of the latest tick.
    REFERENCE_TIME period = 0; ///< Between two ticks; 0 while the preview has not drawn.
    REFERENCE_TIME delay = 0;  ///< From a tick to its picture on the screen.

    /// The time for which a picture that goes out at `tick` is drawn.
    REFERENCE_TIME DrawTimeForTick(REFERENCE_TIME tick) const;
    /// The time for which a layer's picture, ready at the steady time `ready`, is drawn: that of the first tick
    /// after, which mixes it. Without a preview, `ready` itself.
    REFERENCE_TIME DrawTimeForLayer(REFERENCE_TIME ready) const;
};

/// Called by the preview's graph for each picture that it draws, before the drawing of its overlays.
void SetPreviewShowing(const PreviewShowing& showing);
PreviewShowing GetPreviewShowing();
