#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>
#include <vector>

/// What an encoder gave for one picture or block. The bytes belong to the encoder, until its next call.
struct EncodedUnit {
    ByteSpan bytes;
    bool keyFrame = false;
    /// In the encoder's own units: frames, or sample frames.
    int64_t presentation = 0;
    int64_t decode = 0;
};

/// A sound encoder, as the writers use one.
class IAudioEncoder {
public:
    virtual ~IAudioEncoder() = default;
    /// Hands on whole sample frames; appends what came out. False for a failure of the encoder.
    virtual bool Encode(ByteSpan pcm, std::vector<EncodedUnit>& out) = 0;
    /// Encodes the rest, and appends everything the encoder held back.
    virtual bool Flush(std::vector<EncodedUnit>& out) = 0;
};
