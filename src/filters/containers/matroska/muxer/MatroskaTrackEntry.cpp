// What each connection type becomes in the file: codec ID, private data and the description of the pictures or the
// sound. Every count and offset in a format block is checked against the block's length.

#include "filters/containers/matroska/muxer/MatroskaMuxer.h"
#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/graph/FormatBlocks.h"

#include <cmath>

using namespace MatroskaWriter;

namespace {

// Values of Matroska's TrackType element. They go into the file as they are, so changing one
// changes how players sort the track.
constexpr uint64_t kVideoTrack = 1;
constexpr uint64_t kAudioTrack = 2;
constexpr uint64_t kSubtitleTrack = 0x11;

/// The text with the zero byte that readers of our files have always seen after it.
Bytes CodecId(std::string_view id)
{
    Bytes bytes(id.begin(), id.end());
    bytes.push_back(0);
    return bytes;
}

std::string FourCCText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char(code >> (8 * i));
    return text;
}

// Codec ID and private data are left to the caller. A frame time of zero or less leaves both rate
// elements unset, which also keeps zero out of the division below.
void DescribePictures(TrackEntry& entry, const BITMAPINFOHEADER& bitmap, REFERENCE_TIME timePerFrame)
{
    entry.TrackType.Set(kVideoTrack);
    entry.DescType = TrackEntry::Kind::Video;
    if (timePerFrame > 0) {
        // The frame time counts units of 100 ns, the element nanoseconds: 400000 becomes 40000000,
        // and 10000000 / 400000 gives 25 pictures a second.
        entry.DefaultDuration.Set(uint64_t(timePerFrame) * 100);
        entry.v.FramePerSec.Set(float(10'000'000.0 / double(timePerFrame)));
    }
    entry.v.PixelWidth.Set(uint64_t(std::max(bitmap.biWidth, 0)));
    // Top-down bitmaps have a negative height. Widening to 64 bits before taking the absolute
    // value keeps the lowest 32-bit number from overflowing.
    entry.v.PixelHeight.Set(uint64_t(std::abs(int64_t(bitmap.biHeight))));
}

void SetAspect(TrackEntry& entry, const VIDEOINFOHEADER2& info)
{
    if (info.dwPictAspectRatioX && info.dwPictAspectRatioY) {
        entry.v.DisplayWidth.Set(info.dwPictAspectRatioX);
        entry.v.DisplayHeight.Set(info.dwPictAspectRatioY);
    }
}

bool IsRealVideo(uint32_t code)
{
    return code == FourCC("RV10") || code == FourCC("RV20") || code == FourCC("RV30") || code == FourCC("RV40");
}

/// The decoder configuration record of H.264 from the parameter sets of the sequence header, each after its 2-byte
/// length. Empty when a length passes the header or the sets are missing.
std::optional<Bytes> AvcRecord(const MPEG2VIDEOINFO& info, ByteSpan header)
{
    std::vector<ByteSpan> sequenceSets;
    std::vector<ByteSpan> pictureSets;
    ByteReader in(header);
    while (in.Remaining() >= 2) {
        const ByteSpan set = in.Take(in.U16BE());
        if (in.Overrun() || set.empty())
            return std::nullopt;
        // The low five bits of the first byte are the NAL unit type: 0x67 gives 7, a sequence set,
        // and 0x68 gives 8, a picture set. Other types are left out of the record.
        const int type = set[0] & 0x1F;
        if (type == 7)
            sequenceSets.push_back(set);
        else if (type == 8)
            pictureSets.push_back(set);
    }
    const bool lengthFits = info.dwFlags == 1 || info.dwFlags == 2 || info.dwFlags == 4;
    // A single byte left over fails AtEnd. The other limits come from the record: the sequence
    // count has five bits, the picture count one byte, and bytes 1 to 3 of the first sequence set
    // are copied below.
    if (!in.AtEnd() || sequenceSets.empty() || sequenceSets.size() > 31 || pictureSets.size() > 255 ||
        sequenceSets[0].size() < 4 || !lengthFits)
        return std::nullopt;

    Bytes record;
    ByteWriter out(record);
    out.U8(1);
    // Profile, compatibility flags and level, which follow the NAL header byte of the first
    // sequence set.
    out.U8(sequenceSets[0][1]);
    out.U8(sequenceSets[0][2]);
    out.U8(sequenceSets[0][3]);
    // dwFlags is the number of bytes in the length before each NAL unit. The record keeps it less
    // one in the low two bits, with the upper six set: 4 gives 0xFF, 2 gives 0xFD.
    out.U8(uint8_t(0xFC | (info.dwFlags - 1)));
    out.U8(uint8_t(0xE0 | sequenceSets.size()));
    for (const ByteSpan set : sequenceSets) {
        out.U16BE(uint16_t(set.size()));
        out.Put(set);
    }
    out.U8(uint8_t(pictureSets.size()));
    for (const ByteSpan set : pictureSets) {
        out.U16BE(uint16_t(set.size()));
        out.Put(set);
    }
    return record;
}

/// RealVideo takes what follows the video block; every other kind the bitmap header and what follows it.
template <class VideoBlock>
void DescribeBitmapCodec(TrackEntry& entry, const CMediaType& type)
{
    const ByteSpan block = type.format;
    const uint32_t code = type.subtype.Data1;
    // The GUID test comes first because Data1 of a subtype that is not made from a FourCC could
    // equal one of the codes by chance.
    if (IsFourCCGuid(type.subtype) && IsRealVideo(code)) {
        // Only the third letter differs between the codes, so the code of "RV40" gives
        // "V_REAL/RV40".
        entry.CodecID.Set(CodecId("V_REAL/RV" + std::string(1, char(code >> 16)) + "0"));
        if (block.size() > sizeof(VideoBlock))
            entry.CodecPrivate.Set(ToBytes(block.subspan(sizeof(VideoBlock))));
    } else {
        entry.CodecID.Set(CodecId("V_MS/VFW/FOURCC"));
        entry.CodecPrivate.Set(ToBytes(block.subspan(offsetof(VideoBlock, bmiHeader))));
    }
}

// Tries one kind of format block after the other. A false result can come after the entry was
// partly filled, so the caller must drop the entry then.
bool DescribeVideo(TrackEntry& entry, const CMediaType& type)
{
    const ByteSpan block = type.format;
    if (const auto* info = type.Format<VIDEOINFOHEADER>()) {
        DescribePictures(entry, info->bmiHeader, info->AvgTimePerFrame);
        DescribeBitmapCodec<VIDEOINFOHEADER>(entry, type);
        return true;
    }
    if (const auto* info = type.Format<VIDEOINFOHEADER2>()) {
        DescribePictures(entry, info->bmiHeader, info->AvgTimePerFrame);
        SetAspect(entry, *info);
        DescribeBitmapCodec<VIDEOINFOHEADER2>(entry, type);
        return true;
    }
    if (const auto* info = type.Format<MPEG2VIDEOINFO>()) {
        const ByteSpan header = type.BytesAfter<MPEG2VIDEOINFO>();
        if (info->cbSequenceHeader > header.size() || IsRealVideo(type.subtype.Data1))
            return false;
        const ByteSpan sequenceHeader = header.first(info->cbSequenceHeader);
        DescribePictures(entry, info->hdr.bmiHeader, info->hdr.AvgTimePerFrame);
        SetAspect(entry, info->hdr);
        const uint32_t code = info->hdr.bmiHeader.biCompression;
        if (code == FourCC("AVC1") || code == FourCC("avc1")) {
            const auto record = AvcRecord(*info, sequenceHeader);
            if (!record)
                return false;
            entry.CodecID.Set(CodecId("V_MPEG4/ISO/AVC"));
            entry.CodecPrivate.Set(*record);
            return true;
        }
        if (!IsFourCCGuid(type.subtype) || code == 0)
            return false;
        // Other coded pictures go as the bitmap header that names them, with the sequence header after it.
        BITMAPINFOHEADER bitmap = info->hdr.bmiHeader;
        // biSize takes in the bytes after the header, so 40 bytes with a sequence header of 30
        // give 70. The change is made on a copy; the connection type keeps its own value.
        bitmap.biSize = uint32_t(sizeof bitmap + sequenceHeader.size());
        Bytes priv = ToBytes(BytesOf(bitmap));
        Append(priv, sequenceHeader);
        entry.CodecID.Set(CodecId("V_MS/VFW/FOURCC"));
        entry.CodecPrivate.Set(std::move(priv));
        return true;
    }
    if (type.subtype == MEDIASUBTYPE_DiracVideo && type.formattype == FORMAT_DiracVideoInfo) {
        constexpr size_t kCountAt = 112;
        // No Format call has checked the length of this block. The one Overrun test covers the
        // seek, the count and the bytes it announces, and has to come before the block is read as
        // a VIDEOINFOHEADER2 below.
        ByteReader in(block);
        in.Seek(kCountAt);
        const uint32_t count = in.U32LE();
        const ByteSpan sequence = in.Take(count);
        if (in.Overrun())
            return false;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(block.data());
        DescribePictures(entry, info->bmiHeader, info->AvgTimePerFrame);
        entry.CodecID.Set(CodecId("V_DIRAC"));
        entry.CodecPrivate.Set(ToBytes(sequence));
        return true;
    }
    return false;
}

// Has to run before DescribeAac, which replaces the channels and, for SBR, sometimes the sampling
// frequency set here.
void DescribeWave(TrackEntry& entry, const WAVEFORMATEX& wave)
{
    entry.TrackType.Set(kAudioTrack);
    entry.DescType = TrackEntry::Kind::Audio;
    entry.a.SamplingFrequency.Set(float(wave.nSamplesPerSec));
    entry.a.Channels.Set(wave.nChannels);
    entry.a.BitDepth.Set(wave.wBitsPerSample);
}

/// The extension sampling frequency index when the configuration signals SBR, in its object type or in the sync
/// extension after the first configuration. A configuration whose extension says "no SBR" is plain AAC.
std::optional<int> SbrFrequencyIndex(ByteSpan config)
{
    size_t bit = 0;
    bool overrun = false;
    // Reads from the highest bit of each byte down. Past the end it returns 0 and sets overrun, so
    // a run of reads needs just one test at its end.
    const auto read = [&](int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit) {
            if (bit / 8 >= config.size()) {
                overrun = true;
                return 0u;
            }
            value = (value << 1) | ((config[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return value;
    };
    const uint32_t objectType = read(5);
    // Frequency index 15 says that the rate itself follows in 24 bits; they are skipped to reach
    // the channel configuration.
    if (read(4) == 15)
        read(24);
    read(4);
    if (objectType == 5) {
        const uint32_t index = read(4);
        return overrun ? std::nullopt : std::optional(int(index));
    }
    read(3); // the general configuration of AAC
    // Each read moves on, so the order of these tests is the order of the fields. A 2-byte
    // configuration is used up by the 5 + 4 + 4 + 3 bits before this, so read gives 0 and the
    // result is empty.
    if (read(11) != 0x2B7 || read(5) != 5 || read(1) != 1)
        return std::nullopt;
    const uint32_t index = read(4);
    return overrun ? std::nullopt : std::optional(int(index));
}

// Profile and channels come from the first two bytes of the configuration, so a shorter one is
// refused. The profile goes into the codec ID; no private data is set.
bool DescribeAac(TrackEntry& entry, const WAVEFORMATEX& wave, ByteSpan extra)
{
    if (extra.size() < 2)
        return false;
    static constexpr const char* kProfiles[] = {"A_AAC/MPEG2/MAIN", "A_AAC/MPEG2/LC", "A_AAC/MPEG2/SSR",
                                                "A_AAC/MPEG4/LTP", "A_AAC/MPEG4/LC/SBR"};
    // The upper five bits are the object type, counted from 1: 0x12 holds type 2, so index 1,
    // "A_AAC/MPEG2/LC".
    int profile = (extra[0] >> 3) - 1;
    entry.a.Channels.Set((extra[1] >> 3) & 15);
    if (const auto sbrIndex = SbrFrequencyIndex(extra)) {
        profile = 4;
        const int frequencyIndex = ((extra[0] & 7) << 1) | (extra[1] >> 7);
        // A smaller index means a higher rate. The bytes 13 90 56 E5 A0 hold index 7 (22050) and
        // SBR index 4 (44100), so with nSamplesPerSec at 44100 the output rate is 44100 and the
        // coded rate 22050. Otherwise the rate from DescribeWave stays.
        if (*sbrIndex < frequencyIndex) {
            entry.a.OutputSamplingFrequency.Set(float(wave.nSamplesPerSec));
            entry.a.SamplingFrequency.Set(float(wave.nSamplesPerSec / 2));
        }
    }
    // Object type 0 gives -1 and types above 5 lie past the table's end; these take the first
    // entry.
    entry.CodecID.Set(CodecId(profile >= 0 && profile <= 4 ? kProfiles[profile] : kProfiles[0]));
    return true;
}

bool DescribeAudio(TrackEntry& entry, const CMediaType& type)
{
    const ByteSpan block = type.format;
    if (type.formattype == FORMAT_VorbisFormat && type.subtype == MEDIASUBTYPE_Vorbis) {
        const auto* vorbis = type.Format<VORBISFORMAT>();
        if (!vorbis)
            return false;
        entry.TrackType.Set(kAudioTrack);
        entry.DescType = TrackEntry::Kind::Audio;
        entry.a.Channels.Set(vorbis->nChannels);
        entry.a.SamplingFrequency.Set(float(vorbis->nSamplesPerSec));
        entry.CodecID.Set(CodecId("A_VORBIS"));
        return true;
    }
    if (type.formattype == FORMAT_VorbisFormat2 && type.subtype == MEDIASUBTYPE_Vorbis2) {
        const auto* vorbis = type.Format<VORBISFORMAT2>();
        if (!vorbis)
            return false;
        ByteReader in(type.BytesAfter<VORBISFORMAT2>());
        // A braced list is evaluated from left to right, so the three calls take the headers in
        // the order they have in the block.
        const ByteSpan headers[] = {in.Take(vorbis->HeaderSize[0]), in.Take(vorbis->HeaderSize[1]),
                                    in.Take(vorbis->HeaderSize[2])};
        if (in.Overrun())
            return false;
        entry.TrackType.Set(kAudioTrack);
        entry.DescType = TrackEntry::Kind::Audio;
        entry.a.Channels.Set(vorbis->Channels);
        entry.a.SamplingFrequency.Set(float(vorbis->SamplesPerSec));
        entry.a.BitDepth.Set(vorbis->BitsPerSample);
        entry.CodecID.Set(CodecId("A_VORBIS"));
        entry.CodecPrivate.Set(VorbisPrivateData(headers));
        return true;
    }

    const auto* wave = type.Format<WAVEFORMATEX>();
    if (!wave)
        return false;
    const ByteSpan after = type.BytesAfter<WAVEFORMATEX>();
    if (wave->cbSize > after.size())
        return false;
    const ByteSpan extra = after.first(wave->cbSize);
    // The format tag picks the codec only when the subtype is made from the same tag. RealAudio
    // subtypes carry their own FourCC and are therefore handled before this result is used.
    const bool ownSubtype = type.subtype == FourCCGuid(wave->wFormatTag);
    DescribeWave(entry, *wave);
    if (IsRealAudioSubtype(type.subtype)) {
        const uint32_t code = type.subtype.Data1;
        entry.CodecID.Set(CodecId("A_REAL/" + FourCCText(code)));
        if (!extra.empty())
            entry.CodecPrivate.Set(ToBytes(extra));
        return true;
    }
    if (!ownSubtype)
        return false;
    switch (wave->wFormatTag) {
    case WAVE_FORMAT_AAC:
        return DescribeAac(entry, *wave, extra);
    case WAVE_FORMAT_DOLBY_AC3:
        entry.CodecID.Set(CodecId("A_AC3"));
        return true;
    case WAVE_FORMAT_DTS:
        entry.CodecID.Set(CodecId("A_DTS"));
        return true;
    case WAVE_FORMAT_FLAC:
        entry.CodecID.Set(CodecId("A_FLAC"));
        if (!extra.empty())
            entry.CodecPrivate.Set(ToBytes(extra));
        return true;
    case WAVE_FORMAT_PCM:
        entry.CodecID.Set(CodecId("A_PCM/INT/LIT"));
        return true;
    default:
        entry.CodecID.Set(CodecId("A_MS/ACM"));
        // The private data is the WAVEFORMATEX and its cbSize extra bytes, for example 18 + 22 =
        // 40. Whatever follows them in the block is left out.
        entry.CodecPrivate.Set(ToBytes(ByteSpan(block).first(sizeof(WAVEFORMATEX) + extra.size())));
        return true;
    }
}

bool DescribeSubtitles(TrackEntry& entry, const CMediaType& type)
{
    entry.TrackType.Set(kSubtitleTrack);
    if (type.majortype == MEDIATYPE_Text) {
        if (type.formattype != FORMAT_None)
            return false;
        entry.CodecID.Set(CodecId("S_TEXT/ASCII"));
        return true;
    }
    static const std::pair<GUID, const char*> kKinds[] = {
        {MEDIASUBTYPE_UTF8, "S_TEXT/UTF8"}, {MEDIASUBTYPE_SSA, "S_TEXT/SSA"},  {MEDIASUBTYPE_ASS, "S_TEXT/ASS"},
        {MEDIASUBTYPE_USF, "S_TEXT/USF"},   {MEDIASUBTYPE_VOBSUB, "S_VOBSUB"},
    };
    const auto kind = std::ranges::find(kKinds, type.subtype, &std::pair<GUID, const char*>::first);
    const auto* info = type.Format<SUBTITLEINFO>();
    if (kind == std::end(kKinds) || !info || info->dwOffset > type.format.size())
        return false;
    entry.CodecID.Set(CodecId(kind->second));
    // An offset of 0, or one equal to the block's length, means a track without private data; a
    // larger one was refused above.
    if (info->dwOffset != 0 && info->dwOffset < type.format.size())
        entry.CodecPrivate.Set(ToBytes(ByteSpan(type.format).subspan(info->dwOffset)));
    return true;
}

} // namespace

bool IsRealAudioSubtype(const GUID& subtype)
{
    for (const uint32_t code :
         {FourCC("14_4"), FourCC("28_8"), FourCC("ATRC"), FourCC("COOK"), FourCC("DNET"), FourCC("SIPR")}) {
        if (subtype == FourCCGuid(code))
            return true;
    }
    return false;
}

Bytes VorbisPrivateData(std::span<const ByteSpan, 3> headers)
{
    // The first byte is the number of headers less one.
    Bytes priv{2};
    for (const ByteSpan header : headers.first<2>()) {
        // A length is a run of 255s and one closing byte below 255: 600 gives 255 255 90, and 510
        // gives 255 255 0, where the zero is needed to end the run. The third length is not
        // stored, since that header takes all that remains.
        priv.insert(priv.end(), header.size() / 255, 255);
        priv.push_back(uint8_t(header.size() % 255));
    }
    for (const ByteSpan header : headers)
        Append(priv, header);
    return priv;
}

// The entry is given out only when one of the Describe functions succeeded, so a partly filled one
// is dropped here. A major type not named below gives an empty result. Track number and UID are
// not set here.
std::optional<TrackEntry> MakeTrackEntry(const CMediaType& type)
{
    TrackEntry entry;
    entry.MinCache.Set(1);
    entry.MaxCache.Set(1);
    bool made = false;
    if (type.majortype == MEDIATYPE_Video)
        made = DescribeVideo(entry, type);
    else if (type.majortype == MEDIATYPE_Audio)
        made = DescribeAudio(entry, type);
    else if (type.majortype == MEDIATYPE_Text || type.majortype == MEDIATYPE_Subtitle)
        made = DescribeSubtitles(entry, type);
    return made ? std::optional(std::move(entry)) : std::nullopt;
}
