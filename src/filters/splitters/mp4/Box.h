#pragma once

// The boxes that an MP4 or QuickTime file is made of.

#include "platform/base/ByteReader.h"

#include <optional>

namespace mp4 {

inline constexpr size_t kBoxHeaderSize = 8;
inline constexpr size_t kLongBoxHeaderSize = 16;
/// The version and the flags that the bodies of many boxes begin with.
inline constexpr size_t kVersionAndFlagsSize = 4;

struct BoxHeader {
    uint32_t type = 0;
    uint64_t bodySize = 0;
};

/// `room` counts from the box's start to the end of what holds it; a larger box is cut to that.
std::optional<BoxHeader> ReadBoxHeader(ByteReader& in, uint64_t room);

struct Box {
    uint32_t type = 0;
    ByteSpan body;
};

/// Empty at the end of the data, and for a size that makes no sense.
std::optional<Box> ReadBox(ByteReader& in);

/// The body of the box that a path such as "mdia/minf/stbl" names, each step taking the first of its type. Empty when
/// there is none.
ByteSpan FindBox(ByteSpan boxes, std::string_view path);

/// Gives the version, and passes over the flags.
uint8_t ReadVersion(ByteReader& in);

} // namespace mp4
