#pragma once

#include "platform/base/Color.h"

/// For subtitle palettes: full-range luma, each component clamped.
COLORREF YCbCrToRgb601(uint8_t y, uint8_t cr, uint8_t cb);
COLORREF YCbCrToRgb709(uint8_t y, uint8_t cr, uint8_t cb);

/// The hue is in degrees, the others run from 0 to 1. A hue below 0, or of 360 and more, gives white.
COLORREF HSVToRGB(float hue, float saturation, float value);
