/*
 * Translates FFmpeg's stream descriptions into DirectShow media types and back, and opens decoders
 * from the parameters. MediaTypeOf picks a subtype through SubtypeOf, which accepts a code only if
 * CodecOf reads it back as the same codec, so the two directions depend on the same tables. A
 * codec without such a code travels as a private GUID that carries its FFmpeg id.
 * CodecParametersOf finds the codec first, then fills in the details, and for PCM settles the
 * exact codec last. H.264 parameter sets are unpacked by SetAvcFormat and packed again by
 * AvcRecordOf.
 */
#include "platform/stock/ffmpeg/CodecTypes.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/stock/ffmpeg/BareFrames.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

namespace ffmpeg {
namespace {

// The first field is a placeholder that CodecIdSubtype replaces with an AVCodecID; the other
// fields mark the GUID as one of these.
constexpr GUID kCodecIdSubtype = "00000000-6C61-4D7E-9B1F-52A4C3E07D11"_guid;
/// H.264 as Blu-ray demultiplexers name it.
constexpr GUID kBluRayAvcSubtype = "8D2D71CB-243F-45E3-B2D8-5FD7967EC09B"_guid;

constexpr uint8_t kAvcRecordVersion = 1;
// These two bits hold the size of a unit's length field less one: 3 stands for four bytes.
constexpr uint8_t kAvcLengthSizeBits = 0x03;
constexpr uint8_t kAvcSetCountBits = 0x1F;
constexpr uint8_t kAvcUnitTypeBits = 0x1F;
constexpr uint8_t kAvcSequenceSet = 7;
// A four-byte big-endian size, which counts the header itself, and a four-byte name.
constexpr size_t kBoxHeaderSize = 8;
constexpr uint32_t kAmvCode = FourCC("AMVV");

/// Codes that our splitters use and FFmpeg's own tables lack, or take for another codec's in other letter case.
constexpr std::pair<uint32_t, AVCodecID> kOtherCodes[] = {
    {FourCC("ASWF"), AV_CODEC_ID_ADPCM_SWF}, {FourCC("NELL"), AV_CODEC_ID_NELLYMOSER},
    {FourCC("s263"), AV_CODEC_ID_H263},      {kAmvCode, AV_CODEC_ID_AMV},
    {0x5756, AV_CODEC_ID_WAVPACK},           {0x77A1, AV_CODEC_ID_TTA},
};

/// The commonest codes, which FFmpeg's tables give these codecs, known here: those tables are the container library's,
/// and opening it, with the two dozen libraries that it brings, held up the start of a film's first decoder.
constexpr std::pair<uint32_t, AVCodecID> kUsualVideoCodes[] = {
    {FourCC("H264"), AV_CODEC_ID_H264}, {FourCC("h264"), AV_CODEC_ID_H264}, {FourCC("X264"), AV_CODEC_ID_H264},
    {FourCC("x264"), AV_CODEC_ID_H264}, {FourCC("avc1"), AV_CODEC_ID_H264}, {FourCC("AVC1"), AV_CODEC_ID_H264},
};
constexpr uint32_t kWaveAac = 0x00FF;
constexpr std::pair<uint32_t, AVCodecID> kUsualAudioCodes[] = {
    {kWaveAac, AV_CODEC_ID_AAC},
    {FourCC("mp4a"), AV_CODEC_ID_AAC},
};

/// Where an MP4 sample entry keeps a codec's private data: in a box, from an offset on.
struct PrivateBox {
    AVCodecID codec;
    std::string_view name;
    // Counted from the start of the box, header included. With 0 the header stays in, as FFmpeg's
    // ALAC decoder expects; FLAC's 16 also passes over the version field and the header of the
    // first metadata block.
    size_t offset;
};

constexpr PrivateBox kPrivateBoxes[] = {
    {AV_CODEC_ID_H264, "avcC", kBoxHeaderSize},     {AV_CODEC_ID_HEVC, "hvcC", kBoxHeaderSize},
    {AV_CODEC_ID_AV1, "av1C", kBoxHeaderSize},      {AV_CODEC_ID_ALAC, "alac", 0},
    {AV_CODEC_ID_FLAC, "dfLa", kBoxHeaderSize + 8}, {AV_CODEC_ID_QDM2, "wave", kBoxHeaderSize},
    {AV_CODEC_ID_QDMC, "wave", kBoxHeaderSize},     {AV_CODEC_ID_SVQ3, "SMI ", 0},
};

using TagTables = std::array<const AVCodecTag*, 3>;

TagTables TagsOf(AVMediaType kind)
{
    // Two of the three elements are set, and the null left in the third ends the list for FFmpeg's
    // lookup.
    if (kind == AVMEDIA_TYPE_VIDEO)
        return {avformat_get_riff_video_tags(), avformat_get_mov_video_tags()};
    return {avformat_get_riff_audio_tags(), avformat_get_mov_audio_tags()};
}

GUID CodecIdSubtype(uint32_t codec)
{
    GUID subtype = kCodecIdSubtype;
    subtype.Data1 = codec;
    return subtype;
}

AVCodecID CodecOf(AVMediaType kind, const GUID& subtype)
{
    // Rebuilding the GUID from its own first field compares all the other fields at once. Ids from
    // the first subtitle codec upwards are refused, as they are neither video nor audio.
    if (subtype == CodecIdSubtype(subtype.Data1))
        return subtype.Data1 < AV_CODEC_ID_FIRST_SUBTITLE ? AVCodecID(subtype.Data1) : AV_CODEC_ID_NONE;
    if (subtype == MEDIASUBTYPE_FLAC_FRAMED)
        return AV_CODEC_ID_FLAC;
    if (subtype == kBluRayAvcSubtype)
        return AV_CODEC_ID_H264;
    if (!IsFourCCGuid(subtype))
        return AV_CODEC_ID_NONE;
    // This has to come before FFmpeg's lookup, which also accepts a code that differs only in
    // letter case and could answer with another codec.
    for (const auto& [code, codec] : kOtherCodes) {
        if (code == subtype.Data1)
            return codec;
    }
    std::span<const std::pair<uint32_t, AVCodecID>> usual;
    if (kind == AVMEDIA_TYPE_VIDEO)
        usual = kUsualVideoCodes;
    else if (kind == AVMEDIA_TYPE_AUDIO)
        usual = kUsualAudioCodes;
    // A match here returns before TagsOf is called, and so without touching the container library.
    for (const auto& [code, codec] : usual) {
        if (code == subtype.Data1)
            return codec;
    }
    return av_codec_get_id(TagsOf(kind).data(), subtype.Data1);
}

/// The first of the codes that leads back to the codec.
GUID SubtypeOf(const AVCodecParameters& codec, std::initializer_list<uint32_t> codes)
{
    // Codes are tried in the caller's order. A 0 means that no tag is known, and a code that
    // CodecOf gives to another codec is passed over, since the decoder side would then open the
    // wrong one.
    for (const uint32_t code : codes) {
        if (code != 0 && CodecOf(codec.codec_type, FourCCGuid(code)) == codec.codec_id)
            return FourCCGuid(code);
    }
    return CodecIdSubtype(codec.codec_id);
}

uint32_t UsualCodeOf(const AVCodecParameters& codec)
{
    // Only the RIFF table is asked, not the QuickTime one. A codec that it lacks gives 0, which
    // SubtypeOf skips.
    const AVCodecTag* const riffTags[] = {TagsOf(codec.codec_type).front(), nullptr};
    return av_codec_get_tag(riffTags, codec.codec_id);
}

ByteSpan PrivateDataOf(const AVCodecParameters& codec)
{
    return {codec.extradata, size_t(codec.extradata_size)};
}

// From a stream to a type

void SetAvcFormat(CMediaType& type, const VIDEOINFOHEADER2& header, ByteSpan record)
{
    // The record starts with version, profile, compatibility, level and length size, a byte each.
    // The version was tested by the caller, which also makes sure that the record is not empty.
    // The compatibility byte is dropped, and AvcRecordOf writes 0 in its place.
    ByteReader in(record.subspan(1));
    MPEG2VIDEOINFO info{header};
    info.dwProfile = in.U8();
    in.Skip(1);
    info.dwLevel = in.U8();
    // Here dwFlags is the size of the length before each unit: a byte of 0xFF gives 3 + 1 = 4.
    info.dwFlags = (in.U8() & kAvcLengthSizeBits) + 1;

    Bytes sets;
    ByteWriter out(sets);
    // The first pass copies the sequence sets, whose count has five bits (0xE1 means one), and the
    // second the picture sets, whose count fills its byte. The counts themselves are left out, so
    // the result is a plain run of sets behind two-byte lengths. A truncated record ends the loop
    // by its overrun.
    for (const uint8_t countBits : {kAvcSetCountBits, uint8_t(0xFF)}) {
        for (int count = in.U8() & countBits; count > 0 && !in.Overrun(); --count) {
            const ByteSpan set = in.Take(in.U16BE());
            out.U16BE(uint16_t(set.size()));
            out.Put(set);
        }
    }
    info.cbSequenceHeader = uint32_t(sets.size());
    type.subtype = MEDIASUBTYPE_AVC1;
    info.hdr.bmiHeader.biCompression = type.subtype.Data1;
    type.SetFormat(info, sets);
}

CMediaType VideoTypeOf(const AVStream& stream)
{
    const AVCodecParameters& codec = *stream.codecpar;
    const ByteSpan privateData = PrivateDataOf(codec);
    CMediaType type{MEDIATYPE_Video, CodecIdSubtype(codec.codec_id)};
    // Raw video keeps the subtype with the codec id, and its pixel format travels in biCompression
    // as the stream's tag. For others the AMV code comes first, but it leads back to AMV alone, so
    // any other codec goes on to its own tag and then the RIFF one.
    if (codec.codec_id != AV_CODEC_ID_RAWVIDEO)
        type.subtype = SubtypeOf(codec, {kAmvCode, codec.codec_tag, UsualCodeOf(codec)});
    type.SetSampleSize(0);
    type.bTemporalCompression = true;

    // The average rate is preferred, and the base rate stands in when it is unknown. The frame
    // time below is the inverse: 25/1 gives a twenty-fifth of a second.
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // The container's pixel shape wins over the codec's when both are given.
    const AVRational pixel =
        stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : codec.sample_aspect_ratio;
    const QSize aspect = PictureAspect({codec.width, codec.height}, pixel);
    const VIDEOINFOHEADER2 header{
        .dwBitRate = uint32_t(codec.bit_rate),
        .AvgTimePerFrame = MulDiv(kUnitsPerSecond, rate.den, rate.num),
        .dwPictAspectRatioX = uint32_t(aspect.width()),
        .dwPictAspectRatioY = uint32_t(aspect.height()),
        .bmiHeader =
            {
                .biSize = uint32_t(sizeof(BITMAPINFOHEADER) + privateData.size()),
                .biWidth = codec.width,
                .biHeight = codec.height,
                .biPlanes = 1,
                .biBitCount = uint16_t(codec.bits_per_coded_sample),
                .biCompression = IsFourCCGuid(type.subtype) ? type.subtype.Data1 : codec.codec_tag,
            },
    };

    // Only an H.264 record that begins with version 1 can be taken apart; data with start codes
    // begins with 0 and is passed on as it is. Pixels that are not square need the second header
    // version, because VIDEOINFOHEADER has no fields for the aspect ratio.
    if (codec.codec_id == AV_CODEC_ID_H264 && !privateData.empty() && privateData[0] == kAvcRecordVersion)
        SetAvcFormat(type, header, privateData);
    else if (pixel.num > 0 && pixel.num != pixel.den)
        type.SetFormat(header, privateData);
    else
        type.SetFormat(VIDEOINFOHEADER{{}, {}, header.dwBitRate, 0, header.AvgTimePerFrame, header.bmiHeader},
                       privateData);
    return type;
}

/// The little-endian integer PCM codec of a depth.
AVCodecID PlainPcmCodec(int bits)
{
    constexpr AVCodecID kBySize[] = {AV_CODEC_ID_NONE, AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE,
                                     AV_CODEC_ID_PCM_S32LE};
    // Rounds up to whole bytes: 20 bits give 27 / 8 = 3, the 24-bit codec. A depth of 0 gives no
    // codec, and so does 64, whose 8 lies past the table.
    const size_t size = size_t(bits + 7) / 8;
    return size < std::size(kBySize) ? kBySize[size] : AV_CODEC_ID_NONE;
}

CMediaType AudioTypeOf(const AVCodecParameters& codec)
{
    const int pcmBits = av_get_exact_bits_per_sample(codec.codec_id);
    // Holds only for unsigned 8-bit and little-endian 16-, 24- and 32-bit PCM. Compressed codecs
    // without a fixed depth report 0 bits, which maps to no codec, and big-endian PCM differs from
    // the plain codec of its depth.
    if (codec.codec_id == PlainPcmCodec(pcmBits)) {
        return PcmFormat{codec.sample_rate, codec.ch_layout.nb_channels, pcmBits, false, ChannelMaskOf(codec.ch_layout)}
            .ToMediaType();
    }

    const uint32_t usualCode = UsualCodeOf(codec);
    CMediaType type{MEDIATYPE_Audio, CodecIdSubtype(codec.codec_id)};
    // Each of these two tags stands for several PCM codecs, so they are not used for what remains
    // here. The subtype then carries the exact id and the format tag is 0, which keeps
    // DescribeAudio from choosing a codec by depth.
    if (usualCode != WAVE_FORMAT_PCM && usualCode != WAVE_FORMAT_IEEE_FLOAT)
        type.subtype = SubtypeOf(codec, {usualCode});
    type.SetSampleSize(0);

    const ByteSpan privateData = PrivateDataOf(codec);
    // The format tag has room for the lower half of a four-character code only; the subtype keeps
    // the whole of it.
    const WAVEFORMATEX wave{
        .wFormatTag = uint16_t(IsFourCCGuid(type.subtype) ? type.subtype.Data1 : 0),
        .nChannels = uint16_t(codec.ch_layout.nb_channels),
        .nSamplesPerSec = uint32_t(codec.sample_rate),
        .nAvgBytesPerSec = uint32_t(codec.bit_rate / 8),
        .nBlockAlign = uint16_t(codec.block_align),
        .wBitsPerSample = uint16_t(codec.bits_per_coded_sample),
        .cbSize = uint16_t(privateData.size()),
    };
    type.SetFormat(wave, privateData);
    return type;
}

// From a type to a decoder's parameters

void SetPrivateData(AVCodecParameters& codec, ByteSpan data)
{
    if (data.empty())
        return;
    // FFmpeg's bit readers may read past the end, so the data needs zeroed padding behind it,
    // which extradata_size must not count. The memory has to come from FFmpeg's allocator, because
    // the parameters free it with theirs. Any earlier pointer is overwritten, so this is called
    // once for each codec.
    codec.extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    codec.extradata_size = int(data.size());
    std::ranges::copy(data, codec.extradata);
}

/// The first box of a name inside a sample entry; empty when there is none.
ByteSpan FindBox(ByteSpan entry, std::string_view name)
{
    constexpr size_t kSizeField = 4;
    // The search begins at byte 12, past the entry's own size and name and the size field of the
    // first box inside. An "alac" entry therefore finds the "alac" box within it and not itself.
    const size_t at = AsText(entry).find(name, kBoxHeaderSize + kSizeField);
    if (at == std::string_view::npos)
        return {};
    // The size stands before the name, so the box starts four bytes earlier. A size beyond the
    // entry is cut to what is there.
    const ByteSpan rest = entry.subspan(at - kSizeField);
    return rest.first(std::min<size_t>(ByteReader(rest).U32BE(), rest.size()));
}

/// The MP4 splitter passes on a track's whole sample entry, where other splitters give the private data alone.
ByteSpan Unwrapped(const AVCodecParameters& codec, ByteSpan data)
{
    ByteReader in(data);
    const uint32_t size = in.U32BE();
    // The name is read in little-endian order to match the way FourCC codes are stored. Data
    // counts as a sample entry only if its size is plausible and its name leads to the very codec
    // already found; anything else is returned untouched as private data.
    const AVCodecID named = CodecOf(codec.codec_type, FourCCGuid(in.U32LE()));
    if (size < kBoxHeaderSize || size > data.size() || named != codec.codec_id)
        return data;
    const auto* place = std::ranges::find(kPrivateBoxes, codec.codec_id, &PrivateBox::codec);
    // An entry for a codec that is not in the table holds nothing to pass to the decoder.
    if (place == std::end(kPrivateBoxes))
        return {};
    const ByteSpan box = FindBox(data, place->name);
    // When the box is absent or has nothing past the offset, the decoder gets the whole entry.
    return box.size() > place->offset ? box.subspan(place->offset) : data;
}

/// The decoder configuration record for parameter sets that each follow their length.
Bytes AvcRecordOf(const MPEG2VIDEOINFO& info, ByteSpan sets)
{
    std::vector<ByteSpan> sequenceSets;
    std::vector<ByteSpan> pictureSets;
    // Empty sets are dropped, since the first byte of each is read for its type: 0x67 & 0x1F = 7
    // is a sequence set, while 0x68 gives 8 and goes with the picture sets.
    for (ByteReader in(sets); !in.AtEnd();) {
        if (const ByteSpan set = in.Take(in.U16BE()); !set.empty())
            ((set[0] & kAvcUnitTypeBits) == kAvcSequenceSet ? sequenceSets : pictureSets).push_back(set);
    }

    // Undoes the + 1 of SetAvcFormat: a dwFlags of 4 is stored as 3. The caller makes sure that it
    // is not 0.
    Bytes record{kAvcRecordVersion, uint8_t(info.dwProfile), 0, uint8_t(info.dwLevel),
                 uint8_t((info.dwFlags - 1) & kAvcLengthSizeBits)};
    ByteWriter out(record);
    for (const auto* group : {&sequenceSets, &pictureSets}) {
        out.U8(uint8_t(group->size()));
        for (const ByteSpan set : *group) {
            out.U16BE(uint16_t(set.size()));
            out.Put(set);
        }
    }
    return record;
}

bool DescribeVideo(AVCodecParameters& codec, const CMediaType& type)
{
    const std::optional<VideoBlock> block = VideoBlock::Of(type);
    if (!block)
        return false;
    const BITMAPINFOHEADER& bitmap = block->header.bmiHeader;
    // For raw video this tag is what names the pixel format.
    codec.codec_tag = bitmap.biCompression;
    codec.width = block->StoredSize().width();
    codec.height = block->StoredSize().height();
    codec.bits_per_coded_sample = bitmap.biBitCount;

    const auto* mpeg = type.Format<MPEG2VIDEOINFO>();
    // A dwFlags of 0 gives no length size, and MEDIASUBTYPE_H264 stands for a stream with start
    // codes. A record would tell the decoder to expect lengths before the units, so neither gets
    // one.
    if (codec.codec_id == AV_CODEC_ID_H264 && mpeg && mpeg->dwFlags != 0 && type.subtype != MEDIASUBTYPE_H264)
        SetPrivateData(codec, AvcRecordOf(*mpeg, block->privateData));
    else
        SetPrivateData(codec, Unwrapped(codec, block->privateData));
    return true;
}

/// QuickTime's "lpcm" entry states the layout in flags.
AVCodecID FlaggedPcmCodec(int bits, ByteSpan sampleEntry)
{
    constexpr size_t kFlagsOffset = 60;
    constexpr uint32_t kFloat = 1;
    constexpr uint32_t kBigEndian = 2;
    constexpr uint32_t kSigned = 4;
    constexpr AVCodecID kSignedBigEndian[] = {AV_CODEC_ID_NONE, AV_CODEC_ID_PCM_S8, AV_CODEC_ID_PCM_S16BE,
                                              AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_S32BE};

    ByteReader in(sampleEntry);
    in.Skip(kFlagsOffset);
    const uint32_t flags = in.U32BE();
    // Floating point is decided first, because the sign flag does not matter to it.
    if (flags & kFloat)
        return av_get_pcm_codec(bits == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT, (flags & kBigEndian) != 0);
    const size_t size = size_t(bits) / 8;
    // Single bytes have no order, so their sign decides: 8 bits with the signed flag become
    // PCM_S8, without it PCM_U8. For wider samples the order decides: 16 bits with the big-endian
    // flag become PCM_S16BE.
    const bool isPlain = !(flags & (size == 1 ? kSigned : kBigEndian));
    return isPlain || size >= std::size(kSignedBigEndian) ? PlainPcmCodec(bits) : kSignedBigEndian[size];
}

/// One code stands for several kinds of PCM, which the depth or the sample entry tells apart.
AVCodecID ExactPcmCodec(AVCodecID codec, int bits, ByteSpan sampleEntry)
{
    // QuickTime's "enda" box holds a 16-bit number, and its last byte tells whether the samples
    // are little-endian. Without the box, the 24- and 32-bit cases below come out big-endian,
    // whichever order the codec had on entry.
    const ByteSpan order = FindBox(sampleEntry, "enda");
    const bool littleEndian = order.size() > kBoxHeaderSize && order.back() != 0;
    switch (codec) {
    case AV_CODEC_ID_PCM_S16BE:
        // The 16-bit codecs are also what a code for signed samples of any depth leads to, so the
        // depth corrects them.
        return bits == 8 ? AV_CODEC_ID_PCM_S8 : bits == 24 ? AV_CODEC_ID_PCM_S24BE : codec;
    case AV_CODEC_ID_PCM_S16LE:
        return bits == 8 ? AV_CODEC_ID_PCM_S8 : codec;
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S24LE:
        return littleEndian ? AV_CODEC_ID_PCM_S24LE : AV_CODEC_ID_PCM_S24BE;
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_S32LE:
        return littleEndian ? AV_CODEC_ID_PCM_S32LE : AV_CODEC_ID_PCM_S32BE;
    case AV_CODEC_ID_PCM_F32BE:
        return littleEndian ? AV_CODEC_ID_PCM_F32LE : codec;
    case AV_CODEC_ID_PCM_F64BE:
        return littleEndian ? AV_CODEC_ID_PCM_F64LE : codec;
    default:
        return codec;
    }
}

bool DescribeAudio(AVCodecParameters& codec, const CMediaType& type)
{
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (!wave)
        return false;
    ByteSpan extra = type.BytesAfter<WAVEFORMATEX>();
    uint32_t mask = 0;
    // An extensible header names the codec in its SubFormat, which replaces what the subtype gave,
    // and private data starts after the longer structure. For a plain header the mask stays 0.
    if (const auto* extensible = type.Format<WAVEFORMATEXTENSIBLE>();
        extensible && wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        codec.codec_id = CodecOf(codec.codec_type, GUID(extensible->SubFormat));
        mask = extensible->dwChannelMask;
        extra = type.BytesAfter<WAVEFORMATEXTENSIBLE>();
    }
    codec.sample_rate = int(wave->nSamplesPerSec);
    codec.ch_layout = ChannelLayoutOf(wave->nChannels, mask);
    codec.bit_rate = int64_t(wave->nAvgBytesPerSec) * 8;
    codec.block_align = wave->nBlockAlign;
    codec.bits_per_coded_sample = wave->wBitsPerSample;
    // TTA without private data gets a header built from the wave format, here for a stream that
    // ends in a whole frame.
    if (codec.codec_id == AV_CODEC_ID_TTA && extra.empty())
        SetPrivateData(codec, TtaHeader(*wave, 0));
    else
        SetPrivateData(codec, Unwrapped(codec, extra));

    // The exact PCM codec is chosen only after the private data is set: Unwrapped recognizes a
    // sample entry by comparing its name with codec_id, and a changed id would no longer match.
    // The functions below still read the whole entry from `extra`.
    if (type.subtype == MEDIASUBTYPE_PCM || wave->wFormatTag == WAVE_FORMAT_PCM)
        codec.codec_id = PlainPcmCodec(wave->wBitsPerSample);
    else if (type.subtype == FourCCGuid(FourCC("lpcm")))
        codec.codec_id = FlaggedPcmCodec(wave->wBitsPerSample, extra);
    else if (IsFourCCGuid(type.subtype))
        codec.codec_id = ExactPcmCodec(codec.codec_id, wave->wBitsPerSample, extra);
    return true;
}

} // namespace

std::optional<CMediaType> MediaTypeOf(const AVStream& stream)
{
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return VideoTypeOf(stream);
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        return AudioTypeOf(*stream.codecpar);
    // Subtitles, data and attachments have no type here.
    return std::nullopt;
}

Owned<AVCodecParameters> CodecParametersOf(const CMediaType& type)
{
    const bool isVideo = type.majortype == MEDIATYPE_Video;
    if (!isVideo && type.majortype != MEDIATYPE_Audio)
        return nullptr;
    Owned<AVCodecParameters> codec(avcodec_parameters_alloc());
    codec->codec_type = isVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    codec->codec_id = CodecOf(codec->codec_type, type.subtype);
    const bool described = isVideo ? DescribeVideo(*codec, type) : DescribeAudio(*codec, type);
    // The codec is tested after the description, because DescribeAudio may replace it. This
    // refuses an unknown codec, and also a private GUID whose id belongs to the other kind, such
    // as an audio codec under a video type.
    if (!described || avcodec_get_type(codec->codec_id) != codec->codec_type)
        return nullptr;
    return codec;
}

Owned<AVCodecContext> OpenDecoder(const AVCodecParameters& parameters,
                                  const std::function<void(AVCodecContext&)>& configure)
{
    SilenceLog();
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    Owned<AVCodecContext> context(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0)
        return nullptr;
    // The time base and the caller's settings go in after the parameters are copied, which would
    // overwrite fields they share, and before avcodec_open2, which reads them when it sets up the
    // decoder.
    context->pkt_timebase = kReferenceTimeBase;
    if (configure)
        configure(*context);
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        return nullptr;
    return context;
}

} // namespace ffmpeg
