/*
 * Turns one entry of an "stsd" box into a SampleEntry. ReadSampleEntry steps over the fields that
 * entries share, then picks a reader by the box type first and by the track's kind second. That
 * reader stops at the child boxes, where the "esds" of MPEG types is looked for next. Reads of the
 * fixed fields are not checked one by one: a single Overrun test at the end drops the details and
 * the config together.
 */
#include "filters/splitters/mp4/SampleEntry.h"

#include "util/Text.h"

namespace mp4 {
namespace {

/// The entries that an "esds" box describes; the last two are encrypted.
constexpr uint32_t kMpegEntryTypes[] = {FourCCBE("mp4v"), FourCCBE("mp4a"), FourCCBE("mp4s"), FourCCBE("encv"),
                                        FourCCBE("enca")};

enum class DescriptorTag : uint8_t { ElementaryStream = 3, DecoderConfig = 4, DecoderSpecificInfo = 5 };

/// The body of the first descriptor with the tag, cut to what is there.
ByteSpan FindDescriptor(ByteSpan descriptors, DescriptorTag wanted)
{
    // Each size byte carries seven bits, and its top bit says that another follows: 0x81 0x05 is 1
    // << 7 | 5 = 133.
    constexpr int kMostSizeBytes = 4;
    constexpr uint8_t kMoreFollows = 0x80;
    for (ByteReader in(descriptors); !in.AtEnd();) {
        const auto tag = DescriptorTag(in.U8());
        size_t size = 0;
        for (int i = 0, byte = kMoreFollows; i < kMostSizeBytes && (byte & kMoreFollows); ++i) {
            byte = in.U8();
            size = size << 7 | size_t(byte & ~kMoreFollows);
        }
        const ByteSpan body = in.Take(std::min(size, in.Remaining()));
        if (tag == wanted)
            return body;
    }
    return {};
}

// The descriptors are nested, so each search begins behind the fixed fields of the one around it.
// Without an "esds" the readers are empty, the first read overruns and the result is nullopt. A
// missing DecoderSpecificInfo only leaves specificInfo empty.
std::optional<DecoderConfig> ReadDecoderConfig(ByteSpan children)
{
    constexpr uint8_t kHasDependency = 0x80;
    constexpr uint8_t kHasUrl = 0x40;
    constexpr uint8_t kHasClockStream = 0x20;

    const ByteSpan direct = FindBox(children, "esds");
    ByteReader box(direct.empty() ? FindBox(children, "wave/esds") : direct);
    box.Skip(kVersionAndFlagsSize);

    ByteReader stream(FindDescriptor(box.Rest(), DescriptorTag::ElementaryStream));
    stream.Skip(2); // identifier
    const uint8_t flags = stream.U8();
    // These optional fields come in this order, and one that is missed would shift the search for
    // the next descriptor.
    stream.Skip(flags & kHasDependency ? 2 : 0);
    stream.Skip(flags & kHasUrl ? stream.U8() : 0);
    stream.Skip(flags & kHasClockStream ? 2 : 0);

    ByteReader in(FindDescriptor(stream.Rest(), DescriptorTag::DecoderConfig));
    DecoderConfig config;
    config.objectType = in.U8();
    in.Skip(8); // stream type, buffer size, highest bit rate
    config.averageBitRate = in.U32BE();
    config.specificInfo = ToBytes(FindDescriptor(in.Rest(), DescriptorTag::DecoderSpecificInfo));
    return in.Overrun() ? std::nullopt : std::optional(std::move(config));
}

// Each of these leaves the reader at the entry's child boxes.

VisualEntry ReadVisualEntry(ByteReader& in)
{
    VisualEntry entry;
    in.Skip(16); // version, vendor, quality
    entry.width = in.U16BE();
    entry.height = in.U16BE();
    in.Skip(50); // resolution, frame count, compressor, depth, colour table
    entry.avcRecord = ToBytes(FindBox(in.Rest(), "avcC"));
    return entry;
}

SoundEntry ReadSoundEntry(ByteReader& in)
{
    SoundEntry entry;
    const uint16_t version = in.U16BE();
    in.Skip(6); // revision, vendor
    entry.channels = in.U16BE();
    entry.bitsPerSample = in.U16BE();
    in.Skip(4); // compression, packet size
    // A 16.16 number, of which the whole part is kept; it cannot exceed 65535.
    entry.sampleRate = in.U32BE() >> 16;
    if (version == 1) {
        entry.block.frames = in.U32BE();
        in.Skip(4); // bytes for one channel
        entry.block.bytes = in.U32BE();
        in.Skip(4); // bytes in a decoded sample
    } else if (version == 2) {
        // The fields above hold placeholders.
        in.Skip(4); // size
        const auto rate = std::bit_cast<double>(in.U64BE());
        // Casting a double that is out of range would be undefined. NaN fails the comparisons and
        // gives 0 too.
        entry.sampleRate = rate > 0 && rate < INT32_MAX ? uint32_t(rate) : 0;
        entry.channels = uint16_t(in.U32BE());
        in.Skip(4); // reserved
        entry.bitsPerSample = uint16_t(in.U32BE());
        in.Skip(4); // flags
        entry.block.bytes = in.U32BE();
        entry.block.frames = in.U32BE();
    }
    return entry;
}

TimedTextEntry ReadTimedTextEntry(ByteReader& in)
{
    constexpr uint32_t kKaraokeByLine = 0x800;
    constexpr uint32_t kVertical = 0x20000;

    TimedTextEntry entry;
    const uint32_t flags = in.U32BE();
    entry.isKaraokeByLine = flags & kKaraokeByLine;
    entry.isVertical = flags & kVertical;
    entry.horizontalJustification = in.Read<int8_t>();
    entry.verticalJustification = in.Read<int8_t>();
    entry.background = in.Read<Rgba>();
    entry.box = ReadTextBox(in);
    entry.style = ReadTextStyle(in);

    // Only this reader notices a cut font table, so the entry itself stays valid. When no name
    // goes with the style's font number, the default font remains.
    ByteReader fonts(FindBox(in.Rest(), "ftab"));
    for (int count = fonts.U16BE(); count > 0 && !fonts.AtEnd(); --count) {
        const uint16_t id = fonts.U16BE();
        const ByteSpan name = fonts.Take(fonts.U8());
        if (id == entry.style.fontId && !name.empty()) {
            entry.font = DecodeUtf8(name);
            break;
        }
    }
    return entry;
}

} // namespace

SampleEntry ReadSampleEntry(const Box& box, TrackKind kind)
{
    SampleEntry entry{box.type};
    ByteReader in(box.body);
    in.Skip(8); // reserved, data reference
    if (box.type == FourCCBE("tx3g"))
        entry.details = ReadTimedTextEntry(in);
    else if (box.type == FourCCBE("text"))
        entry.details = PlainTextEntry();
    else if (kind == TrackKind::Video)
        entry.details = ReadVisualEntry(in);
    else if (kind == TrackKind::Audio)
        entry.details = ReadSoundEntry(in);
    // An entry can have both details and a config, or, as with "mp4s" in a SubPicture track, a
    // config alone.
    if (std::ranges::count(kMpegEntryTypes, box.type))
        entry.config = ReadDecoderConfig(in.Rest());
    return in.Overrun() ? SampleEntry{box.type} : entry;
}

TextRange ReadTextRange(ByteReader& in)
{
    return {in.U16BE(), in.U16BE()};
}

TextStyle ReadTextStyle(ByteReader& in)
{
    // Braces evaluate their parts from left to right, which keeps the reads in file order.
    return {ReadTextRange(in), in.U16BE(), in.U8(), in.U8(), in.Read<Rgba>()};
}

RECT ReadTextBox(ByteReader& in)
{
    // The file has top before left, unlike RECT, so the fields are set by name.
    RECT box;
    box.top = in.U16BE();
    box.left = in.U16BE();
    box.bottom = in.U16BE();
    box.right = in.U16BE();
    return box;
}

} // namespace mp4
