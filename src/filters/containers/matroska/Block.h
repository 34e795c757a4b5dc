#pragma once

#include "filters/containers/matroska/Ebml.h"

namespace matroska {

/// A SimpleBlock or a BlockGroup. Its spans point into the element that it was parsed from.
struct Block {
    uint32_t track = 0;
    int16_t timecode = 0; ///< From its cluster's.
    bool isKeyFrame = false;
    std::optional<uint64_t> duration;
    std::vector<ByteSpan> frames;
    std::vector<ByteSpan> additions;
};

/// Empty when the header is cut or the lace sizes do not fit.
std::optional<Block> ParseBlock(const Element& element);

/// Splits "count less one, sizes in runs of 255, data". Empty when the sizes do not fit.
std::vector<ByteSpan> SplitXiphLace(ByteSpan data);

} // namespace matroska
