#pragma once

#include "platform/graph/MediaType.h"

/// One demultiplexed unit on its way from a splitter's reader to an output pin.
struct Packet {
    uint32_t track = 0;
    /// Media time as a format hands the packet over; relative to the segment's start by the time a pin sees it.
    REFERENCE_TIME start = kNoTime;
    REFERENCE_TIME stop = kNoTime;
    bool syncPoint = false;
    bool discontinuity = false;
    /// May be joined to the end of the timed packet before it.
    bool appendable = false;
    /// The sound ends at the stop, within the packet or before it: a decoder leaves out what it makes beyond.
    bool endsSound = false;
    /// The stream's type from this packet on.
    std::optional<CMediaType> mediaType;
    Bytes data;

    bool HasTime() const { return start != kNoTime; }
};
