/*
 * Builds the bytes of MP4 boxes from hex digits, zeros and big-endian words, so that nested calls
 * put a file together from the inside out.
 */
#pragma once

// Small MP4 files, put together by hand.

#include "platform/base/Bytes.h"

#include <QByteArray>

inline QByteArray Hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

inline QByteArray Zeros(int count)
{
    return QByteArray(count, 0);
}

inline QByteArray Words(std::initializer_list<uint32_t> words)
{
    QByteArray bytes;
    for (const uint32_t word : words)
        bytes += ToByteArray(BytesOf(__builtin_bswap32(word)));
    return bytes;
}

inline QByteArray BoxOf(const QByteArray& type, const QByteArray& body)
{
    // The size counts its own eight-byte header.
    return Words({uint32_t(body.size() + 8)}) + type + body;
}
