#pragma once

// Conversions of video-range BT.601 pictures. RGB pixels are blue, green, red and perhaps a fourth byte.

#include "util/frames/CpuFeatures.h"
#include "util/frames/Planes.h"

/// To 16, 24 or 32 bits, for positive even sizes; chroma is not interpolated.
///
/// Widths that are a multiple of 8 get 24 and 32 bits from coarser vector arithmetic, in which white is 253 and the
/// fourth byte repeats green; otherwise that byte is 0. 16 bits are 5-6-5 with the low bit of green clear.
bool ConvertPlanar420ToRgb(int width, int height, Plane destination, int bits, ConstPlanar420 source,
                           CpuFeatures cpu = g_cpuFeatures);

/// For positive even sizes. A source pitch of 0 means the width. Chroma is interpolated between rows, and in an
/// interlaced picture only between those of one field.
bool ConvertPlanar420ToYuy2(int width, int height, Plane destination, ConstPlanar420 source, bool interlaced,
                            CpuFeatures cpu = g_cpuFeatures);

/// To 24 or 32 bits; the fourth byte is 255.
bool ConvertYuy2ToRgb(int width, int height, Plane destination, int bits, ConstPlane source);
