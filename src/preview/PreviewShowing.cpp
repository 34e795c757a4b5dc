#include "preview/PreviewShowing.h"

#include "platform/graph/PictureCadence.h"

namespace {

/// A picture stays on the screen for a period; it is drawn for a time this far into that stay, in hundredths. A line
/// then turns up at most 35 hundredths of a period after its sound and at most 65 before it, 14 and 26 ms at 25 frames
/// a second: singers forgive a line that comes a little early, never one that comes late, and a line that comes early
/// by most of a frame is as wrong as one that comes late.
constexpr int kStayHundredths = 65;

} // namespace

REFERENCE_TIME PreviewShowing::DrawTimeForTick(REFERENCE_TIME at) const
{
    return DrawTimeAfter(at, delay);
}

REFERENCE_TIME PreviewShowing::DrawTimeAfter(REFERENCE_TIME at, REFERENCE_TIME rest) const
{
    return at + rest + period * kStayHundredths / 100;
}

REFERENCE_TIME PreviewShowing::DrawTimeForLayer(REFERENCE_TIME ready) const
{
    if (period <= 0)
        return ready;
    const REFERENCE_TIME ticks = ready > tick ? (ready - tick + period - 1) / period : 0;
    return DrawTimeForTick(tick + ticks * period);
}

OverlayTiming::Times OverlayTiming::DrawTimes(const PreviewShowing& showing, REFERENCE_TIME window,
                                              REFERENCE_TIME drawnAt)
{
    m_drawnAt = drawnAt;
    const REFERENCE_TIME ready = showing.DrawTimeAfter(drawnAt, m_rest + window);
    // A held frame that is ready early is seen at its tick's time.
    const REFERENCE_TIME drawn = m_rest < 0     ? showing.DrawTimeForTick(showing.tick)
                                 : showing.held ? std::max(showing.DrawTimeForTick(showing.tick), ready)
                                                : ready;
    return {drawn - showing.period * kStayHundredths / 100, drawn};
}

void OverlayTiming::FrameOut(REFERENCE_TIME now)
{
    const REFERENCE_TIME rest = now - m_drawnAt;
    m_rest = m_rest < 0 ? rest : m_rest + (rest - m_rest) / kSmoothing;
}

REFERENCE_TIME OverlayTiming::ChangeStartAt(REFERENCE_TIME at, REFERENCE_TIME cost, REFERENCE_TIME nextTick,
                                            REFERENCE_TIME road)
{
    // Drawn right before the tick, the change is seen early by how far its time lies past that; shown by the tick's
    // frame, late by the rest of the road.
    const REFERENCE_TIME beforeTick = nextTick - cost;
    if (at < nextTick || at - beforeTick >= std::max<REFERENCE_TIME>(road, 0) / 2)
        return at;
    return beforeTick - kLargestTickStep;
}

void SetPreviewShowing(const PreviewShowing& showing)
{
    SetPictureCadence({.tick = showing.tick, .period = showing.period, .delay = showing.delay});
}

PreviewShowing GetPreviewShowing()
{
    const std::optional<PictureCadence> cadence = CurrentPictureCadence();
    return cadence ? PreviewShowing{cadence->tick, cadence->period, cadence->delay} : PreviewShowing{};
}
