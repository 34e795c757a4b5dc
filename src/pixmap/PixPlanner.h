#pragma once

// Plans the row pipeline that converts between two layouts with no converter of their own: colour family first, at
// full chroma resolution, then the element kind and the chroma siting.

#include "pixmap/PixPipeline.h"

#include <memory>

/// Where chroma samples lie, in 1/16 of a chroma sample from one centred on its luma pixels, and log2 of the
/// subsampling.
struct PixChromaSitingRow {
    int x;
    int yCb;
    int yCr;
    int xShift;
    int yShift;

    /// Chroma that is subsampled or offset.
    constexpr bool Moved() const { return x || yCb || yCr || xShift || yShift; }
};

/// 0 for the null format or a number that is no format.
PixRowFormat PixRowFormatOf(PixFormat format);
/// Siting indices from 10 up read as 0.
const PixChromaSitingRow& PixChromaSiting(PixRowFormat format);

/// A blitter for images of the destination's and source's formats and sizes (their plane pointers are not read);
/// null where no plan leads from one to the other. Throws `MyMemoryError`.
std::unique_ptr<PixBlitter> PixCompileConversion(const PixImage& destination, const PixImage& source);

/// Changes the element kind of the value on top of the stack to the target's; false where no step leads there.
bool PixRouteElements(PixPipelineBuilder& builder, PixRowFormat& current, PixRowFormat target, int w, int h);
/// Resamples the two chroma planes on the stack from the current siting to the target's.
void PixResiteChroma(PixPipelineBuilder& builder, PixRowFormat& current, PixRowFormat target, int w, int h);
