/*
 * Turns the codes of a media type into codec names, from four tables that are searched with
 * FindName. Video goes by its compression code, with one subtype tried after it; audio goes by its
 * format tag first and its subtype second; subtitles go by subtype alone. When nothing matches,
 * video and audio fall back to the code itself as text, while subtitles give a null string.
 */
#include "util/GuidText.h"
#include "util/MediaTypeDesc.h"
#include "util/NameTable.h"

namespace {

// Keys must be in upper case, since the lookup raises the code's letters first; a key with a small
// letter would never match.
constexpr Named<uint32_t> kVideoCodecs[] = {
    {FourCC("WMV1"), "Windows Media Video 7"},
    {FourCC("WMV2"), "Windows Media Video 8"},
    {FourCC("WMV3"), "Windows Media Video 9"},
    {FourCC("DIV3"), "DivX 3"},
    {FourCC("MP43"), "MSMPEG4v3"},
    {FourCC("MP42"), "MSMPEG4v2"},
    {FourCC("MP41"), "MSMPEG4v1"},
    {FourCC("DX50"), "DivX 5"},
    {FourCC("DIVX"), "DivX 6"},
    {FourCC("XVID"), "Xvid"},
    {FourCC("MP4V"), "MPEG4 Video"},
    {FourCC("AVC1"), "MPEG4 Video (H264)"},
    {FourCC("H264"), "MPEG4 Video (H264)"},
    {FourCC("RV10"), "RealVideo 1"},
    {FourCC("RV20"), "RealVideo 2"},
    {FourCC("RV30"), "RealVideo 3"},
    {FourCC("RV40"), "RealVideo 4"},
    {FourCC("FLV1"), "Flash Video 1"},
    {FourCC("FLV4"), "Flash Video 4"},
    {FourCC("VP50"), "On2 VP5"},
    {FourCC("VP60"), "On2 VP6"},
    {FourCC("SVQ3"), "SVQ3"},
    {FourCC("SVQ1"), "SVQ1"},
    {FourCC("H263"), "H263"},
};

// 0xFFFE has an entry, so an extensible format gets that name and its subtype isn't looked at.
constexpr Named<uint16_t> kAudioTags[] = {
    {0x0001, "PCM"},
    {0xFFFE, "WAVE_FORMAT_EXTENSIBLE"},
    {0x0003, "IEEE Float"},
    {0x0002, "MS ADPCM"},
    {0x0006, "aLaw"},
    {0x0007, "muLaw"},
    {0x0009, "DRM"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "IMA ADPCM"},
    {0x0012, "Mediaspace ADPCM"},
    {0x0013, "Sierra ADPCM"},
    {0x0014, "G723 ADPCM"},
    {0x0017, "Dialogic OKI ADPCM"},
    {0x0018, "Media Vision ADPCM"},
    {0x0020, "Yamaha ADPCM"},
    {0x0022, "DSP Group Truespeech"},
    {0x0030, "Dolby AC2"},
    {0x0031, "GSM610"},
    {0x0032, "MSN Audio"},
    {0x0033, "Antex ADPCME"},
    {0x0039, "Crystal Semiconductor IMA ADPCM"},
    {0x003B, "Rockwell ADPCM"},
    {0x003C, "Rockwell Digitalk"},
    {0x0040, "G721"},
    {0x0041, "G728"},
    {0x0042, "MSG723"},
    {0x0050, "MPEG Audio"},
    {0x0055, "MPEG Audio Layer 3"},
    {0x0059, "Lucent G723"},
    {0x0062, "Voxware"},
    {0x0064, "G726"},
    {0x0065, "G722"},
    {0x0083, "G729A"},
    {0x0093, "MediaSonic G723"},
    {0x0097, "ZyXEL ADPCM"},
    {0x0100, "Rhetorex ADPCM"},
    {0x0111, "Vivo G723"},
    {0x0112, "Vivo Siren"},
    {0x0123, "Digital G723"},
    {0x0125, "Sanyo LD ADPCM"},
    {0x0200, "Creative ADPCM"},
    {0x0202, "Creative Fastspeech 8"},
    {0x0203, "Creative Fastspeech 10"},
    {0x0210, "UHER ADPCM"},
    {0x2000, "Dolby AC3"},
    {0x2001, "DTS"},
    {0x00FF, "AAC"},
    {0xF1AC, "FLAC"},
    {0x77A1, "TTA"},
    {0x2002, "RealAudio 14.4"},
    {0x2003, "RealAudio 28.8"},
    {0x0270, "RealAudio ATRC"},
    {0x2004, "RealAudio COOK"},
    {0x2005, "RealAudio DNET"},
    {0x2006, "RealAudio RAAC"},
    {0x2007, "RealAudio RACP"},
    {0x0130, "RealAudio SIPR"},
    {0xF521, "PS2 PCM"},
    {0xF522, "PS2 ADPCM"},
    {0x0160, "Windows Media Audio"},
    {0x0161, "Windows Media Audio"},
    {0x0162, "Windows Media Audio"},
    {0x0163, "Windows Media Audio"},
};

// Searched only for tags that kAudioTags lacks.
constexpr Named<GUID> kAudioSubtypes[] = {
    {MEDIASUBTYPE_Vorbis, "Vorbis (deprecated)"}, {MEDIASUBTYPE_Vorbis2, "Vorbis"},
    {FourCCGuid(FourCC("MP4A")), "MPEG4 Audio"},  {MEDIASUBTYPE_FLAC_FRAMED, "FLAC (framed)"},
    {MEDIASUBTYPE_DOLBY_AC3, "Dolby AC3"},        {MEDIASUBTYPE_DTS, "DTS"},
};

constexpr Named<GUID> kSubtitleSubtypes[] = {
    {MEDIASUBTYPE_UTF8, "UTF-8"},
    {MEDIASUBTYPE_SSA, "SubStation Alpha"},
    {MEDIASUBTYPE_ASS, "Advanced SubStation Alpha"},
    {MEDIASUBTYPE_ASS2, "Advanced SubStation Alpha"},
    {MEDIASUBTYPE_SSF, "Stuctured Subtitle Format"},
    {MEDIASUBTYPE_USF, "Universal Subtitle Format"},
    {MEDIASUBTYPE_VOBSUB, "VobSub"},
};

// Splits the code into its bytes in memory order and joins them the same way, so the machine's
// byte order doesn't matter. Only a to z change: "avc1" becomes "AVC1", its digit untouched.
uint32_t UpperCased(uint32_t code)
{
    auto characters = std::bit_cast<std::array<char, 4>>(code);
    for (char& c : characters) {
        if (c >= 'a' && c <= 'z')
            c += 'A' - 'a';
    }
    return std::bit_cast<uint32_t>(characters);
}

} // namespace

QString CMediaTypeDesc::GetVideoCodecName(const GUID& subtype, uint32_t compression)
{
    // Without a code the subtype isn't tried either, not even for Dirac.
    if (compression == 0)
        return {};
    if (const char* name = FindName(kVideoCodecs, UpperCased(compression)))
        return name;
    if (subtype == MEDIASUBTYPE_DiracVideo)
        return "Dirac Video";
    // A value above 255 is taken for four characters and shown in upper case; a smaller one is
    // shown as a decimal number, so an unlisted 5 gives "5".
    return compression > UINT8_MAX ? FourCCText(UpperCased(compression)) : QString::number(compression);
}

QString CMediaTypeDesc::GetAudioCodecName(const GUID& subtype, uint16_t formatTag)
{
    // These two pairs must come before the table, which would name tag 1 plain "PCM" and hide the
    // format that the subtype tells of.
    if (formatTag == WAVE_FORMAT_PCM && subtype == MEDIASUBTYPE_DOLBY_AC3)
        return "PCM (AC3)";
    if (formatTag == WAVE_FORMAT_PCM && subtype == MEDIASUBTYPE_DTS)
        return "PCM (DTS)";
    if (const char* name = FindName(kAudioTags, formatTag))
        return name;
    if (const char* name = FindName(kAudioSubtypes, subtype))
        return name;
    // Pads to four hex digits: tag 10 gives "0x000a".
    return QString::asprintf("0x%04x", formatTag);
}

QString CMediaTypeDesc::GetSubtitleCodecName(const GUID& subtype)
{
    // The null pointer for an unlisted subtype becomes a null QString.
    return FindName(kSubtitleSubtypes, subtype);
}
