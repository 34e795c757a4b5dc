#pragma once

// Planar luma and chroma from one subsampling and siting to another, "Y8" among them.

#include "pixmap/PixCpu.h"

#include <cstddef>
#include <cstdint>

enum class PixFormat;
struct PixImage;

/// Resamples one chroma plane of a w x h picture between two planar formats; siting is not considered, so
/// "YUV422C" and "YUV422" copy to each other. Throws `MyMemoryError`, with the plane partly written.
void PixConvertPlanarChroma(uint8_t* destination, ptrdiff_t destinationPitch, PixFormat destinationFormat,
                            const uint8_t* source, ptrdiff_t sourcePitch, PixFormat sourceFormat, int width, int height,
                            PixCpuFlags flags);

/// The w x h luma, and the chroma of the destination's layout: neutral from "Y8", none into it.
void PixConvertPlanarYuv(const PixImage& destination, const PixImage& source, int width, int height, PixCpuFlags flags);
