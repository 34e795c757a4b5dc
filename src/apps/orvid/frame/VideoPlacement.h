#pragma once

#include "settings/SettingValues.h"

#include <QRect>

#include <cstdint>

/// a x b / c rounded to the nearest, halves away from 0, as placements are measured; -1 when c is 0.
constexpr int MulDivRounded(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * b;
    return int((product + (product >= 0 ? c / 2 : -c / 2)) / c);
}

/// Where a picture of size `video` lies in the area `window`: its base size by `mode`, scaled by the zoom factors and
/// moved by the pan position (0.5 centres it; 0 and 1 put it one area beyond either edge).
QRect PlacePicture(QSize video, QRect window, VideoFrameMode mode, double zoomX, double zoomY, double panX,
                   double panY);
