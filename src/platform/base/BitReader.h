#pragma once

#include "platform/base/Bytes.h"

#include <algorithm>

/// Reads bits from memory, the most significant first. Bits beyond the end read as zeros and set `Overrun` for good.
class BitReader {
public:
    explicit BitReader(ByteSpan data) : m_data(data) {}

    [[nodiscard]] bool Overrun() const { return m_position > m_data.size() * 8; }
    uint64_t BitPosition() const { return m_position; }
    uint64_t BitsLeft() const { return Overrun() ? 0 : m_data.size() * 8 - m_position; }
    /// The whole bytes that have not been touched yet.
    ByteSpan Rest() const { return m_data.last(BitsLeft() / 8); }

    void Skip(uint64_t count) { m_position += std::min(count, BitsLeft() + 1); }
    void AlignToByte() { m_position = (m_position + 7) & ~uint64_t(7); }

    /// The next 0 to 32 bits, left in place.
    [[nodiscard]] uint32_t Peek(int count) const
    {
        const size_t first = m_position / 8;
        uint64_t window = 0;
        if (first + sizeof window <= m_data.size())
            std::memcpy(&window, &m_data[first], sizeof window);
        else if (first < m_data.size())
            std::memcpy(&window, &m_data[first], m_data.size() - first);
        return uint32_t(__builtin_bswap64(window) << (m_position % 8) >> 32 >> (32 - count));
    }

    /// The next 0 to 32 bits.
    [[nodiscard]] uint32_t Bits(int count)
    {
        const uint32_t value = Peek(count);
        m_position += uint64_t(count);
        return value;
    }

    [[nodiscard]] bool Flag() { return Bits(1) != 0; }

    /// An Exp-Golomb code. One that does not fit 32 bits counts as an overrun.
    [[nodiscard]] uint32_t UnsignedGolomb()
    {
        const int zeros = std::countl_zero(Peek(32));
        if (zeros == 32) {
            Skip(BitsLeft() + 1);
            return 0;
        }
        Skip(uint64_t(zeros));
        return Bits(zeros + 1) - 1;
    }

    [[nodiscard]] int32_t SignedGolomb()
    {
        const int64_t code = UnsignedGolomb();
        return int32_t(code & 1 ? (code + 1) / 2 : -(code / 2));
    }

private:
    ByteSpan m_data;
    uint64_t m_position = 0;
};
