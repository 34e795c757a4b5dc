#pragma once

// The records that a media type's format block holds. Files store them as they are, so the layouts are exact; they are
// packed, because a block can lie at any address.

#include "platform/graph/MediaGuids.h"

#include <cstdint>

#pragma pack(push, 1)

/// `right` and `bottom` lie just outside.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const RECT&) const = default;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_BITFIELDS = 3;

/// RGB rows run bottom-up unless `biHeight` is negative, and are padded to 4 bytes; YUV rows always run top-down.
/// `biWidth` is the row length in pixels: a source rectangle that is not empty gives the part that is picture.
struct BITMAPINFOHEADER {
    uint32_t biSize = sizeof(BITMAPINFOHEADER);
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

/// The bytes in a row of an RGB bitmap.
constexpr int64_t DibPitch(int64_t width, int bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

/// Also the start of the three longer video records, up to `AvgTimePerFrame`.
struct VIDEOINFOHEADER {
    static constexpr GUID kFormatType = FORMAT_VideoInfo;

    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    int64_t AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

inline constexpr uint32_t AMINTERLACE_IsInterlaced = 0x01;
inline constexpr uint32_t AMINTERLACE_DisplayModeBobOrWeave = 0x80;

struct VIDEOINFOHEADER2 {
    static constexpr GUID kFormatType = FORMAT_VideoInfo2;

    RECT rcSource;
    RECT rcTarget;
    uint32_t dwBitRate = 0;
    uint32_t dwBitErrorRate = 0;
    int64_t AvgTimePerFrame = 0;
    uint32_t dwInterlaceFlags = 0;
    uint32_t dwCopyProtectFlags = 0;
    uint32_t dwPictAspectRatioX = 0;
    uint32_t dwPictAspectRatioY = 0;
    uint32_t dwControlFlags = 0;
    uint32_t dwReserved2 = 0;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112);

/// The sequence header follows.
struct MPEG1VIDEOINFO {
    static constexpr GUID kFormatType = FORMAT_MPEGVideo;

    VIDEOINFOHEADER hdr;
    uint32_t dwStartTimeCode = 0;
    uint32_t cbSequenceHeader = 0;
};
static_assert(sizeof(MPEG1VIDEOINFO) == 96);

/// The sequence header follows. For H.264 that is the parameter sets, each after a 2-byte big-endian length, and
/// `dwFlags` is the size of the length before each unit in the samples.
struct MPEG2VIDEOINFO {
    static constexpr GUID kFormatType = FORMAT_MPEG2Video;

    VIDEOINFOHEADER2 hdr;
    uint32_t dwStartTimeCode = 0;
    uint32_t cbSequenceHeader = 0;
    uint32_t dwProfile = 0;
    uint32_t dwLevel = 0;
    uint32_t dwFlags = 0;
};
static_assert(sizeof(MPEG2VIDEOINFO) == 132);

/// `cbSize` more bytes follow.
struct WAVEFORMATEX {
    static constexpr GUID kFormatType = FORMAT_WaveFormatEx;

    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};
static_assert(sizeof(WAVEFORMATEX) == 18);

/// Bits of `dwChannelMask`. Channels are interleaved in the order of their bits.
enum Speaker : uint32_t {
    SPEAKER_FRONT_LEFT = 0x001,
    SPEAKER_FRONT_RIGHT = 0x002,
    SPEAKER_FRONT_CENTER = 0x004,
    SPEAKER_LOW_FREQUENCY = 0x008,
    SPEAKER_BACK_LEFT = 0x010,
    SPEAKER_BACK_RIGHT = 0x020,
    SPEAKER_FRONT_LEFT_OF_CENTER = 0x040,
    SPEAKER_FRONT_RIGHT_OF_CENTER = 0x080,
    SPEAKER_BACK_CENTER = 0x100,
    SPEAKER_SIDE_LEFT = 0x200,
    SPEAKER_SIDE_RIGHT = 0x400,
};

struct WAVEFORMATEXTENSIBLE {
    static constexpr GUID kFormatType = FORMAT_WaveFormatEx;

    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample = 0;
    uint32_t dwChannelMask = 0;
    GUID SubFormat;
};
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);

struct MPEG1WAVEFORMAT {
    static constexpr GUID kFormatType = FORMAT_WaveFormatEx;

    WAVEFORMATEX wfx;
    uint16_t fwHeadLayer = 0;
    uint32_t dwHeadBitrate = 0;
    uint16_t fwHeadMode = 0;
    uint16_t fwHeadModeExt = 0;
    uint16_t wHeadEmphasis = 0;
    uint16_t fwHeadFlags = 0;
    uint32_t dwPTSLow = 0;
    uint32_t dwPTSHigh = 0;
};
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);

struct MPEGLAYER3WAVEFORMAT {
    static constexpr GUID kFormatType = FORMAT_WaveFormatEx;

    WAVEFORMATEX wfx;
    uint16_t wID = 0;
    uint32_t fdwFlags = 0;
    uint16_t nBlockSize = 0;
    uint16_t nFramesPerBlock = 0;
    uint16_t nCodecDelay = 0;
};
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

/// The three Vorbis headers travel as the first samples.
struct VORBISFORMAT {
    static constexpr GUID kFormatType = FORMAT_VorbisFormat;

    uint16_t nChannels = 0;
    uint16_t padding = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nMinBitsPerSec = 0;
    uint32_t nAvgBitsPerSec = 0;
    uint32_t nMaxBitsPerSec = 0;
    float fQuality = 0;
};
static_assert(sizeof(VORBISFORMAT) == 24);

/// The three Vorbis headers follow.
struct VORBISFORMAT2 {
    static constexpr GUID kFormatType = FORMAT_VorbisFormat2;

    uint32_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t BitsPerSample = 0;
    uint32_t HeaderSize[3] = {};
};
static_assert(sizeof(VORBISFORMAT2) == 24);

/// The stream's header lies at `dwOffset`.
struct SUBTITLEINFO {
    static constexpr GUID kFormatType = FORMAT_SubtitleInfo;

    uint32_t dwOffset = sizeof(SUBTITLEINFO);
    char IsoLang[4] = {};
    char16_t TrackName[256] = {};
};
static_assert(sizeof(SUBTITLEINFO) == 520);

#pragma pack(pop)
