/*
 * Builds the media types that describe a stream to its consumers: a major type, a subtype, a
 * format structure and the codec's own header bytes passed along with it. The AVC builder first
 * rewrites the parameter sets of its record, then goes through the sequence header builder and
 * fills in the rest. No state is kept between calls.
 */
#include "filters/splitters/base/StreamTypes.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"

namespace {

// Each set keeps a 16-bit big-endian length in front. A set that runs past the end of the input is
// dropped whole, so `out` holds complete sets only.
void CopyParameterSets(ByteReader& in, int count, ByteWriter& out)
{
    while (count-- > 0) {
        const ByteSpan set = in.Take(in.U16BE());
        if (in.Overrun())
            return;
        out.U16BE(uint16_t(set.size()));
        out.Put(set);
    }
}

} // namespace

CMediaType MakeSequenceHeaderType(uint32_t code, int width, int height, ByteSpan sequenceHeader)
{
    MPEG2VIDEOINFO info{.cbSequenceHeader = uint32_t(sequenceHeader.size())};
    info.hdr.bmiHeader = {.biWidth = width, .biHeight = height, .biPlanes = 1, .biBitCount = 24, .biCompression = code};
    CMediaType type{MEDIATYPE_Video, FourCCGuid(code)};
    type.SetFormat(info, sequenceHeader);
    return type;
}

std::optional<CMediaType> MakeAvcType(ByteSpan record, int width, int height, CutRecord cut)
{
    constexpr size_t kShortestRecord = 7;
    ByteReader in(record);
    in.Skip(1); // version
    const uint8_t profile = in.U8();
    in.Skip(1); // compatibility
    const uint8_t level = in.U8();
    // The low two bits hold the size less one: 0xFF gives 4.
    const int lengthSize = (in.U8() & 3) + 1;

    Bytes sets;
    ByteWriter out(sets);
    // The first count is the low five bits, so 0xE1 means one set; the second count uses its whole
    // byte.
    CopyParameterSets(in, in.U8() & 0x1F, out);
    CopyParameterSets(in, in.U8(), out);
    // A record under seven bytes is refused whatever `cut` says. A longer one that breaks off can
    // still pass with the sets copied before the break.
    if (record.size() < kShortestRecord || (in.Overrun() && cut == CutRecord::Refused))
        return std::nullopt;

    CMediaType type = MakeSequenceHeaderType(FourCC("AVC1"), width, height, sets);
    MPEG2VIDEOINFO& info = *type.Format<MPEG2VIDEOINFO>();
    info.dwProfile = profile;
    info.dwLevel = level;
    info.dwFlags = uint32_t(lengthSize);
    return type;
}

CMediaType MakeWaveType(const GUID& subtype, WAVEFORMATEX wave, ByteSpan extra)
{
    // The field has 16 bits, so longer extra data is cut to 65,535 bytes and the two always agree.
    wave.cbSize = uint16_t(std::min<size_t>(extra.size(), UINT16_MAX));
    CMediaType type{MEDIATYPE_Audio, subtype};
    type.SetFormat(wave, extra.first(wave.cbSize));
    return type;
}

CMediaType MakeSubtitleType(const GUID& subtype, std::string_view language, const QString& name, ByteSpan header)
{
    SUBTITLEINFO info;
    // `copy` writes no terminator, so the last element is left untouched, as in the name below.
    language.copy(info.IsoLang, sizeof info.IsoLang - 1);
    for (qsizetype i = 0; i < std::min<qsizetype>(name.size(), std::ssize(info.TrackName) - 1); ++i)
        info.TrackName[i] = name[i].unicode();
    CMediaType type{MEDIATYPE_Subtitle, subtype};
    type.SetFormat(info, header);
    return type;
}

std::optional<CMediaType> MakeVorbisType(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                                         std::span<const ByteSpan> headers)
{
    VORBISFORMAT2 format{channels, sampleRate, bitsPerSample};
    if (headers.size() != std::size(format.HeaderSize))
        return std::nullopt;
    Bytes joined;
    // The headers are joined without separators; only these sizes tell where each one ends.
    for (size_t i = 0; i < headers.size(); ++i) {
        format.HeaderSize[i] = uint32_t(headers[i].size());
        Append(joined, headers[i]);
    }
    CMediaType type{MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2};
    type.SetFormat(format, joined);
    return type;
}

GUID SubtypeOfBitmap(const BITMAPINFOHEADER& bitmap, const GUID& deepest)
{
    using Depth = std::pair<int, GUID>;
    const Depth depths[] = {{1, MEDIASUBTYPE_RGB1},    {4, MEDIASUBTYPE_RGB4},   {8, MEDIASUBTYPE_RGB8},
                            {16, MEDIASUBTYPE_RGB565}, {24, MEDIASUBTYPE_RGB24}, {32, deepest}};
    if (bitmap.biCompression != BI_RGB && bitmap.biCompression != BI_BITFIELDS)
        return FourCCGuid(bitmap.biCompression);
    const auto found = std::ranges::find(depths, int(bitmap.biBitCount), &Depth::first);
    // A depth that is not in the table, such as 15, gives GUID_NULL.
    return found != std::end(depths) ? found->second : GUID_NULL;
}
