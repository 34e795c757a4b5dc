/*
 * Decides which media types each null renderer accepts. Every check compares the major type, the
 * subtype or both with fixed lists through IsOneOf, and AcceptIf turns the answer into S_OK or
 * E_FAIL. The format block is not looked at.
 */
#include "util/NullRenderers.h"

namespace {

constexpr GUID kUncompressedVideo[] = {
    MEDIASUBTYPE_YV12,
    MEDIASUBTYPE_I420,
    MEDIASUBTYPE_YUYV,
    MEDIASUBTYPE_IYUV,
    FourCCGuid(FourCC("YVU9")),
    FourCCGuid(FourCC("Y411")),
    FourCCGuid(FourCC("Y41P")),
    MEDIASUBTYPE_YUY2,
    MEDIASUBTYPE_YVYU,
    MEDIASUBTYPE_UYVY,
    FourCCGuid(FourCC("Y211")),
    MEDIASUBTYPE_RGB1,
    MEDIASUBTYPE_RGB4,
    MEDIASUBTYPE_RGB8,
    MEDIASUBTYPE_RGB565,
    MEDIASUBTYPE_RGB555,
    MEDIASUBTYPE_RGB24,
    MEDIASUBTYPE_RGB32,
    MEDIASUBTYPE_ARGB32,
    "297C55AF-E209-4CB3-B757-C76D6B9C88A8"_guid, // ARGB1555
    "6E6415E6-5C24-425F-93CD-80102B3D1CCA"_guid, // ARGB4444
    "2F8BB76D-B644-4550-ACF3-D30CAA65D5C5"_guid, // A2R10G10B10
    "576F7893-BDF6-48C4-875F-AE7B81834567"_guid, // A2B10G10R10
};

/// These are audio even inside packs and packets.
constexpr GUID kPackedAudio[] = {
    MEDIASUBTYPE_MPEG2_AUDIO, MEDIASUBTYPE_DOLBY_AC3,         MEDIASUBTYPE_DVD_LPCM_AUDIO, MEDIASUBTYPE_DTS,
    MEDIASUBTYPE_SDDS,        MEDIASUBTYPE_MPEG1AudioPayload, MEDIASUBTYPE_MPEG1Audio,
};

constexpr GUID kUncompressedAudio[] = {
    MEDIASUBTYPE_PCM,       MEDIASUBTYPE_IEEE_FLOAT,     MEDIASUBTYPE_DRM_Audio, MEDIASUBTYPE_DOLBY_AC3_SPDIF,
    MEDIASUBTYPE_RAW_SPORT, MEDIASUBTYPE_SPDIF_TAG_241h,
};

constexpr GUID kTextTypes[] = {MEDIATYPE_Text, MEDIATYPE_ScriptCommand, MEDIATYPE_Subtitle};
constexpr GUID kSubPictures[] = {MEDIASUBTYPE_DVD_SUBPICTURE, MEDIASUBTYPE_CVD_SUBPICTURE,
                                 MEDIASUBTYPE_SVCD_SUBPICTURE};

bool IsOneOf(const GUID& guid, std::span<const GUID> list)
{
    // Any non-zero count converts to true.
    return std::ranges::count(list, guid);
}

HRESULT AcceptIf(bool accepted)
{
    return accepted ? S_OK : E_FAIL;
}

} // namespace

HRESULT CNullVideoRenderer::CheckMediaType(const CMediaType& type)
{
    // MPEG-2 video passes by subtype alone, whatever its major type.
    return AcceptIf(type.majortype == MEDIATYPE_Video || type.subtype == MEDIASUBTYPE_MPEG2_VIDEO);
}

HRESULT CNullUVideoRenderer::CheckMediaType(const CMediaType& type)
{
    // Both must match here, so compressed video is refused.
    return AcceptIf(type.majortype == MEDIATYPE_Video && IsOneOf(type.subtype, kUncompressedVideo));
}

HRESULT CNullAudioRenderer::CheckMediaType(const CMediaType& type)
{
    // Any subtype will do under the audio and MIDI major types; the list admits audio that arrives
    // under another one.
    return AcceptIf(type.majortype == MEDIATYPE_Audio || type.majortype == MEDIATYPE_Midi ||
                    IsOneOf(type.subtype, kPackedAudio));
}

HRESULT CNullUAudioRenderer::CheckMediaType(const CMediaType& type)
{
    // AC-3 passes only in its S/PDIF form, as the plain subtype is not in this list.
    return AcceptIf(type.majortype == MEDIATYPE_Audio && IsOneOf(type.subtype, kUncompressedAudio));
}

HRESULT CNullTextRenderer::CTextInputPin::CheckMediaType(const CMediaType& type)
{
    // Text types pass by major type with any subtype, and subpictures by subtype under any major
    // type.
    return AcceptIf(IsOneOf(type.majortype, kTextTypes) || IsOneOf(type.subtype, kSubPictures));
}
