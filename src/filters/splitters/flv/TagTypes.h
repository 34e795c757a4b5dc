#pragma once

#include "filters/splitters/flv/Tag.h"
#include "platform/graph/MediaType.h"

namespace flv {

/// What a tag says about its stream.
struct StreamVerdict {
    bool isFinal = true; ///< False when a later tag may say more.
    std::optional<CMediaType> type;
};

/// `data` is all the data of an audio or a video tag.
StreamVerdict DescribeStream(TagKind kind, ByteSpan data);

} // namespace flv
