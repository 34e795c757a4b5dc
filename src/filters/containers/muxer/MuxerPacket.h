#pragma once

#include "platform/base/Bytes.h"
#include "platform/base/Time.h"

#include <cstdint>

class CBaseMuxerInputPin;

/// One sample on its way from an input pin to the multiplexer's thread, with a copy of its bytes.
struct MuxerQueuedPacket {
    enum Flag : uint32_t {
        TimeValid = 1,
        SyncPoint = 2,
        Discontinuity = 4,
        EndOfStream = 8,
        /// Marked as a sync point, but without a time or earlier than a time already seen on its pin.
        Unreliable = 16,
    };

    CBaseMuxerInputPin* pin = nullptr; ///< Borrowed; the filter owns its pins.
    REFERENCE_TIME start = kNoTime;    ///< With the pin's segment start added.
    REFERENCE_TIME stop = kNoTime;
    Bytes data;
    uint32_t flags = 0;
    int index = -1; ///< The sample's arrival number on its pin since the pin became active; -1 at the end of stream.

    bool IsTimeValid() const { return flags & TimeValid; }
    bool IsSyncPoint() const { return flags & SyncPoint; }
    bool IsDiscontinuity() const { return flags & Discontinuity; }
    bool IsEndOfStream() const { return flags & EndOfStream; }
    bool IsUnreliable() const { return flags & Unreliable; }
};
