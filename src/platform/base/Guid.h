/*
 * Holds a 128-bit identifier as plain data, with parsing that works at compile time as well as at
 * run time. `FromString` and the `_guid` literal both go through `Parse`, so they accept the same
 * spellings. Comparison goes by the fields in the order declared.
 */
#pragma once

#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

/// A 128-bit identifier, laid out as files and format blocks store it.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    constexpr auto operator<=>(const GUID&) const = default;
    constexpr bool IsNull() const { return *this == GUID{}; }

    /// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in either case, with or without braces.
    static constexpr std::optional<GUID> Parse(std::string_view text);
    static std::optional<GUID> FromString(const QString& text) { return Parse(text.toStdString()); }
    /// The upper-case form in braces.
    QString ToString() const;
};
static_assert(sizeof(GUID) == 16);

using CLSID = GUID;
using IID = GUID;

inline constexpr GUID GUID_NULL{};

constexpr std::optional<GUID> GUID::Parse(std::string_view text)
{
    constexpr std::string_view kPattern = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
    // Both braces must be there: a single one stays in the text, which then fails the length
    // check.
    if (text.starts_with('{') && text.ends_with('}'))
        text = text.substr(1, text.size() - 2);
    if (text.size() != kPattern.size())
        return std::nullopt;

    uint64_t halves[2] = {};
    int digits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Setting bit 0x20 turns `A` to `F` into lower case, so one range test serves both.
        const char lower = char(c | 0x20);
        const bool decimal = c >= '0' && c <= '9';
        if (kPattern[i] == '-' ? c != '-' : !decimal && (lower < 'a' || lower > 'f'))
            return std::nullopt;
        if (c != '-') {
            uint64_t& half = halves[digits++ / 16];
            half = half << 4 | uint64_t(decimal ? c - '0' : lower - 'a' + 10);
        }
    }
    // The 32 digits fill two 64-bit halves, 16 each. `00112233-4455-6677-8899-AABBCCDDEEFF` makes
    // the first 0x0011223344556677, so Data1 is 0x00112233, Data2 0x4455 and Data3 0x6677; Data4
    // takes the second from its top byte, 0x88, down.
    GUID guid{uint32_t(halves[0] >> 32), uint16_t(halves[0] >> 16), uint16_t(halves[0])};
    for (size_t i = 0; i < guid.Data4.size(); ++i)
        guid.Data4[i] = uint8_t(halves[1] >> (56 - 8 * i));
    return guid;
}

/// A malformed literal does not compile.
consteval GUID operator""_guid(const char* text, size_t length)
{
    return GUID::Parse({text, length}).value();
}
