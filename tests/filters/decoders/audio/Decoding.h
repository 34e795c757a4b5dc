#pragma once

#include "filters/decoders/audio/MpaDecFilter.h"
#include "support/Sound.h"

struct CodedStream {
    CMediaType type;
    std::vector<CapturedSample> packets;
};

/// What the decoder delivers; nothing when it refuses the type. With `againFrom`, what it delivers when it has played
/// to the end and is sent back there.
std::vector<CapturedSample> Decode(const CodedStream& stream, const ComPtr<CMpaDecFilter>& decoder,
                                   std::optional<REFERENCE_TIME> againFrom = {});

/// With float output, and AC-3, DTS and AAC left at 5.1.
ComPtr<CMpaDecFilter> SurroundDecoder();

CMediaType WaveType(const GUID& subtype, int channels, int bits = 0, ByteSpan extra = {});
CMediaType Ps2Type(const GUID& subtype, int channels, uint32_t interleave);
