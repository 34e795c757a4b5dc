#include "filters/splitters/mpa/EncoderNotes.h"

#include "platform/base/ByteReader.h"

namespace mpeg {
namespace {

constexpr uint32_t kFramesFlag = 0x1;
constexpr uint32_t kBytesFlag = 0x2;
constexpr uint32_t kTableFlag = 0x4;
constexpr uint32_t kQualityFlag = 0x8;
constexpr size_t kTableSize = 100;
/// The polyphase filter bank's delay, which every decoder adds.
constexpr uint32_t kDecoderDelay = 529;

/// The side information of a Layer III frame, which the notes follow.
size_t SideInfoSize(const MpegAudioHeader& header)
{
    const bool mono = header.Channels() == 1;
    if (header.version == MpegAudioHeader::Version::Mpeg1)
        return mono ? 17 : 32;
    return mono ? 9 : 17;
}

/// The short names of the encoders that write the extended tag.
bool NamesTaggingEncoder(ByteSpan name)
{
    const std::string_view text = AsText(name);
    return text.starts_with("LAME") || text.starts_with("Lavc") || text.starts_with("Lavf");
}

void ReadExtendedTag(ByteReader& in, EncoderNotes& notes)
{
    constexpr size_t kNameSize = 9;
    // The revision, the low-pass, the peak, the two gains, the flags and the bit rate.
    constexpr size_t kBeforeDelay = 12;
    if (!NamesTaggingEncoder(in.Take(kNameSize)))
        return;
    in.Skip(kBeforeDelay);
    const uint32_t delayAndPadding = in.U24BE();
    if (in.Overrun())
        return;
    notes.delay = delayAndPadding >> 12;
    notes.padding = delayAndPadding & 0xFFF;
}

} // namespace

std::optional<uint32_t> EncoderNotes::LeadingSamples() const
{
    return delay ? std::optional(*delay + kDecoderDelay) : std::nullopt;
}

std::optional<EncoderNotes> ReadEncoderNotes(ByteSpan frame, const MpegAudioHeader& header)
{
    constexpr size_t kCrcSize = 2;
    if (header.layer != 3)
        return std::nullopt;
    ByteReader in(frame);
    in.Skip(MpegAudioHeader::kSize + (header.hasCrc ? kCrcSize : 0) + SideInfoSize(header));
    const std::string_view mark = AsText(in.Take(4));
    if (mark != "Xing" && mark != "Info")
        return std::nullopt;

    EncoderNotes notes;
    notes.constantRate = mark == "Info";
    const uint32_t flags = in.U32BE();
    if (flags & kFramesFlag)
        notes.frames = in.U32BE();
    in.Skip(flags & kBytesFlag ? 4 : 0);
    in.Skip(flags & kTableFlag ? kTableSize : 0);
    in.Skip(flags & kQualityFlag ? 4 : 0);
    if (in.Overrun())
        return std::nullopt;
    ReadExtendedTag(in, notes);
    return notes;
}

} // namespace mpeg
