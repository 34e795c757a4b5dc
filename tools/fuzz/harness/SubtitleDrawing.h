#pragma once

class CRenderedTextSubtitle;

/// Draws a script into a small picture three times: at the start of an entry that the script chooses, in the middle
/// of that entry, and just before the end of its last one.
void DrawThreeTimes(CRenderedTextSubtitle& script);
