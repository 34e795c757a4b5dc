#pragma once

// Deinterlacing of one plane of bytes. Results differ by at most 1 between processors and alignments.

#include "util/frames/CpuFeatures.h"
#include "util/frames/Planes.h"

/// Blends the two fields with a vertical 1-2-1 filter. Does nothing with fewer than two rows.
void BlendLines(Plane destination, ConstPlane source, int rowBytes, int rows, CpuFeatures cpu = g_cpuFeatures);

/// Rebuilds every odd row, over its whole pitch, from its neighbours.
void BlendLinesInPlace(Plane plane, int rows, CpuFeatures cpu = g_cpuFeatures);

/// Copies one field and rebuilds the other from it.
void CopyFieldLines(Plane destination, ConstPlane source, int rowBytes, int rows, bool topField,
                    CpuFeatures cpu = g_cpuFeatures);
