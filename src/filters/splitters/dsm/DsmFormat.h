#pragma once

// The DSM container: a flat run of packets, each "DSMS", a type and a big-endian length, then its body. Numbers are
// big-endian, but GUIDs and format blocks keep the little-endian layout that they have in memory.

#include "platform/base/Guid.h"

#include <cstdint>

namespace dsm {

enum class PacketType : uint8_t {
    FileInfo = 0,
    StreamInfo = 1,
    MediaType = 2,
    Chapters = 3,
    Sample = 4,
    SyncPoints = 5,
    Resource = 6,
};

inline constexpr uint32_t kSyncMarker = 0x44534D53; // "DSMS"
/// The highest version of the file information that is understood.
inline constexpr uint8_t kVersion = 1;
/// Of a media type body, the bytes before its format block.
inline constexpr uint64_t kMediaTypeFixedBytes = 53;
/// Of a sample body, the bytes before its times: the stream id and the flags.
inline constexpr uint64_t kSampleFixedBytes = 2;
/// Property keys are this long.
inline constexpr int kKeyLength = 4;

inline constexpr GUID MEDIASUBTYPE_DSM = "5E9C9EE0-2E4A-4F22-9906-7BBBB75AA2B6"_guid;

} // namespace dsm
