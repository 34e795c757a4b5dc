/*
 * Decodes UTF-8 bytes into UTF-16 units and hands them out with one unit of lookahead, counting
 * lines and columns on the way. Carriage returns are removed below the lookahead, so neither
 * peeking nor reading shows one.
 */
#include "subtitles/ssf/Stream.h"

namespace ssf {

Exception::Exception(const QString& text, int atLine, int atColumn)
    : std::runtime_error(text.toStdString()), message(text), line(atLine), column(atColumn)
{}

int InputStream::NextUnit()
{
    for (;;) {
        const int unit = NextChar();
        if (unit != '\r')
            return unit;
    }
}

int InputStream::PeekChar()
{
    if (m_peeked == -2)
        m_peeked = NextUnit();
    return m_peeked;
}

// The position moves only here, not on a peek, so an error names the place of the next unread
// unit. Columns count UTF-16 units: a character outside the basic plane takes two.
int InputStream::GetChar()
{
    const int unit = PeekChar();
    // Also clears a peeked -1, so `NextChar` is asked again after the end and must keep returning
    // -1.
    m_peeked = -2;
    if (unit == '\n') {
        ++m_line;
        m_column = 1;
    } else if (unit >= 0) {
        ++m_column;
    }
    return unit;
}

void InputStream::ThrowError(const QString& message) const
{
    throw Exception(message, m_line, m_column);
}

int ByteInputStream::NextChar()
{
    if (m_low)
        return std::exchange(m_low, 0);
    int lead = NextByte();
    if (!std::exchange(m_started, true) && lead == 0xEF) {
        const int second = NextByte();
        const int third = second == 0xBB ? NextByte() : -1;
        if (second == 0xBB && third == 0xBF)
            lead = NextByte();
        else
            ThrowError(QStringLiteral("a broken byte-order mark"));
    }
    if (lead < 0x80)
        return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // A stray continuation byte or one from 0xF8 up passes as a unit of its own value; a sequence
    // that has begun but breaks off throws instead.
    if (extra == 0 || lead >= 0xF8)
        return lead;
    // The mask keeps the lead byte's payload. For E2 82 AC it leaves 2, and the two rounds below
    // give 0x82 and then 0x20AC.
    uint32_t code = uint32_t(lead) & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const int next = NextByte();
        if (next < 0 || (next & 0xC0) != 0x80)
            ThrowError(QStringLiteral("text that is not UTF-8"));
        code = code << 6 | uint32_t(next & 0x3F);
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
        ThrowError(QStringLiteral("text that is not UTF-8"));
    if (code < 0x10000)
        return int(code);
    m_low = QChar::lowSurrogate(code);
    return QChar::highSurrogate(code);
}

MemoryInputStream::MemoryInputStream(ByteSpan bytes, bool copy)
{
    if (copy) {
        m_copy.assign(bytes.begin(), bytes.end());
        // The span views the stream's own copy.
        m_bytes = m_copy;
    } else {
        m_bytes = bytes;
    }
}

int MemoryInputStream::NextByte()
{
    return m_position < m_bytes.size() ? m_bytes[m_position++] : -1;
}

} // namespace ssf
