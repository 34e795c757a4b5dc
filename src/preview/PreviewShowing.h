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
    /// The window holds each picture until `delay` after its tick.
    bool held = false;

    /// The time for which a picture that goes out at `tick` is drawn.
    REFERENCE_TIME DrawTimeForTick(REFERENCE_TIME tick) const;
    /// The same for a picture that is on its way at the steady time `at` and reaches the screen `rest` later.
    REFERENCE_TIME DrawTimeAfter(REFERENCE_TIME at, REFERENCE_TIME rest) const;
    /// The time for which a layer's picture, ready at the steady time `ready`, is drawn: that of the first tick
    /// after, which mixes it. Without a preview, `ready` itself.
    REFERENCE_TIME DrawTimeForLayer(REFERENCE_TIME ready) const;
};

/// Called by the preview's graph for each picture that it draws, before the drawing of its overlays.
void SetPreviewShowing(const PreviewShowing& showing);
PreviewShowing GetPreviewShowing();

/// Times the overlays that the preview draws over each of its frames. A frame whose tick came late, or whose mix took
/// long, goes out late by as much, so its overlays are drawn for the moment of their drawing and what the rest of the
/// road takes, not for its tick and the delay; one that comes sooner the window holds until its tick's delay has
/// passed. On the preview's streaming thread.
class OverlayTiming {
public:
    /// A lyric line that changes between two frames is seen this long before its sound: as often early as late by a
    /// few milliseconds, it still comes with the sound on average.
    static constexpr REFERENCE_TIME kLineLead = 5 * kUnitsPerMillisecond;

    struct Times {
        REFERENCE_TIME seen;  ///< When the frame is seen.
        REFERENCE_TIME drawn; ///< What its overlays are drawn for.
    };

    /// For overlays drawn at `drawnAt` over the frame of `showing`, which the window takes `window` to show.
    Times DrawTimes(const PreviewShowing& showing, REFERENCE_TIME window, REFERENCE_TIME drawnAt);
    REFERENCE_TIME DrawTime(const PreviewShowing& showing, REFERENCE_TIME window, REFERENCE_TIME drawnAt)
    {
        return DrawTimes(showing, window, drawnAt).drawn;
    }
    /// The frame whose overlays were drawn last went out to the window at `now`.
    void FrameOut(REFERENCE_TIME now);

    /// When to start drawing a frame between the ticks, which takes `cost` to draw and the window `window` to show,
    /// so that a line change heard at `heardAt` is seen `kLineLead` before it.
    static REFERENCE_TIME ChangeDrawnAt(REFERENCE_TIME heardAt, REFERENCE_TIME cost, REFERENCE_TIME window)
    {
        return heardAt - kLineLead - cost - window;
    }
    /// The most that the preview moves a tick by, to follow a film.
    static constexpr REFERENCE_TIME kLargestTickStep = kUnitsPerMillisecond;
    /// When to start drawing the change whose `ChangeDrawnAt` is `at`, between the ticks, before `nextTick`; a time at
    /// or after that tick leaves the change to the tick's frame, which reaches the screen `road` after the tick. A
    /// change due after the tick is drawn right before it instead, and seen early, while that is the nearer to its
    /// time: on a busy machine, with a long road, the tick's frame would show it late by most of the road.
    static REFERENCE_TIME ChangeStartAt(REFERENCE_TIME at, REFERENCE_TIME cost, REFERENCE_TIME nextTick,
                                        REFERENCE_TIME road);
    /// From the drawing of a frame's overlays to its going out; negative until measured.
    REFERENCE_TIME Rest() const { return m_rest; }

private:
    /// Each frame moves the smoothed rest by this share of the difference.
    static constexpr int kSmoothing = 8;
    /// From the drawing of a frame's overlays to its going out to the window, smoothed; negative until measured.
    REFERENCE_TIME m_rest = -1;
    REFERENCE_TIME m_drawnAt = 0;
};
