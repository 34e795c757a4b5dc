/*
 * Chooses the media types for a track from the sample entry that its first sample uses.
 * `MediaTypesOf` branches on the kind of details in that entry, then on whether the entry carries
 * a decoder configuration. With one, its object type picks the codec; without one, the entry's own
 * code becomes the subtype. Some branches also read the first sample, since the headers in the
 * stream describe it better than the entry does. An empty list means that no branch could describe
 * the track.
 */
#include "filters/splitters/mp4/TrackTypes.h"

#include "filters/splitters/base/StreamTypes.h"
#include "filters/splitters/mp4/MP4SplitterFile.h"
#include "filters/splitters/mp4/TimedText.h"
#include "filters/splitters/mpeg/AudioHeaders.h"
#include "filters/splitters/mpeg/VideoHeaders.h"

namespace mp4 {
namespace {

using Types = std::vector<CMediaType>;

enum class Codec { Unknown, Mpeg4Video, Mpeg2Video, Mpeg1Video, Aac, MpegAudio, VobSub };

// Both ends of a range count: 0x67 lies within 0x66 to 0x68 and gives `Aac`, while 0x41 lies in no
// range and gives `Unknown`.
Codec CodecOf(const DecoderConfig& config)
{
    struct ObjectTypes {
        uint8_t first;
        uint8_t last;
        Codec codec;
    };
    constexpr ObjectTypes kObjectTypes[] = {
        {0x20, 0x20, Codec::Mpeg4Video}, {0x40, 0x40, Codec::Aac},       {0x60, 0x65, Codec::Mpeg2Video},
        {0x66, 0x68, Codec::Aac},        {0x69, 0x69, Codec::MpegAudio}, {0x6A, 0x6A, Codec::Mpeg1Video},
        {0x6B, 0x6B, Codec::MpegAudio},  {0xE0, 0xE0, Codec::VobSub},
    };
    for (const auto [first, last, codec] : kObjectTypes) {
        if (config.objectType >= first && config.objectType <= last)
            return codec;
    }
    return Codec::Unknown;
}

// The track must have a sample, since `At(0)` is dereferenced unchecked; `MediaTypesOf` makes sure
// of that before it calls anything that leads here. A failed read gives empty bytes, so callers
// need a fallback.
Bytes FirstSample(const Track& track, CMP4SplitterFile& file)
{
    return file.ReadSample(*track.samples.At(0)).ValueOr({});
}

/// The code in the subtype of an entry that we know only by its name.
uint32_t CodeOf(const SampleEntry& entry)
{
    // Such an entry holds a wave format tag in its low 16 bits: 0x6D730055 gives 0x55. Other codes
    // are big-endian here but little-endian in a subtype, hence the byte swap below.
    constexpr uint32_t kWaveTagFollows = 'm' << 8 | 's';
    if (entry.type >> 16 == kWaveTagFollows)
        return uint16_t(entry.type);
    return entry.type == FourCCBE(".mp3") ? WAVE_FORMAT_MPEGLAYER3 : __builtin_bswap32(entry.type);
}

// Video

/// The type under each of two codes, with the picture's own shape.
Types UnderBothCodes(CMediaType type, uint32_t first, uint32_t second)
{
    // A reference into the format block of `type`, so the writes below change `type` itself. The
    // code must be set before `push_back`, which takes `type` as it stands.
    VIDEOINFOHEADER2& header = type.Format<MPEG2VIDEOINFO>()->hdr;
    header.dwPictAspectRatioX = uint32_t(header.bmiHeader.biWidth);
    header.dwPictAspectRatioY = uint32_t(header.bmiHeader.biHeight);
    Types types;
    for (const uint32_t code : {first, second}) {
        header.bmiHeader.biCompression = code;
        type.subtype = FourCCGuid(code);
        types.push_back(type);
    }
    return types;
}

// MPEG-4 video is described from the entry and its configuration alone. For MPEG-1 and MPEG-2 the
// first sample is read, and the stated type serves only when no sequence header is found there.
// Other codecs give no type.
Types MpegVideoTypes(const Track& track, const VisualEntry& visual, const DecoderConfig& config, CMP4SplitterFile& file)
{
    const Codec codec = CodecOf(config);
    if (codec == Codec::Mpeg4Video) {
        return UnderBothCodes(MakeSequenceHeaderType(FourCC("mp4v"), visual.width, visual.height, config.specificInfo),
                              FourCC("mp4v"), FourCC("MP4V"));
    }
    if (codec != Codec::Mpeg1Video && codec != Codec::Mpeg2Video)
        return {};

    CMediaType stated{MEDIATYPE_Video,
                      codec == Codec::Mpeg1Video ? MEDIASUBTYPE_MPEG1Payload : MEDIASUBTYPE_MPEG2_VIDEO};
    stated.SetFormat(VIDEOINFOHEADER{.dwBitRate = config.averageBitRate / 8,
                                     .bmiHeader = {.biWidth = visual.width, .biHeight = visual.height}},
                     config.specificInfo);
    return {mpeg::ReadMpegVideoHeader(FirstSample(track, file)).value_or(stated)};
}

Types AvcTypes(const Track& track, const VisualEntry& visual)
{
    std::optional<CMediaType> type = MakeAvcType(visual.avcRecord, visual.width, visual.height, CutRecord::Salvaged);
    if (!type)
        return {};
    // The track lasts as long as all of its frames together, the last one's time included.
    if (const uint32_t count = track.samples.Count(); count > 1)
        type->Format<MPEG2VIDEOINFO>()->hdr.AvgTimePerFrame = track.duration / count;
    return UnderBothCodes(*type, FourCC("avc1"), FourCC("AVC1"));
}

/// Decoders differ in the case that they know a code by.
Types NamedVideoTypes(const Track& track, const VisualEntry& visual, uint32_t ownCode)
{
    const QByteArray own = ToByteArray(BytesOf(ownCode));
    Types types;
    for (const QByteArray& spelling : {own, own.toLower(), own.toUpper()}) {
        const uint32_t code = ByteReader(AsBytes(spelling)).U32LE();
        // The own spelling comes first and is not offered twice: "DIVX" gives DIVX and divx,
        // "XviD" gives all three, and a code without letters gives just one.
        if (code == ownCode && !types.empty())
            continue;
        const BITMAPINFOHEADER bitmap{.biWidth = visual.width, .biHeight = visual.height, .biCompression = code};
        types.push_back({MEDIATYPE_Video, FourCCGuid(code)});
        types.back().SetFormat(VIDEOINFOHEADER{.bmiHeader = bitmap}, track.rawEntries);
    }
    return types;
}

// Audio

WAVEFORMATEX WaveOf(const SoundEntry& sound, uint16_t tag)
{
    return {.wFormatTag = tag,
            .nChannels = sound.channels,
            .nSamplesPerSec = sound.sampleRate,
            .wBitsPerSample = sound.bitsPerSample};
}

Types MpegAudioTypes(const Track& track, const SoundEntry& sound, const DecoderConfig& config, CMP4SplitterFile& file)
{
    const Codec codec = CodecOf(config);
    WAVEFORMATEX wave = WaveOf(sound, codec == Codec::Aac ? WAVE_FORMAT_AAC : WAVE_FORMAT_MPEGLAYER3);
    wave.nAvgBytesPerSec = config.averageBitRate / 8;
    if (codec == Codec::Aac) {
        // The configuration starts with five bits of object type and four of frequency index; the
        // next four are the channels. Bytes 12 10 make 0x1210, which shifted by 3 is 0x242, so the
        // low four bits give 2. A zero there keeps the entry's count.
        if (const int channels = ByteReader(config.specificInfo).U16BE() >> 3 & 0x0F)
            wave.nChannels = uint16_t(channels);
    } else if (codec == Codec::MpegAudio) {
        // A frame header in the first sample settles the whole type. Without one, control falls
        // through to the type built from the entry, under the MP3 tag.
        if (const auto header = mpeg::ReadMpegAudioHeader(mpeg::SkipToAudioSync(FirstSample(track, file))))
            return {header->MediaType()};
    } else {
        return {};
    }
    return {MakeWaveType(FourCCGuid(wave.wFormatTag), wave, config.specificInfo)};
}

Types NamedAudioTypes(const Track& track, const SoundEntry& sound, uint32_t code)
{
    // A wave tag fits in 16 bits, but a four-character code does not. Its tag is then 0, and only
    // the subtype names the format.
    WAVEFORMATEX wave = WaveOf(sound, code <= UINT16_MAX ? uint16_t(code) : 0);
    wave.nBlockAlign = uint16_t(sound.block.bytes);
    return {MakeWaveType(FourCCGuid(code), wave, track.rawEntries)};
}

// Sub-pictures

QString ReadPaletteColor(ByteReader& in)
{
    constexpr int kNoChroma = 128;
    in.Skip(1);
    // Stretches video range to full range: 16 becomes 0, 126 becomes 128 and 235 becomes 255.
    // Values outside 16 to 235 are clamped.
    const int luma = std::clamp((in.U8() - 16) * 255 / 219, 0, 255);
    const int cb = in.U8() - kNoChroma;
    const int cr = in.U8() - kNoChroma;
    // Chroma can push a component out of range, and the format below would then print three
    // digits. Luma 255 with `cr` at 127 makes 433, or 1b1, without the clamp.
    const auto component = [luma](double difference) { return int(std::clamp(luma + difference, 0.0, 255.0)); };
    return QString::asprintf("%02x%02x%02x", component(1.4022 * cr), component(-0.3456 * cb - 0.7145 * cr),
                             component(1.771 * cb));
}

Types VobSubTypes(const Track& track, const DecoderConfig& config)
{
    constexpr int kPaletteSize = 16;
    ByteReader in(config.specificInfo);
    QStringList palette;
    // The count of colours ends this loop, not the data, so a short configuration still ends it.
    // The overrun check below then rejects a palette with fewer than 64 bytes behind it.
    while (palette.size() < kPaletteSize)
        palette += ReadPaletteColor(in);
    if (CodecOf(config) != Codec::VobSub || in.Overrun())
        return {};
    const QString header = QString("# VobSub index file, v7 (do not modify this line!)\nsize: %1x%2\npalette: %3\n")
                               .arg(track.size.width())
                               .arg(track.size.height())
                               .arg(palette.join(u','));
    return {MakeSubtitleType(MEDIASUBTYPE_VOBSUB, track.language, track.name, AsBytes(header.toLatin1()))};
}

} // namespace

std::vector<CMediaType> MediaTypesOf(const Track& track, CMP4SplitterFile& file, QSize frame)
{
    const std::optional<Sample> first = track.samples.At(0);
    const SampleEntry* entry = first ? track.EntryOf(*first) : nullptr;
    if (!entry)
        return {};

    if (const auto* visual = std::get_if<VisualEntry>(&entry->details)) {
        // A configuration outranks the entry's code, so this test must stay ahead of those that go
        // by `type`.
        if (entry->config)
            return MpegVideoTypes(track, *visual, *entry->config, file);
        if (entry->type == FourCCBE("avc1") && !visual->avcRecord.empty())
            return AvcTypes(track, *visual);
        return NamedVideoTypes(track, *visual, CodeOf(*entry));
    }
    if (const auto* sound = std::get_if<SoundEntry>(&entry->details)) {
        return entry->config ? MpegAudioTypes(track, *sound, *entry->config, file)
                             : NamedAudioTypes(track, *sound, CodeOf(*entry));
    }
    if (std::holds_alternative<TimedTextEntry>(entry->details) ||
        std::holds_alternative<PlainTextEntry>(entry->details))
        return {MakeSubtitleType(MEDIASUBTYPE_ASS2, track.language, track.name, AsBytes(SsaHeader(frame)))};
    // Whatever is neither picture, sound nor text can only be a sub-picture track, which needs its
    // configuration for the palette.
    return entry->config ? VobSubTypes(track, *entry->config) : Types();
}

} // namespace mp4
