#pragma once

#include "platform/base/Bytes.h"

#include <optional>

/// Pixels of four bytes each, blue, green, red and a zero, top row first.
struct PngPixels {
    int width = 0;
    int height = 0;
    Bytes pixels;
};

/// Decodes a PNG held in memory. Palette, RGB and RGBA images give their colours, with any alpha dropped; grey-scale
/// images, damaged or truncated data give nothing.
std::optional<PngPixels> LoadPngFromMemory(ByteSpan data);
