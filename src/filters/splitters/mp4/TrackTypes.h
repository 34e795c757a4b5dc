#pragma once

#include "filters/splitters/mp4/Movie.h"
#include "platform/graph/MediaType.h"

class CMP4SplitterFile;

namespace mp4 {

/// What the track's pin offers, the best first; nothing for a track that cannot be played. Timed text is laid out for
/// `frame`.
std::vector<CMediaType> MediaTypesOf(const Track& track, CMP4SplitterFile& file, QSize frame);

} // namespace mp4
