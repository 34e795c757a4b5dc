#pragma once

// RGB and packed 4:2:2 pictures into planar luma and chroma, the chroma decimated a row at a time.

#include "pixmap/PixCpu.h"

struct PixImage;

/// A source in "XRGB1555", "RGB565", "RGB888", "XRGB8888", "UYVY" or "YUYV" into "YUV444" to "YUV410", "YUV422C"
/// or "YUV420C". Throws `MyMemoryError`, with the destination partly written.
void PixConvertToPlanarYuv(const PixImage& destination, const PixImage& source, int width, int height,
                           PixCpuFlags flags);
