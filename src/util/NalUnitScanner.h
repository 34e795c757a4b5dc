#pragma once

#include "platform/base/Bytes.h"

#include <optional>

/// One H.264 unit, inside the scanned buffer.
struct NalUnit {
    /// From the header byte up to the next start code or length; never empty.
    ByteSpan payload;
    /// The payload with the start code or length before it.
    ByteSpan framed;

    int Type() const { return payload[0] & 0x1F; }
};

/// Walks a buffer of H.264 unit by unit.
class CNalUnitScanner {
public:
    CNalUnitScanner() = default;
    /// `lengthSize` is the size of the length before each unit, 1 to 4, or 0 when the units follow start codes. Start
    /// codes inside a unit that has a length split it too.
    explicit CNalUnitScanner(ByteSpan buffer, size_t lengthSize = 0) { SetBuffer(buffer, lengthSize); }

    void SetBuffer(ByteSpan buffer, size_t lengthSize = 0);
    /// Empty at the end, and at a unit that does not fit the buffer. Units without a header byte are passed over.
    std::optional<NalUnit> ReadNext();

private:
    /// Stops at the limit when there is no start code before it.
    void MoveToNextStartCode();
    bool ReadLength();

    ByteSpan m_buffer;
    size_t m_lengthSize = 0;
    size_t m_position = 0;
    size_t m_limit = 0; ///< The end of the current length-prefixed unit, else of the buffer.
};
