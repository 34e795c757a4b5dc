#pragma once

#include "filters/containers/matroska/Model.h"
#include "platform/graph/MediaType.h"

namespace matroska {

inline constexpr uint16_t kWavPackFormatTag = 0x5756;

/// The types that a track is offered as, the best first. None for an unknown codec or unusable private data.
std::vector<CMediaType> MediaTypesOf(const TrackEntry& track);

} // namespace matroska
