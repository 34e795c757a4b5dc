#pragma once

// Draws lyrics into a frame, with the part that has been sung filled in another colour.

#include "content/KtvSongState.h"
#include "content/frames/Frame.h"
#include "karaoke/Lyrics.h"

#include <QColor>
#include <QFont>
#include <QRect>

struct LyricStyle {
    /// Its family and weight; the size follows the frame's height.
    QFont font;
    QColor sung{255, 72, 150};
    QColor unsung{Qt::white};
    QColor outline{20, 20, 30};
};

/// What the frame holds before the lyrics are drawn.
enum class LyricBackground {
    Picture,     ///< An opaque picture, which keeps its alpha.
    Transparent, ///< A layer that another lays over a picture: what is not text keeps alpha 0.
};

/// Draws the line being sung at `time` near the bottom of the 32-bit, bottom-up frame: the current line alone (the
/// plain mode), two alternating lines with the next one waiting (`TitleStyle1`), or a list that scrolls by
/// (`TitleStyle2`). Draws nothing before the first line or after the end of the last. The plain mode's line moves
/// out of the rows of `keepClear` (from the frame's top), where the picture shows something of its own there.
void DrawLyrics(Frame frame, const Lyrics& lyrics, LyricTime time, LyricDisplayMode mode, const LyricStyle& style,
                LyricBackground background, const QRect& keepClear = {});

/// Frames of the lyrics between the preview's own come no closer together than this.
constexpr LyricTime kLyricFrameStay = 0.01;

/// The first time after `from`, and before `until`, at which what `DrawLyrics` draws into a frame of `frame` in `mode`
/// looks different: a line that begins or goes, or a fill or a scrolling list that has moved on by a few pixels, no
/// sooner than `kLyricFrameStay` after `from`. None when nothing changes before `until`.
std::optional<LyricTime> NextLyricChange(QSize frame, const Lyrics& lyrics, LyricTime from, LyricTime until,
                                         LyricDisplayMode mode, const LyricStyle& style);
