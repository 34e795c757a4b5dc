#pragma once

#include "platform/base/Time.h"

#include <deque>

/// Finds the presentation times of the pictures that leave a decoder.
///
/// Some containers stamp a packet with its picture's presentation time. Others, like AVI, count packets in decoding
/// order, so the n-th picture out takes the n-th time in. Only times that go back prove the first kind.
class PictureTimes {
public:
    void AddPacket(REFERENCE_TIME time);
    /// `packetTime` came with the picture's packet; `reorderDepth` is by how many places a picture can be decoded late.
    REFERENCE_TIME TakeFor(REFERENCE_TIME packetTime, int reorderDepth);
    void Clear() { *this = {}; }

private:
    std::deque<REFERENCE_TIME> m_unused;
    REFERENCE_TIME m_latest = kNoTime;
    bool m_arePresentationTimes = false;
};
