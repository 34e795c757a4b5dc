#pragma once

#include "settings/SettingValues.h"

#include <QRect>

/// Where a picture of size `video` lies in the area `window`: its base size by `mode`, scaled by the zoom factors and
/// moved by the pan position (0.5 centres it; 0 and 1 put it one area beyond either edge).
QRect PlacePicture(QSize video, QRect window, VideoFrameMode mode, double zoomX, double zoomY, double panX,
                   double panY);
