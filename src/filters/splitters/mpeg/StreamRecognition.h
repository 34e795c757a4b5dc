#pragma once

// Tells from a packet's payload what its stream holds.

#include "platform/graph/MediaType.h"

namespace mpeg {

/// The type that program maps and clip information give to Blu-ray subtitles.
inline constexpr uint8_t kHdmvGraphicsStream = 0x90;

/// Gives the stream's type when the bytes are enough to tell it.
using Recogniser = std::optional<CMediaType> (*)(ByteSpan payload);

/// Null for a PES identifier that is not one of video or MPEG audio.
Recogniser RecogniserOf(uint8_t pesId);

/// A private stream of a transport stream. `streamType` is the program map's, or 0.
std::optional<CMediaType> RecognisePrivateStream(ByteSpan payload, uint8_t streamType);

/// One of the streams that share the first private stream of a program stream.
struct SubStream {
    uint8_t id = 0;
    uint16_t pid = 0; ///< Only in PS2 files.
    /// Of the bytes that lead each payload and are no part of the stream.
    size_t headerSize = 0;
    /// Takes the payload with those bytes.
    Recogniser recognise = nullptr;
};

std::optional<SubStream> SubStreamOf(ByteSpan payload);

CMediaType DvdSubpictureType();
CMediaType HdmvSubtitleType(std::string_view language);

} // namespace mpeg
