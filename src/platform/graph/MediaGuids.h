/*
 * Constants for the major type, subtype and format kind that together make up a `CMediaType`. Many
 * are built by `FourCCGuid`, which puts a 32-bit code or a wave format tag into a fixed GUID
 * pattern; the others are GUID literals of their own. Equality is on the whole GUID, so two names
 * for nearly the same coding are still two types, and code that takes both must test for both.
 * Being inline constexpr, each is one object however many sources include it, with its value known
 * at compile time.
 */
#pragma once

// The identifiers that media types are made of. Those that only one format's filters share stay with that format.

#include "platform/base/Bytes.h"
#include "platform/base/Guid.h"

/// The identifier that stands for a four-character code or a wave format tag.
constexpr GUID FourCCGuid(uint32_t code)
{
    // The code becomes `Data1` and the other fields never vary: tag 0x0001 gives
    // 00000001-0000-0010-8000-00AA00389B71. A 16-bit tag is widened with zeros.
    return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Rebuilds the GUID from its own `Data1` and compares, so the fixed fields alone decide.
// `MEDIATYPE_Stream` fails because its `Data2` is 0x524F, not 0. A true result says that `Data1`
// can be read as a code, not that the code is a known one.
constexpr bool IsFourCCGuid(const GUID& guid)
{
    return guid == FourCCGuid(guid.Data1);
}

// Wave format tags
inline constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 0x0002;
// `PcmFormat::Of` sets `isFloat` from this tag and then takes 32 or 64 bits a sample, where
// integer PCM may have 8, 16, 24 or 32.
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr uint16_t WAVE_FORMAT_DRM = 0x0009;
inline constexpr uint16_t WAVE_FORMAT_MPEG = 0x0050;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr uint16_t WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x0092;
inline constexpr uint16_t WAVE_FORMAT_AAC = 0x00FF;
inline constexpr uint16_t WAVE_FORMAT_DOLBY_AC3 = 0x2000;
inline constexpr uint16_t WAVE_FORMAT_DTS = 0x2001;
inline constexpr uint16_t WAVE_FORMAT_FLAC = 0xF1AC;
inline constexpr uint16_t WAVE_FORMAT_PS2_PCM = 0xF521;
inline constexpr uint16_t WAVE_FORMAT_PS2_ADPCM = 0xF522;
// Says that the real tag is elsewhere: `PcmFormat::Of` then reads it from `Data1` of `SubFormat`
// in the longer `WAVEFORMATEXTENSIBLE` block.
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Major types
inline constexpr GUID MEDIATYPE_Video = FourCCGuid(FourCC("vids"));
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(FourCC("auds"));
inline constexpr GUID MEDIATYPE_Text = FourCCGuid(FourCC("txts"));
inline constexpr GUID MEDIATYPE_Midi = FourCCGuid(FourCC("mids"));
inline constexpr GUID MEDIATYPE_Interleaved = FourCCGuid(FourCC("iavs"));
inline constexpr GUID MEDIATYPE_ScriptCommand = FourCCGuid(FourCC("scmd"));
// Bytes not yet split into elementary streams; the subtype then names the container, such as
// `MEDIASUBTYPE_Avi`.
inline constexpr GUID MEDIATYPE_Stream = "E436EB83-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIATYPE_Subtitle = "E487EB08-6B26-4BE9-9DD3-993434D313FD"_guid;
inline constexpr GUID MEDIATYPE_MPEG2_PACK = "36523B13-8EE5-11D1-8CA3-0060B057664A"_guid;
inline constexpr GUID MEDIATYPE_MPEG2_PES = "E06D8020-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIATYPE_DVD_ENCRYPTED_PACK = "ED0B916A-044D-11D1-AA78-00C04FC31D60"_guid;
inline constexpr GUID MEDIATYPE_AUXLine21Data = "670AEA80-3A82-11D0-B79B-00AA003767A7"_guid;

// Containers
inline constexpr GUID MEDIASUBTYPE_None = "E436EB8E-524F-11CE-9F53-0020AF0BA770"_guid;
// Differs from `MEDIASUBTYPE_None` in the last digit of `Data1` alone, 8 against E, so a mistyped
// digit yields another well-formed identifier and no compile error.
inline constexpr GUID MEDIASUBTYPE_Avi = "E436EB88-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_WAVE = "E436EB8B-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_Asf = "3DB80F90-9412-11D1-ADED-0000F8754B99"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG1System = "E436EB84-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = "E436EB87-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = "E06D8022-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG2_TRANSPORT = "E06D8023-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG2_PVA = "0E3A2342-F6E2-4C91-BDAE-87C71EAD0D63"_guid;

// Uncompressed video
inline constexpr GUID MEDIASUBTYPE_RGB1 = "E436EB78-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB4 = "E436EB79-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB8 = "E436EB7A-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB565 = "E436EB7B-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB555 = "E436EB7C-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB24 = "E436EB7D-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_RGB32 = "E436EB7E-524F-11CE-9F53-0020AF0BA770"_guid;
// The fourth byte of each pixel is alpha; in RGB32 it carries no meaning.
inline constexpr GUID MEDIASUBTYPE_ARGB32 = "773C9AC0-3274-11D0-B724-00AA006C1A01"_guid;
inline constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(FourCC("YV12"));
inline constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid(FourCC("I420"));
// The same plane order as I420, Y then U then V, under another code. YV12 has V before U, so
// treating one as the other swaps the colour planes.
inline constexpr GUID MEDIASUBTYPE_IYUV = FourCCGuid(FourCC("IYUV"));
inline constexpr GUID MEDIASUBTYPE_NV12 = FourCCGuid(FourCC("NV12"));
inline constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(FourCC("YUY2"));
// The same byte order as YUY2, yet unequal to it as a GUID.
inline constexpr GUID MEDIASUBTYPE_YUYV = FourCCGuid(FourCC("YUYV"));
inline constexpr GUID MEDIASUBTYPE_YVYU = FourCCGuid(FourCC("YVYU"));
inline constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(FourCC("UYVY"));

// Compressed video
inline constexpr GUID MEDIASUBTYPE_MPEG1Packet = "E436EB80-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG1Payload = "E436EB81-524F-11CE-9F53-0020AF0BA770"_guid;
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = "E06D8026-DB46-11CF-B4D1-00805F6CBBEA"_guid;
/// H.264 with start codes.
inline constexpr GUID MEDIASUBTYPE_H264 = FourCCGuid(FourCC("H264"));
/// H.264 with a length before each unit; see `MPEG2VIDEOINFO`.
inline constexpr GUID MEDIASUBTYPE_AVC1 = FourCCGuid(FourCC("AVC1"));
// The case of the letters counts: A is 0x41 and a is 0x61, so this is unequal to
// `MEDIASUBTYPE_AVC1` and needs its own test.
inline constexpr GUID MEDIASUBTYPE_avc1 = FourCCGuid(FourCC("avc1"));
inline constexpr GUID MEDIASUBTYPE_WVC1 = FourCCGuid(FourCC("WVC1"));
// Keep `FourCCBE` here, unlike the codes around it: the order in which the characters are packed
// decides `Data1`, and so the identity of the type.
inline constexpr GUID MEDIASUBTYPE_DiracVideo = FourCCGuid(FourCCBE("drcv"));

// Audio
inline constexpr GUID MEDIASUBTYPE_PCM = FourCCGuid(WAVE_FORMAT_PCM);
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = FourCCGuid(WAVE_FORMAT_IEEE_FLOAT);
inline constexpr GUID MEDIASUBTYPE_DRM_Audio = FourCCGuid(WAVE_FORMAT_DRM);
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourCCGuid(WAVE_FORMAT_MPEG);
inline constexpr GUID MEDIASUBTYPE_MP3 = FourCCGuid(WAVE_FORMAT_MPEGLAYER3);
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3_SPDIF = FourCCGuid(WAVE_FORMAT_DOLBY_AC3_SPDIF);
inline constexpr GUID MEDIASUBTYPE_AAC = FourCCGuid(WAVE_FORMAT_AAC);
// The tag form of AC-3, 00002000-0000-0010-8000-00AA00389B71. `MEDIASUBTYPE_DOLBY_AC3` is a
// separate GUID for the same coding, and DTS has two forms in the same way.
inline constexpr GUID MEDIASUBTYPE_WAVE_DOLBY_AC3 = FourCCGuid(WAVE_FORMAT_DOLBY_AC3);
inline constexpr GUID MEDIASUBTYPE_WAVE_DTS = FourCCGuid(WAVE_FORMAT_DTS);
inline constexpr GUID MEDIASUBTYPE_PS2_PCM = FourCCGuid(WAVE_FORMAT_PS2_PCM);
inline constexpr GUID MEDIASUBTYPE_PS2_ADPCM = FourCCGuid(WAVE_FORMAT_PS2_ADPCM);
// This and the next are built straight from numbers, as the tag list above has no constants for
// them.
inline constexpr GUID MEDIASUBTYPE_RAW_SPORT = FourCCGuid(0x0240);
inline constexpr GUID MEDIASUBTYPE_SPDIF_TAG_241h = FourCCGuid(0x0241);
inline constexpr GUID MEDIASUBTYPE_MPEG2_AUDIO = "E06D802B-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3 = "E06D802C-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = "E06D8032-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_HDMV_LPCM_AUDIO = "949F97FD-56F6-4527-B4AE-DDEB375AB80F"_guid;
inline constexpr GUID MEDIASUBTYPE_DTS = "E06D8033-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_MP4A = FourCCGuid(FourCC("MP4A"));
inline constexpr GUID MEDIASUBTYPE_mp4a = FourCCGuid(FourCC("mp4a"));
inline constexpr GUID MEDIASUBTYPE_SDDS = "E06D8034-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_Vorbis = "CDDCA2D5-6D75-4F98-840E-737BEDD5C63B"_guid;
inline constexpr GUID MEDIASUBTYPE_Vorbis2 = "8D2FD10B-5841-4A6B-8905-588FEC1ADED9"_guid;
// Not the GUID that `WAVE_FORMAT_FLAC` would give, 0000F1AC-0000-0010-8000-00AA00389B71, so a
// conversion from the tag does not lead here.
inline constexpr GUID MEDIASUBTYPE_FLAC_FRAMED = "1541C5C0-CDDF-477D-BC0A-86F8AE7F8354"_guid;

// Subtitles and sub-pictures
inline constexpr GUID MEDIASUBTYPE_UTF8 = "87C0B230-03A8-4FDF-8010-B27A5848200D"_guid;
inline constexpr GUID MEDIASUBTYPE_SSA = "3020560F-255A-4DDC-806E-6C5CC6DCD70A"_guid;
inline constexpr GUID MEDIASUBTYPE_ASS = "326444F7-686F-47FF-A4B2-C8C96307B4C2"_guid;
inline constexpr GUID MEDIASUBTYPE_ASS2 = "370689E7-B226-4F67-978D-F10BC1A9C6AE"_guid;
inline constexpr GUID MEDIASUBTYPE_SSF = "76C421C4-DB89-42EC-936E-A9FBC1794714"_guid;
inline constexpr GUID MEDIASUBTYPE_USF = "B753B29A-0A96-45BE-985F-68351D9CAB90"_guid;
inline constexpr GUID MEDIASUBTYPE_VOBSUB = "F7239E31-9599-4E43-8DD5-FBAF75CF37F1"_guid;
inline constexpr GUID MEDIASUBTYPE_DVD_SUBPICTURE = "E06D802D-DB46-11CF-B4D1-00805F6CBBEA"_guid;
inline constexpr GUID MEDIASUBTYPE_CVD_SUBPICTURE = "7B57308F-5154-4C36-B903-52FE76E184FC"_guid;
inline constexpr GUID MEDIASUBTYPE_SVCD_SUBPICTURE = "DA5B82EE-6BD2-426F-BF1E-30112DA78AE1"_guid;
inline constexpr GUID MEDIASUBTYPE_PS2_SUBTITLE = "4F3D3D21-6D7C-4F73-AA05-E397B5EAE0AA"_guid;
inline constexpr GUID MEDIASUBTYPE_HDMV_SUBTITLE = "04EBA53E-9330-436C-9133-553EC87031DC"_guid;
inline constexpr GUID MEDIASUBTYPE_Line21_GOPPacket = "6E8D4A23-310C-11D0-B79A-00AA003767A7"_guid;

// Kinds of format block
inline constexpr GUID FORMAT_None = "0F6417D6-C318-11D0-A43F-00A0C9223196"_guid;
// These go into `CMediaType::formattype`. `Format<Block>()` compares that with the record's
// `kFormatType` before it casts the block, so a block of another kind reads as absent.
inline constexpr GUID FORMAT_VideoInfo = "05589F80-C356-11CE-BF01-00AA0055595A"_guid;
inline constexpr GUID FORMAT_VideoInfo2 = "F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA"_guid;
inline constexpr GUID FORMAT_MPEGVideo = "05589F82-C356-11CE-BF01-00AA0055595A"_guid;
inline constexpr GUID FORMAT_MPEG2Video = "E06D80E3-DB46-11CF-B4D1-00805F6CBBEA"_guid;
/// The block begins with a `VIDEOINFOHEADER2`.
inline constexpr GUID FORMAT_DiracVideoInfo = "D2667A7E-4055-4244-A65F-DDDDF2B74BD7"_guid;
// Covers `WAVEFORMATEX` and the longer `WAVEFORMATEXTENSIBLE` alike; the size of the block and the
// tag in it tell them apart.
inline constexpr GUID FORMAT_WaveFormatEx = "05589F81-C356-11CE-BF01-00AA0055595A"_guid;
inline constexpr GUID FORMAT_VorbisFormat = "6BDDFA7E-9F22-46A9-AB5E-884EFF294D9F"_guid;
inline constexpr GUID FORMAT_VorbisFormat2 = "B36E107F-A938-4387-93C7-55E966757473"_guid;
inline constexpr GUID FORMAT_SubtitleInfo = "A33D2F7D-96BC-4337-B23B-A8B9FBC295E9"_guid;
