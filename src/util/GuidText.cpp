/*
 * Turns GUIDs into text for people and reads them back from text. The descriptions come from two
 * constant tables searched with `FindName`, and a media GUID that has no row is described by its
 * structure instead. Except for `GUID_NULL`, the media names are the constants' own spellings,
 * made by the `NAMED` macro, so renaming a constant changes what is displayed. Nothing here keeps
 * state between calls.
 */
#include "util/GuidText.h"

#include "platform/graph/MediaGuids.h"
#include "util/NameTable.h"

namespace {

// clang-format off
#define NAMED(guid) {guid, #guid}
// clang-format on
constexpr Named<GUID> kMediaGuids[] = {
    {GUID_NULL, "Any type"},
    NAMED(MEDIATYPE_Video),
    NAMED(MEDIATYPE_Audio),
    NAMED(MEDIATYPE_Text),
    NAMED(MEDIATYPE_Midi),
    NAMED(MEDIATYPE_Interleaved),
    NAMED(MEDIATYPE_ScriptCommand),
    NAMED(MEDIATYPE_Stream),
    NAMED(MEDIATYPE_MPEG2_PACK),
    NAMED(MEDIATYPE_MPEG2_PES),
    NAMED(MEDIATYPE_DVD_ENCRYPTED_PACK),
    NAMED(MEDIATYPE_AUXLine21Data),
    NAMED(MEDIASUBTYPE_None),
    NAMED(MEDIASUBTYPE_Avi),
    NAMED(MEDIASUBTYPE_WAVE),
    NAMED(MEDIASUBTYPE_Asf),
    NAMED(MEDIASUBTYPE_MPEG1System),
    NAMED(MEDIASUBTYPE_MPEG1Audio),
    NAMED(MEDIASUBTYPE_MPEG2_PROGRAM),
    NAMED(MEDIASUBTYPE_MPEG2_TRANSPORT),
    NAMED(MEDIASUBTYPE_RGB1),
    NAMED(MEDIASUBTYPE_RGB4),
    NAMED(MEDIASUBTYPE_RGB8),
    NAMED(MEDIASUBTYPE_RGB565),
    NAMED(MEDIASUBTYPE_RGB555),
    NAMED(MEDIASUBTYPE_RGB24),
    NAMED(MEDIASUBTYPE_RGB32),
    NAMED(MEDIASUBTYPE_ARGB32),
    NAMED(MEDIASUBTYPE_YV12),
    NAMED(MEDIASUBTYPE_I420),
    NAMED(MEDIASUBTYPE_IYUV),
    NAMED(MEDIASUBTYPE_NV12),
    NAMED(MEDIASUBTYPE_YUY2),
    NAMED(MEDIASUBTYPE_YUYV),
    NAMED(MEDIASUBTYPE_YVYU),
    NAMED(MEDIASUBTYPE_UYVY),
    NAMED(MEDIASUBTYPE_MPEG1Packet),
    NAMED(MEDIASUBTYPE_MPEG1Payload),
    NAMED(MEDIASUBTYPE_MPEG2_VIDEO),
    NAMED(MEDIASUBTYPE_H264),
    NAMED(MEDIASUBTYPE_PCM),
    NAMED(MEDIASUBTYPE_IEEE_FLOAT),
    NAMED(MEDIASUBTYPE_DRM_Audio),
    NAMED(MEDIASUBTYPE_MPEG1AudioPayload),
    NAMED(MEDIASUBTYPE_DOLBY_AC3_SPDIF),
    NAMED(MEDIASUBTYPE_RAW_SPORT),
    NAMED(MEDIASUBTYPE_SPDIF_TAG_241h),
    NAMED(MEDIASUBTYPE_MPEG2_AUDIO),
    NAMED(MEDIASUBTYPE_DOLBY_AC3),
    NAMED(MEDIASUBTYPE_DVD_LPCM_AUDIO),
    NAMED(MEDIASUBTYPE_DTS),
    NAMED(MEDIASUBTYPE_SDDS),
    NAMED(MEDIASUBTYPE_DVD_SUBPICTURE),
    NAMED(MEDIASUBTYPE_Line21_GOPPacket),
    NAMED(FORMAT_None),
    NAMED(FORMAT_VideoInfo),
    NAMED(FORMAT_VideoInfo2),
    NAMED(FORMAT_MPEGVideo),
    NAMED(FORMAT_MPEG2Video),
    NAMED(FORMAT_WaveFormatEx),
};
#undef NAMED

// Kept apart from the media names because the same value can mean something else here: `GUID_NULL`
// is "Any type" in the other table but "Not using DXVA" in this one.
constexpr Named<GUID> kDxvaModes[] = {
    {GUID_NULL, "Not using DXVA"},
    {"1B81BE64-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 motion compensation, no FGT"},
    {"1B81BE65-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 motion compensation, FGT"},
    {"1B81BE66-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 IDCT, no FGT"},
    {"1B81BE67-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 IDCT, FGT"},
    {"1B81BE68-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 bitstream decoder, no FGT"},
    {"1B81BE69-A0C7-11D3-B984-00C04F2E73C5"_guid, "H.264 bitstream decoder, FGT"},
    {"604F8E68-4951-4C54-88FE-ABD25C15B3D6"_guid, "H.264 bitstream decoder, ClearVideo(tm)"},
    {"BF22AD00-03EA-4690-8077-473346209B7E"_guid, "MPEG-2 IDCT"},
    {"E6A9F44B-61B0-4563-9EA4-63D2A3C6FE66"_guid, "MPEG-2 motion compensation"},
    {"EE27417F-5E28-4E65-BEEA-1D26B508ADC9"_guid, "MPEG-2 variable-length decoder"},
    {"1B81BE0A-A0C7-11D3-B984-00C04F2E73C5"_guid, "MPEG-2 A"},
    {"1B81BE0B-A0C7-11D3-B984-00C04F2E73C5"_guid, "MPEG-2 B"},
    {"1B81BE0C-A0C7-11D3-B984-00C04F2E73C5"_guid, "MPEG-2 C"},
    {"1B81BE0D-A0C7-11D3-B984-00C04F2E73C5"_guid, "MPEG-2 D (IDCT)"},
    {"1B81BEA0-A0C7-11D3-B984-00C04F2E73C5"_guid, "VC-1 post processing"},
    {"1B81BEA1-A0C7-11D3-B984-00C04F2E73C5"_guid, "VC-1 motion compensation"},
    {"1B81BEA2-A0C7-11D3-B984-00C04F2E73C5"_guid, "VC-1 IDCT"},
    {"1B81BEA3-A0C7-11D3-B984-00C04F2E73C5"_guid, "VC-1 bitstream decoder"},
    {"BCC5DB6D-A2B6-4AF0-ACE4-ADB1F787BC89"_guid, "VC-1 bitstream ClearVideo(tm) decoder"},
    {"1B81BE80-A0C7-11D3-B984-00C04F2E73C5"_guid, "WMV 8 post processing."},
    {"1B81BE81-A0C7-11D3-B984-00C04F2E73C5"_guid, "WMV8 motion compensation"},
    {"1B81BE90-A0C7-11D3-B984-00C04F2E73C5"_guid, "WMV9 post processing"},
    {"1B81BE91-A0C7-11D3-B984-00C04F2E73C5"_guid, "WMV9 motion compensation"},
    {"1B81BE94-A0C7-11D3-B984-00C04F2E73C5"_guid, "WMV9 IDCT"},
};

} // namespace

GUID ParseGuid(const QString& text)
{
    // The result is the same for malformed text and for a well-formed GUID of zeros. A caller that
    // must tell them apart needs `TryParseGuid`.
    return TryParseGuid(text).value_or(GUID_NULL);
}

std::optional<GUID> TryParseGuid(const QString& text)
{
    // The brace is required before the parser is tried, so bare digits such as "1B81BE64-..." give
    // an empty result.
    return text.startsWith(u'{') ? GUID::FromString(text) : std::nullopt;
}

QString FormatGuid(const GUID& guid)
{
    return guid.ToString();
}

QString FourCCText(uint32_t code)
{
    // A view of the parameter's own bytes, valid only within this function. On a little-endian
    // machine 0x32315659 is stored as 59 56 31 32, which reads "YV12".
    const std::string_view characters = AsText(BytesOf(code));
    // Four characters leave no room for a terminator, so the length is bounded by the size of the
    // code. Latin-1 maps each byte to one character, so bytes above 0x7F cannot fail to decode.
    return QString::fromLatin1(characters.data(), qsizetype(qstrnlen(characters.data(), characters.size())));
}

QString DescribeMediaGuid(const GUID& guid)
{
    // Names go first because some named subtypes are also built from a code: PCM would otherwise
    // appear as "Audio: 0x00000001".
    if (const char* name = FindName(kMediaGuids, guid))
        return name;
    // `Data1` holds a code only in GUIDs of the FourCC family; in others it is just the first
    // digits, so the whole GUID is printed.
    if (!IsFourCCGuid(guid))
        return FormatGuid(guid);
    // Wave format tags have 16 bits, while a code of three or four characters needs more. So
    // 0x00000055 gives "Audio: 0x00000055", and 0x44495658 gives "Video: XVID".
    const bool isWaveTag = guid.Data1 <= UINT16_MAX;
    return isWaveTag ? QString::asprintf("Audio: 0x%08x", guid.Data1) : "Video: " + FourCCText(guid.Data1);
}

QString DescribeDxvaMode(const GUID& mode)
{
    const char* name = FindName(kDxvaModes, mode);
    // A mode without a row is "Unknown", which stays distinct from the text for no DXVA at all.
    return name ? name : "Unknown";
}
