#pragma once

// Pieces of RealMedia files written field by field, for the splitter's and the decoders' tests.

#include "platform/base/Bytes.h"

#include <cstdint>

/// A chunk: its four-letter id, its whole size, its version, then the body.
Bytes RealChunk(const char* id, ByteSpan body, uint16_t version = 0);

/// The fields of a version 5 RealAudio header that the tests vary.
struct RealAudioShape {
    const char* codec = "cook";
    const char* interleaver = "genr";
    uint16_t flavour = 0;
    uint32_t codedFrameSize = 100;
    uint16_t height = 2; ///< Sub-packets in each block.
    uint16_t frameSize = 100;
    uint16_t subPacketSize = 50;
    uint16_t sampleRate = 8000;
    uint16_t channels = 1;
    /// The codec's own data, behind its length.
    Bytes codecData;
};

/// A version 5 RealAudio header, ".ra" and its mark first.
Bytes RealAudioHeader(const RealAudioShape& shape);
