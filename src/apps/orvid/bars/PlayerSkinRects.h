#pragma once

#include <QRect>

/// Where the tool bar's controls lie in the skin's player strip picture, in its pixels. The seek bar and the status bar
/// paint from the same picture at these places. Empty when the skin does not say.
struct PlayerSkinRects {
    QRect volumeMeter;
    /// Only its four numbers count: the slider's margins on the left, top, right and bottom.
    QRect volumeThumbMargins;
    QRect seekThumbGray;
    QRect seekThumbActive;
    QRect seekLeft;
    QRect seekRight;
    QRect status;
};
