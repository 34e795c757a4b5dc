#pragma once

// The headers of audio streams. A reader answers nothing for a header that is invalid or cut.

#include "platform/graph/MediaType.h"

namespace mpeg {

struct MpegAudioHeader {
    static constexpr size_t kSize = 4;
    enum class Version { Mpeg25 = 0, Mpeg2 = 2, Mpeg1 = 3 };

    Version version = Version::Mpeg1;
    int layer = 0; ///< 1 to 3.
    bool hasCrc = false;
    int bitRate = 0;
    int sampleRate = 0;
    bool isPrivate = false;
    int channelMode = 0;
    int modeExtension = 0;
    bool isCopyrighted = false;
    bool isOriginal = false;
    int emphasis = 0;
    size_t frameSize = 0; ///< The header included.
    REFERENCE_TIME duration = 0;

    int Channels() const { return channelMode == 3 ? 1 : 2; }
    CMediaType MediaType() const;
};

struct AdtsHeader {
    static constexpr size_t kLeastSize = 7;

    bool isMpeg2 = false;
    int profile = 0;
    int sampleRate = 0;
    int channelConfiguration = 0;
    size_t headerSize = 0;
    size_t frameSize = 0; ///< The header included.

    int BytesPerSecond() const;
    REFERENCE_TIME Duration() const;
    CMediaType MediaType() const;
};

/// The MPEG-2.5 extension takes the last bit of the sync word, which makes false matches likelier.
enum class Mpeg25 { Refused, Allowed };

/// The bytes from the first sync word of MPEG audio or ADTS on; empty when there is none.
ByteSpan SkipToAudioSync(ByteSpan data, Mpeg25 mpeg25 = Mpeg25::Refused);

// These read the header that the bytes begin with.

std::optional<MpegAudioHeader> ReadMpegAudioHeader(ByteSpan frame, Mpeg25 mpeg25 = Mpeg25::Refused);
std::optional<AdtsHeader> ReadAdtsHeader(ByteSpan frame);

inline constexpr size_t kHdmvLpcmHeaderSize = 4;
std::optional<CMediaType> ReadHdmvLpcmHeader(ByteSpan data);
std::optional<CMediaType> ReadDvdLpcmHeader(ByteSpan data);
std::optional<CMediaType> ReadPs2AudioHeader(ByteSpan data);

// These read the header at the first sync word.

std::optional<CMediaType> ReadAc3Header(ByteSpan data);
std::optional<CMediaType> ReadDtsHeader(ByteSpan data);

} // namespace mpeg
