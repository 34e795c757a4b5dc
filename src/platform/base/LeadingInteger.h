#pragma once

#include <QString>

#include <cstdint>

/// The number that an optional sign and the ASCII digits after it at the start of `text` make; 0 when there are no
/// digits or the number does not fit.
inline int64_t LeadingInteger(QStringView text)
{
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    return text.left(end).toLongLong();
}
