#pragma once

// MD4, as RFC 1320 defines it. It names content; it is not fit to protect anything.

#include "platform/base/Bytes.h"

#include <array>

using Md4Digest = std::array<uint8_t, 16>;

struct Md4Context {
    std::array<uint32_t, 4> state{};
    uint64_t bitCount = 0;
    std::array<uint8_t, 64> buffer{};
};

Md4Context Md4Init();
void Md4Update(Md4Context& context, ByteSpan data);
/// Wipes the context.
Md4Digest Md4Final(Md4Context& context);

Md4Digest ComputeMd4(ByteSpan data);
QByteArray BinToHexLower(ByteSpan bytes);
