/*
 * Puts bytes, bit fields and text into a stream that is emptied first. Bits gather in a small
 * accumulator and leave as soon as eight are there; whole-byte writes and seeks flush it first, so
 * a started byte is padded with zeros and lands before whatever follows.
 */
#include "filters/containers/muxer/BitStream.h"

#include <string>

CBitStream::CBitStream(IStream& stream, bool throwOnError) : m_stream(&stream), m_throwOnError(throwOnError)
{
    // All three steps run even after a failure, and the earliest failure is the one kept.
    m_opening = m_stream->Seek(0);
    if (const HRESULT truncated = m_stream->SetSize(0); Succeeded(m_opening))
        m_opening = truncated;
    if (const HRESULT committed = m_stream->Commit(); Succeeded(m_opening))
        m_opening = committed;
    if (Failed(m_opening) && m_throwOnError)
        throw BitStreamFailure{m_opening};
}

CBitStream::~CBitStream()
{
    // Goes straight to the stream, not through FlushBits, because WriteByte may throw and an
    // exception leaving a destructor ends the program.
    if (m_bitCount > 0)
        (void)m_stream->Write(std::array{uint8_t(m_bits << (8 - m_bitCount))});
}

void* CBitStream::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBitStream>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

int64_t CBitStream::GetPosition()
{
    return std::max<int64_t>(m_stream->Position(), 0);
}

int64_t CBitStream::SeekTo(int64_t position)
{
    FlushBits();
    return Succeeded(m_stream->Seek(position)) ? m_stream->Position() : -1;
}

HRESULT CBitStream::WriteBytes(ByteSpan bytes)
{
    FlushBits();
    if (bytes.empty())
        return S_OK;
    const HRESULT result = m_stream->Write(bytes);
    if (Failed(result) && m_throwOnError)
        throw BitStreamFailure{result};
    return result;
}

HRESULT CBitStream::WriteByte(uint8_t byte)
{
    const HRESULT result = m_stream->Write(std::array{byte});
    if (Failed(result) && m_throwOnError)
        throw BitStreamFailure{E_FAIL};
    return result;
}

HRESULT CBitStream::WriteBits(uint64_t value, int bits)
{
    bits = std::clamp(bits, 0, 64);
    HRESULT result = S_OK;
    // Up to 7 bits may be pending, so 56 more are the most that fit the 64-bit accumulator in
    // whole bytes; the bits above go ahead in a call of their own.
    if (bits > 56) {
        result = WriteBits(value >> 56, bits - 56);
        bits = 56;
    }
    m_bits = (m_bits << bits) | (value & ((uint64_t(1) << bits) - 1));
    m_bitCount += bits;
    // With 101 pending, adding six ones gives 101111111: the byte 10111111 is written and a single
    // 1 stays pending.
    while (m_bitCount >= 8) {
        result = WriteByte(uint8_t(m_bits >> (m_bitCount - 8)));
        m_bitCount -= 8;
    }
    m_bits &= (uint64_t(1) << m_bitCount) - 1;
    return result;
}

HRESULT CBitStream::FlushBits()
{
    if (m_bitCount == 0)
        return S_OK;
    // The bits are cleared before the write, so that a throwing write does not leave them for the
    // destructor to write again. Pending 101 becomes 0xA0.
    const uint8_t byte = uint8_t(m_bits << (8 - m_bitCount));
    m_bits = 0;
    m_bitCount = 0;
    return WriteByte(byte);
}

HRESULT CBitStream::WriteText(std::string_view text, bool fixNewlines)
{
    if (!fixNewlines)
        return WriteBytes(AsBytes(text));
    std::string fixed;
    fixed.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        // CRs are dropped and one is put before each LF, so text that already has CR LF is not
        // doubled.
        if (c == '\r')
            continue;
        if (c == '\n')
            fixed += '\r';
        fixed += c;
    }
    return WriteBytes(AsBytes(fixed));
}
