#pragma once

#include "platform/base/Bytes.h"

#include <cstdint>

/// What an encoder gave for one picture or block. The bytes belong to the encoder, until its next call.
struct EncodedUnit {
    ByteSpan bytes;
    bool keyFrame = false;
    /// In the encoder's own units: frames, or sample frames.
    int64_t presentation = 0;
    int64_t decode = 0;
};
