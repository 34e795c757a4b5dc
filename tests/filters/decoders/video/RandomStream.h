#pragma once

#include "platform/base/Bytes.h"

#include <QSize>

inline constexpr QSize kRandomStreamSize(176, 256);

/// A legal interlaced MPEG-2 stream of random macroblocks, with what ffmpeg's encoder never writes: field pictures,
/// 16 x 8 and dual-prime prediction, and concealment vectors.
Bytes RandomInterlacedStream(uint32_t seed);
