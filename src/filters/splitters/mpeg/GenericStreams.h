#pragma once

// Streams of transport streams that our MPEG recognisers do not know, most of which only the stock decoders decode:
// they get the generic types by which the decoders know them, from the program map or from their first bytes.

#include "filters/splitters/mpeg/ProgramTable.h"
#include "platform/graph/MediaType.h"

namespace mpeg {

/// Opus in a transport stream, each packet behind a control header.
inline constexpr uint32_t kOpusCode = FourCC("Opus");
/// The wave format of AAC in LATM with its LOAS sync layer, which the stock decoder takes.
inline constexpr uint32_t kLoasCode = 0x1602;

/// E-AC-3 at the first sync word; empty for plain AC-3 and for anything else.
std::optional<CMediaType> ReadEac3Header(ByteSpan data);

/// The type that the program map gives a stream; empty when it names nothing that the stock decoders take.
std::optional<CMediaType> GenericStreamType(const MpegProgram::Stream& stream);

} // namespace mpeg
