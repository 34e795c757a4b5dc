#pragma once

#include "platform/gfx/Pixels.h"

#include <cstddef>
#include <cstdint>

/// Turns an `Nv24` picture, as `YuvScaler` makes it, into 32-bit pixels with the render device's arithmetic: each
/// channel of video-range BT.601 rounded to the nearest of 255 steps, at most one step from what the device draws, and
/// the fourth byte 255. `to` holds `picture.size` pixels a row, rows `pitch` bytes apart; a negative pitch lays them
/// bottom-up. The SSE2 routine, where MELODRA_CPU leaves it, and the plain one give the same bytes.
void Nv24ToBgra(const gfx::Pixels& picture, uint8_t* to, ptrdiff_t pitch, bool vectors = true);
