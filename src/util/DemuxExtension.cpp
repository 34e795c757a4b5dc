/*
 * Maps a media type to a file extension through a fixed sequence of tests in which the first match
 * wins. Most tests look at the subtype alone; some also need the major type or the format type.
 * The video codes that need nothing further sit in a table, which is searched partway through the
 * sequence.
 */
#include "util/DemuxExtension.h"

namespace {

struct VideoRow {
    std::initializer_list<const char*> codes;
    const char* extension;
};

// Codes are compared exactly, so upper and lower case forms need entries of their own. Each code
// must have four characters, since `IsFourCC` reads that many.
const VideoRow kVideoRows[] = {
    {{"XVID", "xvid", "XVIX", "xvix"}, "xvid"},
    {{"DIVX", "divx", "DX50", "dx50"}, "divx"},
    {{"MP4V", "mp4v", "m4s2", "MP4S", "mp4s"}, "mp4v"},
    {{"WMV1", "wmv1"}, "WMV1"},
    {{"WMV2", "wmv2"}, "WMV2"},
    {{"WMV3", "wmv3"}, "WMV3"},
    {{"DIV3", "div3", "DIV4", "div4", "DIV5", "div5"}, "div3"},
    {{"MP43", "mp43", "MPG3", "mpg3"}, "mp43"},
    {{"MP42", "mp42", "DIV2", "div2"}, "mp42"},
    {{"MP41", "mp41", "DIV1", "div1"}, "mp41"},
    {{"VP50"}, "vp5"},
    {{"VP60", "VP61", "VP62", "VP6A", "VP6F"}, "vp6"},
    {{"FLV1", "FLV4"}, "flv"},
    {{"SVQ3"}, "svq3"},
    {{"SVQ1"}, "svq1"},
    {{"H263", "h263"}, "h263"},
};

bool IsFourCC(const GUID& subtype, std::initializer_list<const char*> codes)
{
    return std::ranges::any_of(codes, [&](const char* code) {
        // The first letter goes into the lowest byte: "H263" becomes 0x33363248. Unsigned bytes
        // keep a high character from spreading its sign, and the cast of the last one keeps the
        // shift out of an `int`'s sign bit.
        const auto letters = reinterpret_cast<const uint8_t*>(code);
        return subtype ==
               FourCCGuid(uint32_t(letters[0]) | letters[1] << 8 | letters[2] << 16 | uint32_t(letters[3]) << 24);
    });
}

} // namespace

QString DemuxExtension(const CMediaType& type)
{
    const GUID& s = type.subtype;
    const bool video = type.majortype == MEDIATYPE_Video;
    if (s == FourCCGuid(0x00FF))
        return "aac";
    if (s == MEDIASUBTYPE_MP3)
        return "mp3";
    if (s == FourCCGuid(0x0050))
        return "m1a";
    if (s == MEDIASUBTYPE_MPEG2_AUDIO)
        return "m2a";
    if (s == FourCCGuid(0x2000) || s == MEDIASUBTYPE_DOLBY_AC3)
        return "ac3";
    if (s == FourCCGuid(0x2001) || s == MEDIASUBTYPE_DTS)
        return "dts";
    // With another format type these codes match no row below either, and a video stream ends as
    // "raw".
    if (IsFourCC(s, {"AVC1", "avc1"}) && type.formattype == FORMAT_MPEG2Video)
        return "h264";
    for (const VideoRow& row : kVideoRows) {
        // The major type is checked as well, so a stream that is not video never takes an
        // extension from the table.
        if (video && IsFourCC(s, row.codes))
            return row.extension;
    }
    if (IsFourCC(s, {"JPEG", "jpeg"}))
        return "jpg";
    if (video && s == MEDIASUBTYPE_MPEG2_VIDEO)
        return "m2v";
    if (video && s == MEDIASUBTYPE_MPEG1Payload)
        return "m1v";
    // A text major type settles the answer here whatever its subtype, so the subtitle tests below
    // only see other major types.
    if (s == MEDIASUBTYPE_UTF8 || type.majortype == MEDIATYPE_Text)
        return "srt";
    if (s == MEDIASUBTYPE_SSA)
        return "ssa";
    if (s == MEDIASUBTYPE_ASS || s == MEDIASUBTYPE_ASS2)
        return "ass";
    if (s == MEDIASUBTYPE_SSF)
        return "ssf";
    if (s == MEDIASUBTYPE_VOBSUB)
        return "sub";
    if (s == MEDIASUBTYPE_PCM || s == MEDIASUBTYPE_DVD_LPCM_AUDIO || s == FourCCGuid(0xFFFE) || s == FourCCGuid(3))
        return "wav";
    return "raw";
}
