#pragma once

// Reading and building media types. The readers know the five kinds of video block, and answer nothing for any other
// kind or for a block that is too short.

#include "platform/graph/MediaType.h"

/// The fields that all video blocks begin with, and the bitmap header from wherever this kind has it.
std::optional<VIDEOINFOHEADER> GetVideoInfo(const CMediaType& type);
std::optional<BITMAPINFOHEADER> GetVideoBitmapHeader(const CMediaType& type);
/// Nothing for a Dirac block either.
std::optional<REFERENCE_TIME> GetVideoFrameDuration(const CMediaType& type);

/// The bitmap header in the type's own block, where the block is a VIDEOINFOHEADER or VIDEOINFOHEADER2, the kinds that
/// uncompressed pictures take; null for any other.
const BITMAPINFOHEADER* PictureBitmapHeader(const CMediaType& type);
BITMAPINFOHEADER* PictureBitmapHeader(CMediaType& type);

struct VideoFrameSize {
    int width = 0;
    int height = 0;
    /// The shape of the whole picture, in lowest terms.
    int aspectX = 0;
    int aspectY = 0;

    bool operator==(const VideoFrameSize&) const = default;
};

/// An MPEG sequence header in the block holds over the block's fields.
std::optional<VideoFrameSize> GetVideoFrameSize(const CMediaType& type);

/// Gives an uncompressed video type the exact block of its kind: the header as it is, then the colour masks when it
/// has bit fields, and nothing else. Other types stay as they are.
void NormalizeVideoFormatBlock(CMediaType& type);

/// Empty unless `data` begins with a whole sequence header.
std::optional<CMediaType> BuildMpeg2VideoType(ByteSpan data, int width, int height);

/// By the frequency index of an AAC header.
inline constexpr int kAacSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};

/// The AAC decoder configuration: 2 bytes, or 5 when a negative profile asks for spectral band replication.
Bytes BuildAacConfig(int profile, int sampleRate, int channels);
