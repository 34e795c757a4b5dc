/*
 * Splits an H.264 buffer into units without copying. Between reads m_position stands at the next
 * start code, length or end, and m_limit tells which: below it a start code waits, while at it
 * ReadNext must read a length, which moves the limit on.
 */
#include "util/NalUnitScanner.h"

#include "platform/base/ByteReader.h"

namespace {

constexpr size_t kStartCodeSize = 3;

} // namespace

void CNalUnitScanner::SetBuffer(ByteSpan buffer, size_t lengthSize)
{
    m_buffer = buffer;
    m_lengthSize = lengthSize;
    m_position = 0;
    m_limit = lengthSize ? 0 : buffer.size();
    MoveToNextStartCode();
}

std::optional<NalUnit> CNalUnitScanner::ReadNext()
{
    while (m_position < m_buffer.size()) {
        const size_t start = m_position;
        if (m_position < m_limit)
            m_position += kStartCodeSize;
        else if (!ReadLength())
            break;
        const size_t payload = m_position;
        MoveToNextStartCode();
        if (m_position > payload)
            return NalUnit{m_buffer.first(m_position).subspan(payload), m_buffer.first(m_position).subspan(start)};
    }
    return std::nullopt;
}

void CNalUnitScanner::MoveToNextStartCode()
{
    // Ones are rare in coded data, so look for the code's last byte. It counts only with a header byte after it.
    const std::string_view bytes = AsText(m_buffer.first(m_limit));
    size_t one = bytes.find('\1', m_position + kStartCodeSize - 1);
    // After a 1 that ends no start code, the next code needs two zeros of its own, so its 1 is at
    // least three bytes on.
    while (one != bytes.npos && (bytes[one - 1] || bytes[one - 2]))
        one = bytes.find('\1', one + kStartCodeSize);
    m_position = one != bytes.npos && one + 1 < m_limit ? one + 1 - kStartCodeSize : m_limit;
}

bool CNalUnitScanner::ReadLength()
{
    ByteReader in(m_buffer.subspan(m_position));
    in.Skip(in.UIntBE(m_lengthSize));
    if (in.Overrun())
        return false;
    // Set from the end of the skipped payload, before m_position moves past the length.
    m_limit = m_position + in.Position();
    m_position += m_lengthSize;
    return true;
}
