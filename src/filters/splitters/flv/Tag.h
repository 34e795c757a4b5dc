#pragma once

// The tags that a Flash Video file is made of.

#include "platform/base/ByteReader.h"
#include "platform/base/Time.h"

#include <optional>

namespace flv {

/// Sound and picture have these as their track numbers too.
enum class TagKind : uint8_t { Audio = 8, Video = 9, Script = 18 };

enum class SoundFormat { Pcm = 0, Adpcm = 1, Mp3 = 2, Nellymoser8k = 5, Nellymoser = 6, Aac = 10 };
enum class VideoCodec { Sorenson = 2, Vp6 = 4, Vp6WithAlpha = 5, Avc = 7 };
enum class FrameType { Key = 1, Command = 5 };
/// What an AAC or H.264 tag holds.
enum class PacketType : uint8_t { Configuration = 0, Frame = 1 };

/// A tag, taken together with the field before it that gives the size of its predecessor.
struct Tag {
    static constexpr int64_t kPreviousSizeBytes = 4;
    static constexpr int64_t kHeaderSize = 15;

    int64_t position = 0;
    uint32_t previousSize = 0;
    TagKind kind = TagKind::Script;
    uint32_t dataSize = 0;
    REFERENCE_TIME time = 0; ///< Of decoding.

    int64_t DataPosition() const { return position + kHeaderSize; }
    int64_t End() const { return DataPosition() + dataSize; }
    /// Where the tag before it lies, if its size is to be trusted.
    int64_t PreviousPosition() const { return position - kPreviousSizeBytes - previousSize; }
    bool IsMedia() const { return (kind == TagKind::Audio || kind == TagKind::Video) && dataSize > 0; }
};

struct AudioTagHeader {
    SoundFormat format = SoundFormat::Pcm;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
};

struct VideoTagHeader {
    FrameType frameType = FrameType::Key;
    VideoCodec codec = VideoCodec::Sorenson;
};

AudioTagHeader ReadAudioTagHeader(ByteReader& in);
VideoTagHeader ReadVideoTagHeader(ByteReader& in);

/// The coded sound or picture in a tag.
struct Frame {
    static constexpr size_t kLongestPrefix = 5;

    int64_t position = 0;
    uint32_t size = 0;
    REFERENCE_TIME time = 0; ///< Of presentation.
    bool isSyncPoint = true;
};

/// `prefix` is the start of the tag's data. Empty when the tag holds anything but a frame.
std::optional<Frame> FrameOf(const Tag& tag, ByteSpan prefix);

} // namespace flv
