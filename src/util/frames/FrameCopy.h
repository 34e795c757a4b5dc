#pragma once

#include "util/frames/Planes.h"

/// A copy that is large and aligned goes past the caches. The areas must not overlap.
void FastCopyMemory(void* destination, const void* source, size_t bytes);
/// Leaves a remainder of 1 to 3 bytes as it is.
void FillDwords(void* destination, uint32_t value, size_t bytes);

/// Copies as much of each row as the smaller pitch holds, whatever the width.
void CopyRows(int width, int height, Plane destination, ConstPlane source);
/// Likewise for each plane. False for an odd width.
bool CopyPlanar420(int width, int height, Planar420 destination, ConstPlanar420 source);

/// Copies pixels of any depth, or converts between 16 (5-6-5), 24 and 32 bits; new bits are zeros.
bool ConvertRgbDepth(int width, int height, Plane destination, int destinationBits, ConstPlane source, int sourceBits);
