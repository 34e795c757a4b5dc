#pragma once

#include "subtitles/render/Subtitle.h"

/// A moment of an entry, in milliseconds.
struct EntryTime {
    int64_t elapsed = 0;
    int64_t duration = 0;
};

/// Whether the subtitle makes way for others, rather than having a place of its own.
bool AvoidsCollisions(const CSubtitle& subtitle);

/// Draws the subtitle as its effects have it at that moment. `rect` is its place unless they move it.
void PaintSubtitle(CSubtitle& subtitle, Box rect, EntryTime time, const SubtitleFrame& frame, Canvas& canvas);
