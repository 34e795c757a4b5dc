#pragma once

#include "platform/base/Bytes.h"

/// Reads numbers and runs of bytes from memory and never passes its end.
///
/// A read that does not fit gives zeros (or an empty span), moves to the end and sets `Overrun` for good, so a parser
/// reads a whole header and tests once.
class ByteReader {
public:
    explicit ByteReader(ByteSpan data) : m_data(data) {}

    [[nodiscard]] bool Overrun() const { return m_overrun; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_data.size() - m_position; }
    bool AtEnd() const { return Remaining() == 0; }
    /// What has not been read yet.
    ByteSpan Rest() const { return m_data.subspan(m_position); }

    void Skip(uint64_t count) { (void)Take(count); }
    void Seek(uint64_t position)
    {
        m_position = 0;
        Skip(position);
    }

    [[nodiscard]] ByteSpan Take(uint64_t count)
    {
        if (count > Remaining()) {
            m_overrun = true;
            m_position = m_data.size();
            return {};
        }
        m_position += count;
        return m_data.subspan(m_position - count, count);
    }

    /// A record with a stored layout, or a little-endian number.
    template <class Record>
    [[nodiscard]] Record Read()
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        Record record{};
        if (const ByteSpan bytes = Take(sizeof record); !bytes.empty())
            std::memcpy(&record, bytes.data(), sizeof record);
        return record;
    }

    /// A big-endian number of up to 8 bytes.
    [[nodiscard]] uint64_t UIntBE(size_t byteCount)
    {
        uint64_t value = 0;
        for (const uint8_t byte : Take(byteCount))
            value = value << 8 | byte;
        return value;
    }

    [[nodiscard]] uint8_t U8() { return Read<uint8_t>(); }
    [[nodiscard]] uint16_t U16LE() { return Read<uint16_t>(); }
    [[nodiscard]] uint32_t U32LE() { return Read<uint32_t>(); }
    [[nodiscard]] uint64_t U64LE() { return Read<uint64_t>(); }
    [[nodiscard]] uint16_t U16BE() { return __builtin_bswap16(U16LE()); }
    [[nodiscard]] uint32_t U24BE() { return uint32_t(UIntBE(3)); }
    [[nodiscard]] uint32_t U32BE() { return __builtin_bswap32(U32LE()); }
    [[nodiscard]] uint64_t U64BE() { return __builtin_bswap64(U64LE()); }

private:
    ByteSpan m_data;
    size_t m_position = 0;
    bool m_overrun = false;
};
