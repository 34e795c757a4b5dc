/*
 * Paints a laid-out subtitle as it looks at one moment. Motion effects first shift copies of its
 * box and clip, so the stored ones stay fit for the next picture. The clip regions, mask, origin
 * and fade are then gathered once and shared by three passes over the lines.
 */
#include "subtitles/render/SubtitlePainter.h"

namespace {

/// A value that changes evenly between two times.
int Ramp(int from, int to, int64_t start, int64_t end, int64_t time)
{
    // Also keeps the division below from a span of 0, since any time is then before `start` or not
    // before `end`. From 0 to 100 between 1000 and 3000, a time of 1500 gives 25.
    if (time < start || time >= end || from == to)
        return time < start ? from : to;
    const double share = double(time - start) / double(end - start);
    return Truncate((1 - share) * from + share * to);
}

QPoint PositionAt(const EffectMove& move, EntryTime time)
{
    int64_t start = std::min(move.start, move.end);
    int64_t end = std::max(move.start, move.end);
    if (end <= 0) {
        start = 0;
        end = time.duration;
    }
    // Needed for a duration of 0, where `Ramp` would already give the end point.
    if (time.elapsed <= start)
        return move.from;
    return {Ramp(move.from.x(), move.to.x(), start, end, time.elapsed),
            Ramp(move.from.y(), move.to.y(), start, end, time.elapsed)};
}

int FadeAt(const EffectFade& fade, EntryTime time)
{
    std::array<int64_t, 4> t{fade.times[0], fade.times[1], fade.times[2], fade.times[3]};
    // Times of -1, 300, 500 and -1 in a duration of 4000 become 0, 300, 3500 and 4000, so the
    // middle transparency holds from 300 to 3500.
    if (t[0] == EffectFade::kFromTheEnds && t[3] == EffectFade::kFromTheEnds)
        t = {0, t[1], time.duration - t[2], time.duration};
    const auto& [before, between, after] = fade.transparency;
    const int value = time.elapsed < std::max(t[0], t[1]) ? Ramp(before, between, t[0], t[1], time.elapsed)
                                                          : Ramp(between, after, t[2], t[3], time.elapsed);
    return std::clamp(value, 0, 255);
}

void ApplyMotion(const CSubtitle& subtitle, EntryTime time, const Box& area, Box& rect, Box& clip)
{
    // In eighths: 100 ms at a delay of 4 is 25 pixels, or 200. The delay must not be 0.
    const auto travel = [&](int delay) { return time.elapsed * kEighthsPerPixel / delay; };
    if (subtitle.move) {
        const QPoint at = PositionAt(*subtitle.move, time);
        // The point is where the alignment's anchor goes: a centred box 200 wide starts 100 to its
        // left.
        rect = rect.MovedTo(area.left + at.x() - (rect.Width() * subtitle.alignment.HalvesLeft() + 1) / 2,
                            area.top + at.y() - (rect.Height() * subtitle.alignment.HalvesAbove() + 1) / 2);
    }
    if (const auto& banner = subtitle.banner) {
        const Eighths moved = travel(banner->delay);
        // Starts just outside the area, on the side that the text comes from, and leaves the
        // height as it was.
        rect = rect.MovedTo(banner->leftToRight ? area.left - rect.Width() + moved : area.right - moved, rect.top);
        clip = clip & Box{area.left >> 3, clip.top, area.right >> 3, clip.bottom};
    }
    if (const auto& scroll = subtitle.scroll) {
        const Eighths moved = travel(scroll->delay);
        const Eighths top = scroll->downwards ? scroll->top + moved - rect.Height() : scroll->bottom - moved;
        rect = rect.MovedTo(rect.left, area.top + top);
        // Rounds to the nearest pixel row: 804 eighths, or 100.5 pixels, gives 101, counted from
        // the top of the area.
        const auto row = [&](int eighths) { return ((eighths + kEighthsPerPixel / 2) >> 3) + (area.top >> 3); };
        clip = clip & Box{clip.left, row(scroll->top), clip.right, row(scroll->bottom)};
    }
}

std::vector<QRect> ClipRegions(const Box& clip, bool inverse, QSize size)
{
    if (!inverse)
        return {clip.ToRect()};
    if (clip.IsEmpty())
        return {{QPoint(), size}};
    // Four strips around the clip: above, left, right and below. The side strips span only the
    // clip's rows, so no pixel is in two strips and gets painted twice.
    return {Box{0, 0, size.width(), clip.top}.ToRect(), Box{0, clip.top, clip.left, clip.bottom}.ToRect(),
            Box{clip.right, clip.top, size.width(), clip.bottom}.ToRect(),
            Box{0, clip.bottom, size.width(), size.height()}.ToRect()};
}

} // namespace

bool AvoidsCollisions(const CSubtitle& subtitle)
{
    // Effects set their own place. An animated subtitle may change its size from moment to moment,
    // while `PlaceRect` keeps returning the box it first stored.
    return !subtitle.move && !subtitle.origin && !subtitle.banner && !subtitle.scroll && !subtitle.animated;
}

void PaintSubtitle(CSubtitle& subtitle, Box rect, EntryTime time, const SubtitleFrame& frame, Canvas& canvas)
{
    Box clip = subtitle.clip;
    ApplyMotion(subtitle, time, frame.Area(subtitle.relativeToVideo), rect, clip);

    const int halvesLeft = subtitle.alignment.HalvesLeft();
    const Eighths anchorX = rect.left + rect.Width() * halvesLeft / 2;
    const Eighths anchorY = rect.top + rect.Height() * subtitle.alignment.HalvesAbove() / 2;
    const LinePaint paint{
        .clips = ClipRegions(clip, subtitle.inverseClip, frame.Pixels()),
        .mask = subtitle.clipper ? subtitle.clipper->Mask() : std::span<const uint8_t>(),
        .origin = subtitle.origin.value_or(QPoint(Truncate(double(anchorX)), Truncate(double(anchorY)))),
        .time = time.elapsed,
        .fade = subtitle.fade ? FadeAt(*subtitle.fade, time) : 0,
    };
    // All shadows come first, then all outlines, then all bodies, so the shadow or outline of one
    // line can't cover the letters of another. Each pass starts again at the top.
    for (const auto pass : {&CLine::PaintShadowPass, &CLine::PaintOutlinePass, &CLine::PaintBodyPass}) {
        Eighths top = rect.top;
        for (CLine& line : subtitle.lines) {
            (line.*pass)(canvas, paint, anchorX - line.Width() * halvesLeft / 2, top);
            top += line.Height();
        }
    }
}
