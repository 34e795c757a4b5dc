#pragma once

#include "subtitles/render/TagParser.h"

/// Lays an entry of the model out for a frame; an animated one, for that moment only. Its words borrow the cache.
CSubtitle LayOutEntry(const CSimpleTextSubtitle& model, int entry, const SubtitleFrame& frame, EntryTime time,
                      WordCache& cache);
