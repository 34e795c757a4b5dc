/*
 * Chooses how to recognise a stream from its PES identifier, its program map type or the first
 * bytes of its payload. For shared private streams, SubStreamOf only picks the recogniser and the
 * header size; the caller then runs the recogniser on the whole payload, and AfterLongHeader skips
 * the leading bytes. The functions keep no state, so each payload is judged by itself.
 */
#include "filters/splitters/mpeg/StreamRecognition.h"

#include "filters/splitters/mpeg/AudioHeaders.h"
#include "filters/splitters/mpeg/GenericStreams.h"
#include "filters/splitters/mpeg/PacketHeaders.h"
#include "filters/splitters/mpeg/VideoHeaders.h"
#include "platform/base/BitReader.h"

namespace mpeg {
namespace {

constexpr uint16_t kAc3Sync = 0x0B77;
constexpr uint32_t kDtsSync = 0x7FFE8001;
/// The sub-stream's identifier and three more bytes.
constexpr size_t kLongHeaderSize = 4;
constexpr size_t kLpcmHeaderSize = kLongHeaderSize + 3;

// The fold over || stops at the first recogniser that gives a type, so their order decides when
// several would accept the same bytes.
template <Recogniser... recognisers>
std::optional<CMediaType> FirstOf(ByteSpan payload)
{
    std::optional<CMediaType> type;
    (void)((type = recognisers(payload)) || ...);
    return type;
}

// The payload must hold at least kLongHeaderSize bytes; SubStreamOf checks this through
// `headerSize` before it hands out such a recogniser.
template <Recogniser recognise>
std::optional<CMediaType> AfterLongHeader(ByteSpan payload)
{
    return recognise(payload.subspan(kLongHeaderSize));
}

/// The identifier says it all.
template <const GUID& subtype>
std::optional<CMediaType> Subpictures(ByteSpan)
{
    return CMediaType{MEDIATYPE_Video, subtype, FORMAT_None};
}

std::optional<CMediaType> RecogniseMpegAudio(ByteSpan payload)
{
    const ByteSpan frame = SkipToAudioSync(payload);
    if (const auto header = ReadMpegAudioHeader(frame))
        return header->MediaType();
    // ADTS shares the sync bits but has zero layer bits, which MPEG audio reserves, so both can be
    // tried on the same frame.
    if (const auto header = ReadAdtsHeader(frame))
        return header->MediaType();
    return std::nullopt;
}

std::optional<CMediaType> RecognisePs2Ac3OrSubtitles(ByteSpan data)
{
    const uint32_t lead = BitReader(data).Peek(16);
    if (lead == 0)
        return CMediaType{MEDIATYPE_Subtitle, MEDIASUBTYPE_PS2_SUBTITLE, FORMAT_None};
    return lead == kAc3Sync ? ReadAc3Header(data) : std::nullopt;
}

struct SubStreamKind {
    /// The range of the payload's first 16 bits.
    uint16_t first;
    // Inclusive. The high byte is the sub-stream's identifier: 0x8000 to 0x87FF takes the
    // identifiers 0x80 to 0x87 with any second byte.
    uint16_t last;
    // For LPCM this is 7, though its recogniser skips only 4: the last 3 bytes describe the sound
    // and must still be read.
    size_t headerSize;
    Recogniser recognise;
};

constexpr SubStreamKind kSubStreamKinds[] = {
    {0x0000, 0x0FFF, 1, Subpictures<MEDIASUBTYPE_CVD_SUBPICTURE>},
    {0x2000, 0x3FFF, 1, Subpictures<MEDIASUBTYPE_DVD_SUBPICTURE>},
    {0x7000, 0x7FFF, 1, Subpictures<MEDIASUBTYPE_SVCD_SUBPICTURE>},
    {0x8000, 0x87FF, kLongHeaderSize, AfterLongHeader<ReadAc3Header>},
    {0x8800, 0x8FFF, kLongHeaderSize, AfterLongHeader<ReadDtsHeader>},
    {0xA000, 0xA7FF, kLpcmHeaderSize, AfterLongHeader<ReadDvdLpcmHeader>},
    {0xFF90, 0xFF90, kLongHeaderSize, AfterLongHeader<RecognisePs2Ac3OrSubtitles>},
    {0xFFA0, 0xFFA1, kLongHeaderSize, AfterLongHeader<ReadPs2AudioHeader>},
};

} // namespace

Recogniser RecogniserOf(uint8_t pesId)
{
    if (IsVideoStream(pesId))
        return FirstOf<ReadMpegVideoHeader, ReadAvcHeader>;
    return IsAudioStream(pesId) ? RecogniseMpegAudio : nullptr;
}

std::optional<CMediaType> RecognisePrivateStream(ByteSpan payload, uint8_t streamType)
{
    constexpr uint8_t kHdmvLpcmStream = 0x80;
    // E-AC-3 has the bitstream identifier where AC-3 has it, and would pass for AC-3.
    if (auto type = FirstOf<ReadEac3Header, ReadAc3Header, ReadDtsHeader, ReadVc1Header>(payload))
        return type;
    // The map's type is asked only after no header has matched. Graphics are accepted on the type
    // alone, without a look at the payload.
    if (streamType == kHdmvLpcmStream)
        return ReadHdmvLpcmHeader(payload);
    return streamType == kHdmvGraphicsStream ? std::optional(HdmvSubtitleType("eng")) : std::nullopt;
}

std::optional<SubStream> SubStreamOf(ByteSpan payload)
{
    constexpr uint8_t kFirstAc3Id = 0x80;
    constexpr uint8_t kFirstDtsId = 0x88;
    constexpr uint8_t kPs2Id = 0xFF;

    // Some muxers write sound without any header.
    const uint32_t lead = BitReader(payload).Peek(32);
    const auto word = uint16_t(lead >> 16);
    // Must come before the table: 0x0B77 lies in its first range and would pass for a CVD
    // subpicture, as 0x7FFE of DTS would for an SVCD one.
    if (word == kAc3Sync)
        return SubStream{.id = kFirstAc3Id, .recognise = ReadAc3Header};
    if (lead == kDtsSync)
        return SubStream{.id = kFirstDtsId, .recognise = ReadDtsHeader};

    for (const SubStreamKind& kind : kSubStreamKinds) {
        if (word < kind.first || word > kind.last || payload.size() < kind.headerSize)
            continue;
        // The second byte is the high part and the next two are merged in: FF A0 00 01 gives
        // 0xA001.
        const uint16_t pid = payload[0] == kPs2Id ? uint16_t(payload[1] << 8 | uint16_t(lead)) : 0;
        return SubStream{payload[0], pid, kind.headerSize, kind.recognise};
    }
    return std::nullopt;
}

CMediaType DvdSubpictureType()
{
    return *Subpictures<MEDIASUBTYPE_DVD_SUBPICTURE>({});
}

CMediaType HdmvSubtitleType(std::string_view language)
{
    SUBTITLEINFO info{.dwOffset = 0};
    // Copies one character less than fits, so the zero that ends the text remains.
    language.copy(info.IsoLang, sizeof info.IsoLang - 1);
    return {MEDIATYPE_Subtitle, MEDIASUBTYPE_HDMV_SUBTITLE, FORMAT_None, ToBytes(BytesOf(info))};
}

} // namespace mpeg
