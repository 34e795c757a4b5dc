#pragma once

// Blu-ray graphics subtitles, as a .sup file holds them: ffmpeg reads them but has no encoder for them.

#include "platform/base/Bytes.h"

#include <QRect>

#include <vector>

/// A box of one colour over a 720 x 480 picture, from one time to another (seconds).
struct GraphicsBox {
    double from = 0;
    double to = 0;
    QRect box;
};

/// Each box in Y, Cr, Cb: full red.
inline constexpr uint8_t kGraphicsBoxColour[3] = {81, 240, 90};

/// One display set that shows the box, and one that clears the screen, for each.
Bytes GraphicsBoxes(const std::vector<GraphicsBox>& boxes);
