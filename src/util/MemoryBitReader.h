#pragma once

#include "platform/base/BitReader.h"

/// A `BitReader` for decoders that treat a field cut short by the end of the data as zero.
class CMemoryBitReader : public BitReader {
public:
    using BitReader::BitReader;

    /// The next 0 to 32 bits; 0 when fewer are left.
    uint32_t ReadBits(int count, bool peek = false)
    {
        const bool whole = uint64_t(count) <= BitsLeft();
        const uint32_t value = peek ? Peek(count) : Bits(count);
        return whole ? value : 0;
    }

    /// Copies as much as is left, from the next byte boundary, and gives the number of bytes.
    size_t ReadBuffer(MutableByteSpan destination)
    {
        AlignToByte();
        const size_t count = std::min(destination.size(), Rest().size());
        std::ranges::copy(Rest().first(count), destination.begin());
        Skip(count * 8);
        return count;
    }
};
