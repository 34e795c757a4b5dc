#include "filters/splitters/mp4/Movie.h"

#include "util/Inflate.h"
#include "util/Text.h"

namespace mp4 {
namespace {

/// Reads the start of a "tkhd" or "mdhd" box, and gives the size that times have in it.
size_t SkipDates(ByteReader& in)
{
    const size_t timeSize = ReadVersion(in) == 1 ? sizeof(uint64_t) : sizeof(uint32_t);
    in.Skip(2 * timeSize);
    return timeSize;
}

/// The whole part of a 16.16 number.
int ReadFixedPoint(ByteReader& in)
{
    return int32_t(in.U32BE()) / 0x10000;
}

void ReadTrackHeader(ByteSpan box, Track& track)
{
    ByteReader in(box);
    const size_t timeSize = SkipDates(in);
    track.id = in.U32BE();
    in.Skip(4 + timeSize + 16); // duration, layer, group and volume, among reserved fields
    in.Skip(24);                // the matrix as far as its translation
    track.translation = {ReadFixedPoint(in), ReadFixedPoint(in)};
    in.Skip(4);
    const QSize size{ReadFixedPoint(in), ReadFixedPoint(in)};
    if (!in.Overrun())
        track.size = size;
}

/// Three letters of five bits each. QuickTime's own language numbers spell none.
std::string UnpackLanguage(uint16_t packed)
{
    std::string letters;
    for (const int shift : {10, 5, 0})
        letters += char('a' - 1 + (packed >> shift & 0x1F));
    return std::ranges::all_of(letters, [](char letter) { return letter >= 'a' && letter <= 'z'; }) ? letters : "";
}

void ReadMediaHeader(ByteSpan box, Track& track)
{
    ByteReader in(box);
    const size_t timeSize = SkipDates(in);
    track.timeScale = in.U32BE();
    const uint64_t duration = in.UIntBE(timeSize);
    const bool isUnknown = duration == UINT32_MAX || duration > uint64_t(kMaxTime);
    track.duration = isUnknown ? 0 : track.ToTime(int64_t(duration));
    track.language = UnpackLanguage(in.U16BE());
}

/// Only where the first edit that shows media starts it. An encoder that reorders pictures, or whose sound begins with
/// a priming delay, puts the first picture or sound that belongs to the film there.
void ReadEditList(ByteSpan box, Track& track)
{
    // A start further in than this is taken for damage.
    constexpr int64_t kLatestStartSeconds = 60;
    ByteReader in(box);
    const size_t fieldSize = ReadVersion(in) == 1 ? sizeof(uint64_t) : sizeof(uint32_t);
    const uint32_t count = in.U32BE();
    for (uint32_t i = 0; i < count; ++i) {
        in.Skip(fieldSize); // the edit's length, in the movie's time
        const uint64_t field = in.UIntBE(fieldSize);
        const int64_t mediaTime = fieldSize == sizeof(uint64_t) ? int64_t(field) : int64_t(int32_t(field));
        in.Skip(sizeof(uint32_t)); // the rate
        if (in.Overrun())
            return;
        // -1 marks an empty edit.
        if (mediaTime >= 0) {
            if (mediaTime <= kLatestStartSeconds * int64_t(track.timeScale))
                track.mediaStart = mediaTime;
            return;
        }
    }
}

TrackKind KindOfHandler(uint32_t handler)
{
    switch (handler) {
    case FourCCBE("vide"):
        return TrackKind::Video;
    case FourCCBE("soun"):
        return TrackKind::Audio;
    case FourCCBE("text"):
    case FourCCBE("tx3g"):
    case FourCCBE("sbtl"): // what ffmpeg and Apple's tools write
        return TrackKind::Text;
    case FourCCBE("subp"):
        return TrackKind::SubPicture;
    default:
        return TrackKind::Other;
    }
}

void ReadHandler(ByteSpan box, Track& track)
{
    ByteReader in(box);
    in.Skip(kVersionAndFlagsSize);
    const bool isQuickTime = in.U32BE() == FourCCBE("mhlr");
    track.kind = KindOfHandler(in.U32BE());
    in.Skip(12); // reserved
    const bool hasLength =
        !in.AtEnd() && (isQuickTime ? in.Rest()[0] < in.Remaining() : in.Rest()[0] == in.Remaining() - 1);
    track.name = DecodeUtf8(hasLength ? in.Take(in.U8()) : in.Rest());
}

void ReadEntries(ByteSpan box, Track& track)
{
    constexpr uint32_t kMostEntries = 1024;
    ByteReader in(box);
    in.Skip(kVersionAndFlagsSize);
    const uint32_t count = std::min(in.U32BE(), kMostEntries);
    track.rawEntries = ToBytes(in.Rest());
    while (track.entries.size() < count) {
        const std::optional<Box> entry = ReadBox(in);
        if (!entry)
            break;
        track.entries.push_back(ReadSampleEntry(*entry, track.kind));
    }
}

/// How the sound is really stored, when the tables list each of its frames as one byte.
std::optional<SoundBlock> UnlistedSoundBlock(const Track& track)
{
    constexpr uint32_t kPcmTypes[] = {FourCCBE("twos"), FourCCBE("sowt"), FourCCBE("raw "), FourCCBE("NONE")};
    const std::optional<Sample> first = track.samples.At(0);
    if (!first || first->size != 1 || !track.samples.HasFixedSize() || !track.IsOneSoundFrame(*first))
        return std::nullopt;

    const SampleEntry& entry = *track.EntryOf(*first);
    const auto& sound = std::get<SoundEntry>(entry.details);
    SoundBlock block = sound.block;
    if (!block.frames && std::ranges::count(kPcmTypes, entry.type))
        block = {1, uint32_t(sound.channels) * sound.bitsPerSample / 8};
    return block.frames && block.bytes ? std::optional(block) : std::nullopt;
}

std::optional<Track> ReadTrack(ByteSpan boxes, int64_t fileLength)
{
    Track track;
    ReadTrackHeader(FindBox(boxes, "tkhd"), track);
    ReadMediaHeader(FindBox(boxes, "mdia/mdhd"), track);
    ReadHandler(FindBox(boxes, "mdia/hdlr"), track);
    if (track.kind == TrackKind::Other || track.timeScale == 0)
        return std::nullopt;
    ReadEditList(FindBox(boxes, "edts/elst"), track);
    track.hasEditList = !FindBox(boxes, "edts/elst").empty();

    const ByteSpan tables = FindBox(boxes, "mdia/minf/stbl");
    ReadEntries(FindBox(tables, "stsd"), track);
    track.samples = SampleTable(tables, fileLength);
    if (const std::optional<SoundBlock> block = UnlistedSoundBlock(track))
        track.samples = SampleTable(tables, fileLength, block);
    if (track.duration == 0)
        track.duration = track.ToTime(track.samples.Duration());
    track.duration -= track.duration % kUnitsPerMillisecond;
    return track;
}

std::vector<Chapter> ReadChapters(ByteSpan box)
{
    ByteReader in(box);
    in.Skip(ReadVersion(in) ? 4 : 0);
    std::vector<Chapter> chapters;
    for (int count = in.U8(); count > 0; --count) {
        Chapter chapter{int64_t(in.U64BE()), DecodeUtf8(in.Take(in.U8()))};
        if (!in.Overrun())
            chapters.push_back(std::move(chapter));
    }
    return chapters;
}

/// The list of tags that a "meta" box holds.
ByteSpan TagListOf(ByteSpan meta)
{
    // QuickTime leaves out the version and the flags, which are zeros.
    const bool hasVersion = meta.size() >= kVersionAndFlagsSize && ByteReader(meta).U32BE() == 0;
    return FindBox(meta.subspan(hasVersion ? kVersionAndFlagsSize : 0), "ilst");
}

/// The text after the version and flags of a named tag's box, or its value after the type and locale.
std::string_view TagText(ByteSpan tag, std::string_view box)
{
    ByteReader in(FindBox(tag, box));
    in.Skip(box == "data" ? 8 : kVersionAndFlagsSize);
    return AsText(in.Rest());
}

/// The samples of encoder delay that iTunes states in its tag "iTunSMPB": hexadecimal numbers of which the second
/// is the delay, then the padding and the length.
std::optional<int64_t> ReadItunesEncoderDelay(ByteSpan meta)
{
    constexpr size_t kDelayField = 1;
    for (ByteReader in(TagListOf(meta)); const std::optional<Box> tag = ReadBox(in);) {
        if (tag->type != FourCCBE("----") || TagText(tag->body, "name") != "iTunSMPB")
            continue;
        const QStringList fields = QString::fromLatin1(TagText(tag->body, "data")).split(u' ', Qt::SkipEmptyParts);
        bool isNumber = false;
        const int64_t delay = fields.value(kDelayField).toLongLong(&isNumber, 16);
        return isNumber && delay >= 0 ? std::optional(delay) : std::nullopt;
    }
    return std::nullopt;
}

/// A track of sound without an edit list starts after the delay that iTunes states, in the rate of its sound.
void ApplyItunesEncoderDelay(std::optional<int64_t> delay, Track& track)
{
    constexpr int64_t kLargestDelay = 1 << 16;
    const std::optional<Sample> first = track.samples.At(0);
    const SampleEntry* entry = first ? track.EntryOf(*first) : nullptr;
    const auto* sound = entry ? std::get_if<SoundEntry>(&entry->details) : nullptr;
    if (!delay || *delay > kLargestDelay || track.kind != TrackKind::Audio || track.hasEditList || !sound)
        return;
    track.mediaStart = sound->sampleRate ? MulDiv(*delay, track.timeScale, sound->sampleRate) : *delay;
}

Tags ReadTags(ByteSpan meta)
{
    constexpr std::pair<std::string_view, QString Tags::*> kTexts[] = {
        {"\251nam", &Tags::title}, {"\251ART", &Tags::artist}, {"\251wrt", &Tags::writer},  {"\251alb", &Tags::album},
        {"\251day", &Tags::year},  {"\251too", &Tags::tool},   {"\251cmt", &Tags::comment}, {"\251gen", &Tags::genre},
    };
    const ByteSpan list = TagListOf(meta);
    const auto valueOf = [list](std::string_view name) {
        ByteReader in(FindBox(FindBox(list, name), "data"));
        in.Skip(8); // type, locale
        return in;
    };

    Tags tags;
    for (const auto& [name, text] : kTexts)
        tags.*text = DecodeUtf8(valueOf(name).Rest());
    tags.trackNumber = uint16_t(valueOf("trkn").U32BE());
    return tags;
}

/// The "moov" box that the body of a "cmov" box holds.
std::optional<Bytes> Unpack(ByteSpan boxes)
{
    constexpr size_t kLargestMovie = 128 << 20;
    if (AsText(FindBox(boxes, "dcom")) != "zlib")
        return std::nullopt;
    ByteReader in(FindBox(boxes, "cmvd"));
    in.Skip(4); // unpacked size
    return Inflate(in.Rest(), kLargestMovie);
}

} // namespace

const SampleEntry* Track::EntryOf(const Sample& sample) const
{
    return sample.description < entries.size() ? &entries[sample.description] : nullptr;
}

bool Track::IsOneSoundFrame(const Sample& sample) const
{
    const SampleEntry* entry = EntryOf(sample);
    const auto* sound = entry ? std::get_if<SoundEntry>(&entry->details) : nullptr;
    return sound && !entry->config && uint64_t(sample.duration) * sound->sampleRate == timeScale;
}

Movie ReadMovie(ByteSpan boxes, int64_t fileLength)
{
    const std::optional<Bytes> unpacked = Unpack(FindBox(boxes, "cmov"));
    if (unpacked)
        boxes = FindBox(*unpacked, "moov");

    const ByteSpan meta = FindBox(boxes, "udta/meta");
    Movie movie{.chapters = ReadChapters(FindBox(boxes, "udta/chpl")), .tags = ReadTags(meta)};
    const std::optional<int64_t> encoderDelay = ReadItunesEncoderDelay(meta);
    for (ByteReader in(boxes); const std::optional<Box> box = ReadBox(in);) {
        if (box->type != FourCCBE("trak"))
            continue;
        if (std::optional<Track> track = ReadTrack(box->body, fileLength)) {
            ApplyItunesEncoderDelay(encoderDelay, *track);
            movie.tracks.push_back(*std::move(track));
        }
    }
    return movie;
}

} // namespace mp4
