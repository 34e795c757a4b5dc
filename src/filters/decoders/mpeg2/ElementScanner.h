#pragma once

#include "platform/base/Bytes.h"

#include <optional>

namespace mpeg2 {

/// Cuts a stream that arrives in arbitrary pieces at its start codes.
class ElementScanner {
public:
    static constexpr size_t kLargestElement = 1194 * 1024;

    /// The bytes are read in place until `FindNextCode` has come back empty.
    void Feed(ByteSpan bytes) { m_input = bytes; }

    /// Begins the element after the last code found. One that is not gathered costs only the search for its end.
    void StartElement(bool gather);
    /// Reads to the end of the element and gives the code that follows it; empty when more input is needed.
    std::optional<uint8_t> FindNextCode();

    /// The finished element without start codes, followed by that many zeros. Empty when it was too long to gather.
    std::optional<ByteSpan> TakeElement(size_t padding = 0);

private:
    size_t ScanInput();

    ByteSpan m_input;
    uint32_t m_lastBytes = ~0u;
    bool m_gathering = false;
    Bytes m_element;
};

} // namespace mpeg2
