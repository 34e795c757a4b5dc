/*
 * Works out the DirectShow media types under which a track can be offered, from its codec
 * identifier, its private data and its video or audio settings. MediaTypesOf branches by track
 * type. For video and audio, an inner function picks the format by identifier, and an outer one
 * then adds what all formats of that kind share, such as frame duration, picture shape or sample
 * size. An empty list means that the track cannot be described, and the splitter then makes no pin
 * for it. The private data must already be expanded, since it is read and copied here as it
 * stands.
 */
#include "filters/containers/matroska/TrackTypes.h"

#include "filters/containers/matroska/Block.h"
#include "filters/splitters/base/StreamTypes.h"
#include "platform/base/ByteWriter.h"
#include "util/MediaTypes.h"

#include <span>

namespace matroska {
namespace {

using Types = std::vector<CMediaType>;

// Fits makers that can fail into functions that return lists: no type becomes an empty list, which
// callers read as unsupported.
Types Optional(std::optional<CMediaType> type)
{
    return type ? Types{*std::move(type)} : Types();
}

/// The four characters at `offset`, which the caller knows to be there.
uint32_t FourCCAt(const std::string& text, size_t offset)
{
    return ByteReader(AsBytes(std::string_view(text).substr(offset))).U32LE();
}

/// Codecs that no filter of ours decodes, under the codes by which the stock decoders know them. Their private data
/// is the codec's own configuration, as those decoders take it.
struct GenericCodec {
    std::string_view id;
    uint32_t code;
};

// Identifiers must match in full. CodedVideoTypes comes here last, after the codecs that need
// special handling.
constexpr GenericCodec kGenericVideoCodes[] = {
    {"V_MPEGH/ISO/HEVC", FourCC("hvc1")},
    {"V_VP8", FourCC("VP80")},
    {"V_VP9", FourCC("VP90")},
    {"V_AV1", FourCC("av01")},
    {"V_THEORA", FourCC("theo")},
    {"V_PRORES", FourCC("apcn")},
    {"V_MJPEG", FourCC("MJPG")},
    {"V_FFV1", FourCC("FFV1")},
};

// Most entries are four-character codes, but MPEG layer 1 has a 16-bit wave format tag, and
// GenericAudioTypes tells the two apart by size. The code for big-endian PCM is provisional, as
// the bit depth still has to refine it.
constexpr GenericCodec kGenericAudioCodes[] = {
    {"A_OPUS", FourCC("Opus")},   {"A_EAC3", FourCC("ec-3")},        {"A_ALAC", FourCC("alac")},
    {"A_TRUEHD", FourCC("mlpa")}, {"A_PCM/INT/BIG", FourCC("twos")}, {"A_MPEG/L1", WAVE_FORMAT_MPEG},
};

/// 0 for a codec that the table does not name.
uint32_t GenericCodeOf(std::span<const GenericCodec> table, const std::string& id)
{
    const auto codec = std::ranges::find(table, id, &GenericCodec::id);
    return codec != table.end() ? codec->code : 0;
}

// Video

BITMAPINFOHEADER BitmapOf(const Video& video, uint32_t compression)
{
    return {.biWidth = int32_t(video.pixelWidth), .biHeight = int32_t(video.pixelHeight), .biCompression = compression};
}

Types BitmapTypes(const BITMAPINFOHEADER& bitmap, ByteSpan extra)
{
    CMediaType type{MEDIATYPE_Video, SubtypeOfBitmap(bitmap, MEDIASUBTYPE_ARGB32)};
    type.SetFormat(VIDEOINFOHEADER{.bmiHeader = bitmap}, extra);
    return {type};
}

Types DiracTypes(const TrackEntry& track)
{
    // The aspect ratio is simply the coded size, which amounts to square pixels.
    const VIDEOINFOHEADER2 header{.dwPictAspectRatioX = track.video.pixelWidth,
                                  .dwPictAspectRatioY = track.video.pixelHeight,
                                  .bmiHeader = BitmapOf(track.video, 0)};
    CMediaType type{MEDIATYPE_Video, FourCCGuid(FourCC("vcrd")), FORMAT_DiracVideoInfo, ToBytes(BytesOf(header))};
    // The private data follows the header with its length in four bytes before it.
    Append(type.format, BytesOf(uint32_t(track.codecPrivate.size())));
    Append(type.format, track.codecPrivate);
    return {type};
}

// The order of the tests matters. "V_MPEG4/" is also a prefix of the AVC identifiers, so AVC has
// to be tried before it.
Types CodedVideoTypes(const TrackEntry& track)
{
    constexpr size_t kShortestAvcRecord = 6;
    constexpr std::string_view kRealVideo = "V_REAL/RV";
    const std::string& id = track.codecId;
    const auto width = int(track.video.pixelWidth);
    const auto height = int(track.video.pixelHeight);

    if (id == "V_MS/VFW/FOURCC") {
        // Here the private data is itself a bitmap header followed by the codec's extra bytes. If
        // it is too short to hold the header, the read overruns and the track gets no type.
        ByteReader in(track.codecPrivate);
        const auto bitmap = in.Read<BITMAPINFOHEADER>();
        return in.Overrun() ? Types() : BitmapTypes(bitmap, in.Rest());
    }
    if (id.starts_with("V_MPEG4/ISO/AVC") && track.codecPrivate.size() >= kShortestAvcRecord)
        return Optional(MakeAvcType(track.codecPrivate, width, height));
    if (id.starts_with("V_MPEG4/"))
        return {MakeSequenceHeaderType(FourCC("MP4V"), width, height, track.codecPrivate)};
    // The size test makes sure that a character follows the prefix. From "V_REAL/RV40" the '4' is
    // taken, which gives the code "RV40".
    if (id.starts_with(kRealVideo) && id.size() > kRealVideo.size()) {
        const std::string code = std::string("RV") + id[kRealVideo.size()] + '0';
        return BitmapTypes(BitmapOf(track.video, FourCCAt(code, 0)), track.codecPrivate);
    }
    if (id == "V_DIRAC")
        return DiracTypes(track);
    if (id == "V_MPEG2") {
        // If the private data yields a type, that one is used. Otherwise a bare type with only the
        // picture size is built below.
        if (std::optional<CMediaType> type = BuildMpeg2VideoType(track.codecPrivate, width, height))
            return {std::move(*type)};
        // Writers may leave the sequence header out of the private data: the stream repeats it before its key
        // frames, and the decoder reads it there.
        MPEG2VIDEOINFO info;
        info.hdr.bmiHeader.biWidth = width;
        info.hdr.bmiHeader.biHeight = height;
        CMediaType type{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
        type.SetFormat(info);
        return {type};
    }
    if (const uint32_t code = GenericCodeOf(kGenericVideoCodes, id))
        return BitmapTypes(BitmapOf(track.video, code), track.codecPrivate);
    return {};
}

REFERENCE_TIME FrameDuration(const TrackEntry& track)
{
    // An explicit frame rate wins over the track's default duration: 25 frames a second give
    // 10,000,000 / 25 = 400,000 units. With neither in the file the result is 0.
    return track.video.frameRate > 0 ? DivideByRate(kUnitsPerSecond, track.video.frameRate) : track.defaultDuration;
}

/// The same type in the longer block, which has room for the shape of the picture.
CMediaType WithAspect(const CMediaType& type, const Video& video)
{
    // The format is dereferenced without a test, so the type must hold a VIDEOINFOHEADER.
    // VideoTypes checks that before it calls.
    const VIDEOINFOHEADER& info = *type.Format<VIDEOINFOHEADER>();
    // The reference above points into the original, so replacing the copy's format leaves it
    // valid.
    CMediaType twin = type;
    twin.SetFormat(VIDEOINFOHEADER2{.AvgTimePerFrame = info.AvgTimePerFrame,
                                    .dwPictAspectRatioX = video.displayWidth,
                                    .dwPictAspectRatioY = video.displayHeight,
                                    .bmiHeader = info.bmiHeader},
                   type.BytesAfter<VIDEOINFOHEADER>());
    return twin;
}

// Finishes what CodedVideoTypes began. With a display size, a type in the short format yields two
// entries, first the one with the aspect ratio and then the plain one for filters that accept only
// the short format. Without a display size there is just the plain one.
Types VideoTypes(const TrackEntry& track)
{
    const REFERENCE_TIME frameDuration = FrameDuration(track);
    const bool hasAspect = track.video.displayWidth && track.video.displayHeight;
    Types types;
    for (CMediaType& type : CodedVideoTypes(track)) {
        if (auto* info = type.Format<VIDEOINFOHEADER>()) {
            // Must be set before WithAspect runs, since that copies the duration into the longer
            // header.
            info->AvgTimePerFrame = frameDuration;
            if (hasAspect)
                types.push_back(WithAspect(type, track.video));
        } else if (auto* mpeg = type.Format<MPEG2VIDEOINFO>()) {
            // A track without a duration of its own leaves the value already in the header alone.
            if (frameDuration)
                mpeg->hdr.AvgTimePerFrame = frameDuration;
            if (hasAspect) {
                mpeg->hdr.dwPictAspectRatioX = track.video.displayWidth;
                mpeg->hdr.dwPictAspectRatioY = track.video.displayHeight;
            }
        }
        // Comes after the twin has been made, because the type is moved away here.
        types.push_back(std::move(type));
    }
    return types;
}

// Audio

struct WaveCodec {
    std::string_view id;
    uint16_t formatTag;
    // Whether the track's private data is placed after the wave header. If not, it is left out of
    // the format.
    bool hasPrivateData;
};

// Matched in full, so "A_AAC" is found here with its configuration, while "A_AAC/MPEG4/LC" is not
// and goes on to NamedAacTypes.
constexpr WaveCodec kWaveCodecs[] = {
    {"A_MPEG/L3", WAVE_FORMAT_MPEGLAYER3, false},
    {"A_MPEG/L2", WAVE_FORMAT_MPEG, false},
    {"A_AC3", WAVE_FORMAT_DOLBY_AC3, false},
    {"A_DTS", WAVE_FORMAT_DTS, false},
    {"A_PCM/INT/LIT", WAVE_FORMAT_PCM, false},
    {"A_PCM/FLOAT/IEEE", WAVE_FORMAT_IEEE_FLOAT, false},
    {"A_AAC", WAVE_FORMAT_AAC, true},
    {"A_FLAC", WAVE_FORMAT_FLAC, true},
    {"A_WAVPACK4", kWavPackFormatTag, true},
    {"A_TTA1", 0x77A1, false},
};

uint32_t SampleRate(const Audio& audio)
{
    const double rate = audio.samplingFrequency;
    // Tested before the cast, as converting a double that does not fit is undefined. NaN fails the
    // comparison and also gives 0.
    return rate > 0 && rate < INT32_MAX ? uint32_t(rate) : 0;
}

CMediaType WaveType(const Audio& audio, uint16_t formatTag, ByteSpan extra = {})
{
    // Two channels of 16 bits give 4 bytes, and at 44,100 Hz that makes 176,400 bytes a second.
    // When the file states no bit depth, as compressed tracks may not, both values are 0.
    const auto blockAlign = uint16_t(audio.channels * audio.bitDepth / 8);
    CMediaType type{MEDIATYPE_Audio, FourCCGuid(formatTag)};
    type.SetFormat(WAVEFORMATEX{formatTag, uint16_t(audio.channels), SampleRate(audio), SampleRate(audio) * blockAlign,
                                blockAlign, uint16_t(audio.bitDepth), uint16_t(extra.size())},
                   extra);
    return type;
}

Types WaveCodecTypes(const TrackEntry& track, const WaveCodec& codec)
{
    const CMediaType type =
        WaveType(track.audio, codec.formatTag, codec.hasPrivateData ? track.codecPrivate : ByteSpan());
    if (codec.formatTag != WAVE_FORMAT_FLAC)
        return {type};
    // FLAC is offered under two subtypes with the same format block, the framed one first.
    CMediaType framed = type;
    framed.subtype = MEDIASUBTYPE_FLAC_FRAMED;
    return {framed, type};
}

Types VorbisTypes(const TrackEntry& track)
{
    constexpr uint32_t kUnknownBitRate = UINT32_MAX;
    const Audio& audio = track.audio;
    // Vorbis keeps its setup headers laced together in the private data. If they cannot be split,
    // no type is offered at all.
    const std::vector<ByteSpan> headers = SplitXiphLace(track.codecPrivate);
    if (headers.empty())
        return {};

    // The first type carries the headers in its format and is left out if it cannot be built. The
    // second, older format has no room for them and is always added.
    Types types = Optional(MakeVorbisType(audio.channels, SampleRate(audio), audio.bitDepth, headers));
    types.push_back({MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis});
    types.back().SetFormat(VORBISFORMAT{uint16_t(audio.channels), 0, SampleRate(audio), kUnknownBitRate,
                                        kUnknownBitRate, kUnknownBitRate});
    return types;
}

Types AcmTypes(const TrackEntry& track)
{
    // The private data is a complete wave header, so the track's own channel count and sampling
    // rate are not used. The subtype has to wait until the tag can be read from it.
    CMediaType type{MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, track.codecPrivate};
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (!wave)
        return {};
    type.subtype = FourCCGuid(wave->wFormatTag);
    return {type};
}

/// Early files name the AAC profile in the identifier and carry no configuration.
Types NamedAacTypes(const TrackEntry& track)
{
    constexpr int kReplicated = -1;
    constexpr size_t kCoreConfigSize = 2;
    // The first row found anywhere in the identifier wins. "A_AAC/MPEG4/LC/SBR" contains both
    // "/SBR" and "/LC", so "/SBR" has to stand before "/LC" or the replicated band would go
    // unnoticed.
    constexpr std::pair<std::string_view, int> kProfiles[] = {
        {"/MAIN", 0}, {"/SBR", kReplicated}, {"/LC", 1}, {"/SSR", 2}, {"/LTP", 3}};
    const auto profile = std::ranges::find_if(
        kProfiles, [&](const auto& row) { return track.codecId.find(row.first) != std::string::npos; });
    if (profile == std::end(kProfiles))
        return {};

    // The AAC configuration has four bits for the channels, hence the mask.
    const Bytes config = BuildAacConfig(profile->second, int(SampleRate(track.audio)), int(track.audio.channels & 0xF));
    // The first two bytes describe the core stream alone, and whatever follows them is the
    // extension for the replicated band.
    const CMediaType core = WaveType(track.audio, WAVE_FORMAT_AAC, ByteSpan(config).first(kCoreConfigSize));
    if (profile->second != kReplicated)
        return {core};
    // Spectral band replication doubles the output rate, so a track at 24,000 Hz is offered at
    // 48,000 Hz with the full configuration first. The core type follows for decoders that do not
    // know the extension.
    Audio doubled = track.audio;
    doubled.samplingFrequency *= 2;
    return {WaveType(doubled, WAVE_FORMAT_AAC, config), core};
}

/// Matroska keeps only the decoder's "magic cookie"; the decoder wants it in the box that MP4 files have.
Bytes AlacBox(ByteSpan cookie)
{
    // Size, name and version with flags take four bytes each. The size field counts the header
    // too, so a cookie of 24 bytes gives 36.
    constexpr size_t kBoxHeaderSize = 12;
    Bytes box;
    ByteWriter out(box);
    out.U32BE(uint32_t(kBoxHeaderSize + cookie.size()));
    out.U32BE(FourCCBE("alac"));
    out.U32BE(0); // version and flags
    out.Put(cookie);
    return box;
}

/// Big-endian PCM has a code for each depth.
uint32_t BigEndianPcmCode(uint32_t bits)
{
    // Only 24 and 32 bits have codes of their own. Any other depth, including an unknown one, is
    // treated like 16 bits.
    return bits == 24 ? FourCC("in24") : bits == 32 ? FourCC("in32") : FourCC("twos");
}

Types GenericAudioTypes(const TrackEntry& track, uint32_t code)
{
    if (code == FourCC("twos"))
        code = BigEndianPcmCode(uint32_t(track.audio.bitDepth));
    // A value that fits in 16 bits is a wave format tag and goes into the header. Four-character
    // codes are larger and can only be expressed by the subtype, so below the tag stays 0 and the
    // subtype is replaced.
    if (code <= UINT16_MAX)
        return {WaveType(track.audio, uint16_t(code))};
    const Bytes extra = code == FourCC("alac") ? AlacBox(track.codecPrivate) : ToBytes(track.codecPrivate);
    CMediaType type = WaveType(track.audio, 0, extra);
    type.subtype = FourCCGuid(code);
    return {type};
}

// Full matches in the wave table come first, then identifiers with rules of their own, then the
// generic codes. RealAudio is what remains, and anything else gets no type.
Types CodedAudioTypes(const TrackEntry& track)
{
    constexpr std::string_view kRealAudio = "A_REAL/";
    const std::string& id = track.codecId;
    if (const auto codec = std::ranges::find(kWaveCodecs, id, &WaveCodec::id); codec != std::end(kWaveCodecs))
        return WaveCodecTypes(track, *codec);
    if (id == "A_VORBIS")
        return VorbisTypes(track);
    if (id == "A_MS/ACM")
        return AcmTypes(track);
    if (id.starts_with("A_AAC/"))
        return NamedAacTypes(track);
    if (const uint32_t code = GenericCodeOf(kGenericAudioCodes, id))
        return GenericAudioTypes(track, code);
    // Four characters must follow the prefix, because FourCCAt does not check. "A_REAL/COOK" gives
    // the code "COOK".
    if (!id.starts_with(kRealAudio) || id.size() < kRealAudio.size() + sizeof(uint32_t))
        return {};

    CMediaType type = WaveType(track.audio, 0);
    type.subtype = FourCCGuid(FourCCAt(id, kRealAudio.size()));
    type.bTemporalCompression = true;
    // Added behind the finished wave header, whose count of extra bytes therefore stays 0.
    Append(type.format, track.codecPrivate);
    return {type};
}

Types AudioTypes(const TrackEntry& track)
{
    constexpr uint32_t kSampleSize = 256'000;
    Types types = CodedAudioTypes(track);
    for (CMediaType& type : types)
        type.SetSampleSize(kSampleSize);
    return types;
}

// Subtitles

Types SubtitleTypes(const TrackEntry& track)
{
    using Codec = std::pair<std::string_view, GUID>;
    // Most formats appear under two identifiers, with and without "TEXT/", and both lead to the
    // same subtype.
    constexpr Codec kCodecs[] = {
        {"S_TEXT/UTF8", MEDIASUBTYPE_UTF8},         {"S_VOBSUB", MEDIASUBTYPE_VOBSUB},
        {"S_TEXT/SSA", MEDIASUBTYPE_SSA},           {"S_SSA", MEDIASUBTYPE_SSA},
        {"S_TEXT/ASS", MEDIASUBTYPE_ASS},           {"S_ASS", MEDIASUBTYPE_ASS},
        {"S_TEXT/SSF", MEDIASUBTYPE_SSF},           {"S_SSF", MEDIASUBTYPE_SSF},
        {"S_TEXT/USF", MEDIASUBTYPE_USF},           {"S_USF", MEDIASUBTYPE_USF},
        {"S_HDMV/PGS", MEDIASUBTYPE_HDMV_SUBTITLE},
    };
    // Plain text has no subtype and no format block, so the track's language, name and private
    // data are not passed on in the type.
    if (track.codecId == "S_TEXT/ASCII")
        return {{MEDIATYPE_Text, GUID_NULL, FORMAT_None}};
    const auto codec = std::ranges::find(kCodecs, track.codecId, &Codec::first);
    if (codec == std::end(kCodecs))
        return {};
    // Writers leave the language out when it is the format's default.
    const std::string language = track.language.empty() ? "eng" : track.language;
    return {MakeSubtitleType(codec->second, language, track.name, track.codecPrivate)};
}

} // namespace

std::vector<CMediaType> MediaTypesOf(const TrackEntry& track)
{
    // The track type is cast from a number in the file and may match no enumerator. Such a track
    // falls out of the switch and gets an empty list.
    switch (track.type) {
    case TrackType::Video:
        return VideoTypes(track);
    case TrackType::Audio:
        return AudioTypes(track);
    case TrackType::Subtitle:
        return SubtitleTypes(track);
    }
    return {};
}

} // namespace matroska
