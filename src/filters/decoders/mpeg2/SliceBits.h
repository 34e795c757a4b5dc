#pragma once

#include "filters/decoders/mpeg2/Codes.h"
#include "platform/base/Bytes.h"

#include <algorithm>

namespace mpeg2 {

/// The bit reader of the slice loop. Unlike `BitReader` it keeps its window in a register and refills without a
/// branch. Past the end it gives zeros, which are no code and so end the slice.
class SliceBits {
public:
    /// The zero bytes that the data must end with.
    static constexpr size_t kPadding = sizeof(uint64_t);

    explicit SliceBits(ByteSpan padded) : m_next(padded.data()), m_padding(padded.last(kPadding).data()) {}

    /// Makes at least 56 bits ready. The other methods use only what is ready.
    void Refill()
    {
        uint64_t word;
        std::memcpy(&word, m_next, sizeof word);
        m_window |= __builtin_bswap64(word) >> m_ready;
        m_next = std::min(m_next + ((63 - m_ready) >> 3), m_padding);
        m_ready |= 56;
    }

    /// The next bits, from the top.
    uint64_t Window() const { return m_window; }

    void Skip(unsigned count)
    {
        m_window <<= count;
        m_ready -= count;
    }

    /// 0 to 31 bits.
    int Bits(unsigned count)
    {
        const int value = int(m_window >> 1 >> (63 - count));
        Skip(count);
        return value;
    }

    /// 1 to 32 bits in two's complement.
    int SignedBits(unsigned count)
    {
        const int value = int(int64_t(m_window) >> (64 - count));
        Skip(count);
        return value;
    }

    /// Negative for bits that are no code of the table.
    template <int kBits>
    int Code(const CodeTable<kBits>& table)
    {
        const auto entry = table.entries[m_window >> (64 - kBits)];
        Skip(entry.length);
        return entry.value;
    }

private:
    uint64_t m_window = 0;
    unsigned m_ready = 0;
    const uint8_t* m_next;
    const uint8_t* m_padding;
};

} // namespace mpeg2
