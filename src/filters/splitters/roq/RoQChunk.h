#pragma once

// RoQ files: chunks of vector-quantised 4:2:0 pictures at 30 a second, and of square-delta sound at 22050 Hz. The
// splitter hands each chunk on whole, its header first; the decoders read the header back.

#include "platform/base/Bytes.h"
#include "platform/base/Guid.h"
#include "platform/base/Time.h"

#include <optional>

namespace roq {

enum class ChunkId : uint16_t {
    Signature = 0x1084,
    Info = 0x1001,
    Codebook = 0x1002,
    Frame = 0x1011,
    MonoSound = 0x1020,
    StereoSound = 0x1021,
};

inline constexpr size_t kHeaderBytes = 8;
inline constexpr uint8_t kSignature[kHeaderBytes] = {0x84, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0x1E, 0x00};
inline constexpr REFERENCE_TIME kFrameDuration = kUnitsPerSecond / 30;
inline constexpr int kSampleRate = 22050;
inline constexpr uint16_t kSoundFormatTag = 0x6F52;
/// The largest picture taken, a bound on what an info chunk can make a decoder allocate.
inline constexpr int64_t kMostPixels = 1920 * 1080;

struct ChunkHeader {
    ChunkId id = ChunkId::Info;
    uint32_t size = 0; ///< Of the payload that follows.
    uint16_t argument = 0;
};

/// Empty when the bytes are fewer than a header.
std::optional<ChunkHeader> ReadChunkHeader(ByteSpan bytes);

inline bool IsSound(ChunkId id)
{
    return id == ChunkId::MonoSound || id == ChunkId::StereoSound;
}

inline int ChannelsOf(ChunkId id)
{
    return (uint16_t(id) & 1) + 1;
}

} // namespace roq
