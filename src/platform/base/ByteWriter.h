#pragma once

#include "platform/base/Bytes.h"

/// Appends numbers and runs of bytes to a buffer that the caller owns.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : m_out(out) {}

    void Put(ByteSpan bytes) { Append(m_out, bytes); }
    /// A big-endian number of up to 8 bytes.
    void UIntBE(uint64_t value, int byteCount)
    {
        while (byteCount-- > 0)
            U8(uint8_t(value >> (8 * byteCount)));
    }

    void U8(uint8_t value) { m_out.push_back(value); }
    void U16LE(uint16_t value) { Put(BytesOf(value)); }
    void U32LE(uint32_t value) { Put(BytesOf(value)); }
    void U64LE(uint64_t value) { Put(BytesOf(value)); }
    void U16BE(uint16_t value) { UIntBE(value, 2); }
    void U24BE(uint32_t value) { UIntBE(value, 3); }
    void U32BE(uint32_t value) { UIntBE(value, 4); }
    void U64BE(uint64_t value) { UIntBE(value, 8); }

private:
    Bytes& m_out;
};
