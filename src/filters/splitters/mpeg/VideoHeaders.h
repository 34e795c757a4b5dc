#pragma once

// The headers of video streams. A reader answers nothing for a header that is invalid or cut.

#include "platform/graph/MediaType.h"

namespace mpeg {

/// What an H.264 sequence parameter set says.
struct AvcHeader {
    uint8_t profile = 0;
    uint8_t level = 0;
    /// The coded size, in whole macroblocks.
    int width = 0;
    int height = 0;
    REFERENCE_TIME frameDuration = 0; ///< 0 when the stream does not say.
};

/// The type of the first sequence header in the bytes: MPEG-2 when an extension follows it, else MPEG-1.
std::optional<CMediaType> ReadMpegVideoHeader(ByteSpan data);

/// `unit` begins with its header byte.
std::optional<AvcHeader> ReadAvcSequenceParameters(ByteSpan unit);

/// Looks for both parameter sets among the units with 4-byte start codes that the bytes begin with. The type promises
/// samples whose units each follow a 4-byte length.
std::optional<CMediaType> ReadAvcHeader(ByteSpan data);

/// The bytes must begin with a sequence header of the advanced profile.
std::optional<CMediaType> ReadVc1Header(ByteSpan data);

} // namespace mpeg
