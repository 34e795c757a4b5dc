#pragma once

#include "platform/base/Bytes.h"
#include "util/frames/CpuFeatures.h"

#include <optional>

/// 00 00 01, and the byte that says what follows.
inline constexpr size_t kStartCodeSize = 4;

/// The index of the first whole start code that begins at `from` or later. The SSE2 search, where `cpu` has it, and the
/// plain one give the same.
std::optional<size_t> FindStartCode(ByteSpan bytes, size_t from = 0, const CpuFeatures& cpu = g_cpuFeatures);

/// The last byte of the start code that the bytes begin with, if they do.
inline std::optional<uint8_t> LeadingStartCode(ByteSpan bytes)
{
    const bool isCode = bytes.size() >= kStartCodeSize && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
    return isCode ? std::optional(bytes[3]) : std::nullopt;
}

/// The index of the first start code that ends in `code` and begins at `from` or later.
inline std::optional<size_t> FindStartCodeOf(uint8_t code, ByteSpan bytes, size_t from = 0)
{
    std::optional<size_t> at = FindStartCode(bytes, from);
    while (at && bytes[*at + 3] != code)
        at = FindStartCode(bytes, *at + 3);
    return at;
}
