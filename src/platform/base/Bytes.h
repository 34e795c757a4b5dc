#pragma once

#include <QByteArray>

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "Format blocks and samples are little-endian in memory");

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

inline ByteSpan AsBytes(const QByteArray& bytes)
{
    return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

inline ByteSpan AsBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

/// The bytes of a record with a stored layout.
template <class Record>
ByteSpan BytesOf(const Record& record)
{
    static_assert(std::is_trivially_copyable_v<Record>);
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

inline std::string_view AsText(ByteSpan bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline QByteArray ToByteArray(ByteSpan bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())};
}

inline Bytes ToBytes(ByteSpan bytes)
{
    return {bytes.begin(), bytes.end()};
}

inline void Append(Bytes& to, ByteSpan bytes)
{
    const size_t start = to.size();
    to.resize(start + bytes.size());
    if (!bytes.empty())
        std::memcpy(to.data() + start, bytes.data(), bytes.size());
}

/// Four characters as a little-endian read gives them: the codes of RIFF and of media types.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

/// Four characters as a big-endian read gives them: the box types of MP4.
constexpr uint32_t FourCCBE(const char (&code)[5])
{
    return __builtin_bswap32(FourCC(code));
}
