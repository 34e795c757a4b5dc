#pragma once

// Scaling between frames that are not empty and do not overlap. The corner pixels of the two lie on each other.

#include "content/frames/Frame.h"
#include "util/frames/CpuFeatures.h"

/// Steps through the source in 16.16 fixed point, with weights of 8 bits. Frames of one size are copied.
void ScaleBilinear(Frame destination, ConstFrame source, CpuFeatures cpu = g_cpuFeatures);

/// The same, except that exactly half the size takes the mean of four pixels.
void ScaleRgb32(Frame destination, ConstFrame source, CpuFeatures cpu = g_cpuFeatures);
/// Likewise between 24-bit frames. The padding of the rows becomes zeros.
void ScaleRgb24(Frame destination, ConstFrame source, CpuFeatures cpu = g_cpuFeatures);

/// Into a 24-bit frame of the same size. The padding of the rows becomes zeros.
void PackRgb32ToRgb24(Frame destination, ConstFrame source);
