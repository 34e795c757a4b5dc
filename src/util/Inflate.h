#pragma once

#include "platform/base/Bytes.h"

#include <optional>

/// Unpacks a zlib stream, as far as it goes. Empty when it is damaged or would be longer than `limit`.
std::optional<Bytes> Inflate(ByteSpan packed, size_t limit);
