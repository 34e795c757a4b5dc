/*
 * Translates the headers of RealMedia streams into media types, and their side data into chapters
 * and subtitle packets. The MIME type of a stream leads to the video or the audio path, where the
 * type-specific bytes are parsed and checked; an unusable header yields an empty list, and the
 * splitter then adds no pin. File information is first read into a map of keys and values, from
 * which the chapters are picked. Lengths taken from the file are checked or clamped before they
 * select bytes.
 */
#include "filters/splitters/realmedia/RealMediaTypes.h"

#include "filters/splitters/base/StreamTypes.h"
#include "platform/base/ByteWriter.h"
#include "platform/base/CodePage.h"
#include "util/MediaTypes.h"

#include <QRegularExpression>

namespace rm {
namespace {

// Sixteen times the largest packet: 1500 gives 24000. The product is formed in 64 bits and capped,
// and an unknown packet size gives 1.
uint32_t SampleSizeOf(const MediaProperties& stream)
{
    return stream.maxPacketSize ? uint32_t(std::min<uint64_t>(uint64_t(stream.maxPacketSize) * 16, UINT32_MAX)) : 1;
}

std::vector<CMediaType> VideoTypes(const MediaProperties& stream)
{
    const std::optional<RealVideoHeader> header = ReadRealVideoHeader(stream.typeSpecific);
    // The upper limit also keeps the image size below within 32 bits: 8192 * 8192 * 3 is
    // 201,326,592.
    if (!header || header->width == 0 || header->height == 0 || header->width > kLargestSide ||
        header->height > kLargestSide)
        return {};

    VIDEOINFOHEADER info;
    // The rate is 16.16 fixed point. 25 frames per second is 0x190000 and gives 400,000 units of
    // 100 ns. Rates up to one frame per second, zero among them, leave the frame time at its
    // default.
    if (header->frameRate > 0x10000)
        info.AvgTimePerFrame = int64_t(kUnitsPerSecond * 65536.0 / header->frameRate);
    info.dwBitRate = stream.avgBitRate;
    info.bmiHeader = {.biWidth = header->width,
                      .biHeight = header->height,
                      .biPlanes = 3,
                      .biBitCount = header->bitsPerPixel,
                      .biCompression = header->codec,
                      .biSizeImage = uint32_t(header->width) * header->height * 3 / 2};
    CMediaType type{MEDIATYPE_Video, FourCCGuid(header->codec)};
    type.SetFormat(info, stream.typeSpecific);
    type.SetSampleSize(SampleSizeOf(stream));
    type.bFixedSizeSamples = false;
    type.bTemporalCompression = true;

    std::vector<CMediaType> types;
    // When the container states its own picture size, a type with that size is offered first, and
    // the codec header's size becomes the aspect ratio. A header of 320x240 in a 640x480 stream
    // gives 640x480 at 320:240.
    if (stream.width && stream.height && stream.width <= kLargestSide && stream.height <= kLargestSide) {
        VIDEOINFOHEADER2 info2{.rcSource = info.rcSource,
                               .rcTarget = info.rcTarget,
                               .dwBitRate = info.dwBitRate,
                               .AvgTimePerFrame = info.AvgTimePerFrame,
                               .dwPictAspectRatioX = header->width,
                               .dwPictAspectRatioY = header->height,
                               .bmiHeader = info.bmiHeader};
        info2.bmiHeader.biWidth = int32_t(stream.width);
        info2.bmiHeader.biHeight = int32_t(stream.height);
        CMediaType probed = type;
        probed.SetFormat(info2, stream.typeSpecific);
        types.push_back(std::move(probed));
    }
    types.push_back(std::move(type));
    return types;
}

// Compares exactly, so the caller must pass the code in upper case.
std::optional<uint16_t> TagOf(std::string_view codec)
{
    const auto found = std::ranges::find(kAudioCodecTags, codec, &std::pair<std::string_view, uint16_t>::first);
    return found != std::end(kAudioCodecTags) ? std::optional(found->second) : std::nullopt;
}

/// The decoder configuration that follows the header of an AAC stream.
Bytes AacConfig(ByteSpan codecData, const RealAudioHeader& header)
{
    ByteReader in(codecData);
    const uint32_t length = in.U32BE();
    const uint8_t marker = in.U8();
    // The length counts the marker byte: a length of 3 means two bytes of configuration. It must
    // be tested for zero before 1 is subtracted, or the unsigned value would wrap. Anything else
    // falls back to a configuration built from the sample rate and channels.
    if (!in.Overrun() && marker == 2 && length >= 1 && length - 1 <= in.Remaining())
        return ToBytes(in.Take(length - 1));
    return BuildAacConfig(0, header.sampleRate, header.channels);
}

std::vector<CMediaType> AudioTypes(const MediaProperties& stream)
{
    const ByteSpan data = stream.typeSpecific;
    const size_t start = FindRealAudioHeader(data);
    // Clamped, so that the span cannot begin past the end of the data.
    const std::optional<RealAudioHeader> header = ReadRealAudioHeader(data.subspan(std::min(start, data.size())));
    if (!header || header->codec == 0 || header->sampleRate == 0 || header->channels == 0)
        return {};
    std::string codec(AsText(BytesOf(header->codec)));
    // Codes may be stored in lower case, while the table and the subtypes here use upper case. The
    // cast matters because toupper is undefined for negative characters.
    std::ranges::transform(codec, codec.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
    const std::optional<uint16_t> tag = TagOf(codec);
    if (!tag)
        return {};

    // The extra size is passed apart from the extra bytes, since the two need not agree: the
    // stream's own type carries its header bytes with a cbSize of 0, the plain AAC type its
    // configuration with the real size.
    const auto make = [&](uint16_t formatTag, const GUID& subtype, ByteSpan after, uint16_t extraSize) {
        const WAVEFORMATEX wave{.wFormatTag = formatTag,
                                .nChannels = header->channels,
                                .nSamplesPerSec = header->sampleRate,
                                .nBlockAlign = header->frameSize,
                                .wBitsPerSample = header->sampleSize,
                                .cbSize = extraSize};
        CMediaType type{MEDIATYPE_Audio, subtype};
        type.SetFormat(wave, after);
        type.SetSampleSize(SampleSizeOf(stream));
        type.bTemporalCompression = true;
        return type;
    };
    uint32_t code = 0;
    // Reads four bytes, which is within bounds because each code in the tag table has four
    // characters.
    std::memcpy(&code, codec.data(), sizeof code);
    const CMediaType own = make(*tag, FourCCGuid(code), data, 0);
    // The standard type comes before the stream's own. The output pin swaps bytes for the AC-3
    // subtype only, so the own type receives the words as stored.
    if (codec == "DNET")
        return {make(WAVE_FORMAT_DOLBY_AC3, MEDIASUBTYPE_WAVE_DOLBY_AC3, data, 0), own};
    if (codec == "RAAC" || codec == "RACP") {
        // The offset counts from the start of the audio header, not from the start of the
        // type-specific data.
        const size_t codecData = std::min(start + header->codecDataOffset, data.size());
        const Bytes config = AacConfig(data.subspan(codecData), *header);
        return {make(WAVE_FORMAT_AAC, MEDIASUBTYPE_AAC, config, uint16_t(config.size())), own};
    }
    return {own};
}

} // namespace

std::vector<CMediaType> StreamTypes(const MediaProperties& stream)
{
    if (stream.mime == kVideoMime)
        return VideoTypes(stream);
    if (stream.mime == kAudioMime)
        return AudioTypes(stream);
    return {};
}

bool HasOneAacFramePerPacket(const MediaProperties& stream)
{
    if (stream.mime != kAudioMime)
        return false;
    const ByteSpan data = stream.typeSpecific;
    const std::optional<RealAudioHeader> header =
        ReadRealAudioHeader(data.subspan(std::min(FindRealAudioHeader(data), data.size())));
    // Without a readable header the answer is no, and the pin expects a table of sizes.
    return header && header->interleaver == FourCC("Int0");
}

CMediaType TextType()
{
    CMediaType type{MEDIATYPE_Text, GUID_NULL};
    type.SetSampleSize(1);
    return type;
}

std::map<std::string, std::string> FileInfoEntries(ByteSpan data)
{
    std::map<std::string, std::string> entries;
    ByteReader in(data);
    in.Seek(8);
    uint32_t count = in.U32BE();
    // A value this large cannot be the count, so the count is read from offset 14 instead.
    if (count > 0xFFFF) {
        in.Seek(14);
        count = in.U32BE();
    }
    // The size test also protects the subtraction below from wrapping.
    if (in.Overrun() || data.size() < 4)
        return entries;

    const size_t end = data.size() - 4;
    for (size_t position = in.Position(); position < end && count > 0; --count) {
        ByteReader entry(data.subspan(position));
        const uint32_t length = entry.U32BE();
        // The length includes its own four bytes, hence the 4 added to what remains. A length of 4
        // or less has no room for a key.
        if (entry.Overrun() || length > entry.Remaining() + 4 || length <= 4)
            break;
        // Narrowed to this entry, so that a bad key or value length cannot reach into the next.
        // The key "CHAPTER01TIME" with the value "00:01:30.500" makes 4 + 1 + 2 + 13 + 4 + 2 + 12
        // = 38 bytes.
        entry = ByteReader(data.subspan(position, length));
        entry.Skip(5);
        const std::string key(AsText(entry.Take(entry.U16BE())));
        entry.Skip(4);
        const std::string value(AsText(entry.Take(entry.U16BE())));
        // A key or value that runs past its entry ends the list.
        if (entry.Overrun())
            break;
        // A repeated key keeps its last value.
        entries[key] = value;
        position += length;
    }
    return entries;
}

std::vector<std::pair<REFERENCE_TIME, QString>> FileInfoChapters(ByteSpan data)
{
    // The unescaped dots accept any separator, so both colons and points match. Text after the
    // fourth number is ignored.
    static const QRegularExpression timePattern(R"(^(-?\d+).(-?\d+).(-?\d+).(-?\d+))");
    const std::map<std::string, std::string> entries = FileInfoEntries(data);
    std::vector<std::pair<REFERENCE_TIME, QString>> chapters;
    for (const auto& [key, value] : entries) {
        if (!key.starts_with("CHAPTER") || key.find("TIME") != key.size() - 4 || key.size() < 11)
            continue;
        // Parsing stops at the "T" of "TIME": "CHAPTER07TIME" gives 7. A key without digits gives
        // 0 and is passed over.
        const int number = std::atoi(key.c_str() + 7);
        if (number <= 0)
            continue;
        const QRegularExpressionMatch match = timePattern.match(QString::fromLatin1(value));
        if (!match.hasMatch())
            continue;
        const auto field = [&](int index) { return match.captured(index).toLongLong(); };
        // Hours, minutes, seconds and milliseconds: "00:01:30.500" gives 90,500 ms.
        const int64_t milliseconds = ((field(1) * 60 + field(2)) * 60 + field(3)) * 1000 + field(4);

        // The number is padded to two digits, so "CHAPTER7TIME" also looks for "CHAPTER07NAME". A
        // missing or empty name becomes "Chapter 7".
        const auto name = entries.find(QString::asprintf("CHAPTER%02dNAME", number).toStdString());
        QString title = name != entries.end() ? DecodeUnmarkedText(AsBytes(name->second)) : QString();
        if (title.isEmpty())
            title = QString::asprintf("Chapter %d", number);
        chapters.emplace_back(milliseconds * kUnitsPerMillisecond, title);
    }
    return chapters;
}

// Writes a signature and two records, each a 16-bit kind and a 32-bit byte length before its
// content. The name is UTF-16 with a closing zero that its length includes; the data is copied
// undecoded. The name "en" with 100 bytes of data gives 5 + 12 + 106 = 123 bytes.
Bytes LegacySubtitlePacket(const QString& name, std::string_view data)
{
    constexpr uint16_t kNameRecord = 2;
    constexpr uint16_t kDataRecord = 4;
    Bytes packet;
    ByteWriter out(packet);
    // The explicit length keeps the closing zero, which a plain string view would leave out.
    out.Put(AsBytes(std::string_view("BRN2\0", 5)));
    out.U16LE(kNameRecord);
    out.U32LE(uint32_t(2 * (name.size() + 1)));
    for (const QChar c : name)
        out.U16LE(c.unicode());
    out.U16LE(0);
    out.U16LE(kDataRecord);
    out.U32LE(uint32_t(data.size()));
    out.Put(AsBytes(data));
    return packet;
}

} // namespace rm
