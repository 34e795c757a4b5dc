/*
 * Turns the first data bytes of a tag into the place, size and time of the frame inside it.
 * FrameOf picks the audio or the video prefix reader, and both step one ByteReader past the
 * codec's own fields, so its position afterwards marks where the coded data starts. AAC and H.264
 * packets that are not frames, and video commands, yield nothing.
 */
#include "filters/splitters/flv/Tag.h"

namespace flv {
namespace {

/// False when no frame follows.
bool ReadVideoPrefix(ByteReader& in, Frame& frame)
{
    const VideoTagHeader header = ReadVideoTagHeader(in);
    frame.isSyncPoint = header.frameType == FrameType::Key;
    if (header.codec == VideoCodec::Vp6) {
        in.Skip(1); // cropping
    } else if (header.codec == VideoCodec::Vp6WithAlpha) {
        in.Skip(4); // cropping, where the alpha plane lies
    } else if (header.codec == VideoCodec::Avc) {
        if (PacketType(in.U8()) != PacketType::Frame)
            return false;
        // Shifting up and back down spreads the sign of the 24-bit field: 0xFFFFFE becomes -2, so
        // the frame shows 2 ms before its decoding time.
        const int32_t signedShift = int32_t(in.U24BE() << 8) >> 8;
        frame.time += signedShift * kUnitsPerMillisecond;
    }
    return header.frameType != FrameType::Command;
}

bool ReadAudioPrefix(ByteReader& in)
{
    return ReadAudioTagHeader(in).format != SoundFormat::Aac || PacketType(in.U8()) == PacketType::Frame;
}

} // namespace

AudioTagHeader ReadAudioTagHeader(ByteReader& in)
{
    constexpr uint32_t kSampleRates[] = {5512, 11025, 22050, 44100};
    const uint8_t byte = in.U8();
    return {SoundFormat(byte >> 4), kSampleRates[byte >> 2 & 3], uint16_t(byte & 2 ? 16 : 8), uint16_t((byte & 1) + 1)};
}

VideoTagHeader ReadVideoTagHeader(ByteReader& in)
{
    const uint8_t byte = in.U8();
    return {FrameType(byte >> 4), VideoCodec(byte & 0x0F)};
}

std::optional<Frame> FrameOf(const Tag& tag, ByteSpan prefix)
{
    ByteReader in(prefix);
    Frame frame{.time = tag.time};
    const bool isFrame =
        tag.IsMedia() && (tag.kind == TagKind::Video ? ReadVideoPrefix(in, frame) : ReadAudioPrefix(in));
    // Refusing an empty remainder also keeps the size below from wrapping: a 5-byte prefix leaves
    // 100 bytes of a 105-byte tag, but no frame in a 5-byte one.
    if (!isFrame || in.Overrun() || in.Position() >= tag.dataSize)
        return std::nullopt;
    frame.position = tag.DataPosition() + int64_t(in.Position());
    frame.size = tag.dataSize - uint32_t(in.Position());
    return frame;
}

} // namespace flv
