#pragma once

// The headers of program streams, transport streams and PVA. A reader answers nothing for one that is invalid or cut.

#include "platform/base/Bytes.h"
#include "platform/base/Time.h"

#include <optional>

namespace mpeg {

// Start codes. Those from the first private stream on are also the identifiers of PES streams.
inline constexpr uint8_t kPackCode = 0xBA;
inline constexpr uint8_t kSystemHeaderCode = 0xBB;
inline constexpr uint8_t kPrivateStream1 = 0xBD;
inline constexpr uint8_t kPaddingStream = 0xBE;
inline constexpr uint8_t kPrivateStream2 = 0xBF;
inline constexpr uint8_t kFirstAudioStream = 0xC0;
inline constexpr uint8_t kFirstVideoStream = 0xE0;
inline constexpr uint8_t kLastVideoStream = 0xEF;
inline constexpr uint8_t kExtendedStream = 0xFD;
// Of MPEG-1 and MPEG-2 video.
inline constexpr uint8_t kPictureCode = 0x00;
inline constexpr uint8_t kVideoSequenceCode = 0xB3;
inline constexpr uint8_t kGroupOfPicturesCode = 0xB8;

constexpr bool IsAudioStream(uint8_t id)
{
    return id >= kFirstAudioStream && id < kFirstVideoStream;
}

constexpr bool IsVideoStream(uint8_t id)
{
    return id >= kFirstVideoStream && id <= kLastVideoStream;
}

// These three are read from the byte after their start code, and their sizes count from there.

struct PackHeader {
    static constexpr size_t kLargestSize = 17;

    size_t size = 0;
    int64_t bitRate = 0;
};

struct SystemHeader {
    static constexpr size_t kFixedSize = 8;

    size_t size = 0; ///< With the list of streams, which need not be in the bytes.
};

struct PesHeader {
    static constexpr size_t kLargestSize = 276;

    size_t size = 0;
    /// Empty for a packet that lasts until the next one begins.
    std::optional<size_t> payloadSize;
    std::optional<REFERENCE_TIME> pts;
    bool isScrambled = false;
};

std::optional<PackHeader> ReadPackHeader(ByteSpan data);
std::optional<SystemHeader> ReadSystemHeader(ByteSpan data);
std::optional<PesHeader> ReadPesHeader(ByteSpan data, uint8_t streamId);

struct TsHeader {
    static constexpr uint8_t kSyncByte = 0x47;
    static constexpr size_t kPacketSize = 188;

    uint16_t pid = 0;
    bool startsUnit = false;
    bool isScrambled = false;
    ByteSpan payload;
};

/// From the sync byte on; the whole packet must be there.
std::optional<TsHeader> ReadTsHeader(ByteSpan packet);

struct TsSectionHeader {
    uint8_t tableId = 0;
    /// Between the header and the checksum, as far as the payload holds it.
    ByteSpan body;
};

/// From the payload of a packet that starts a unit.
std::optional<TsSectionHeader> ReadTsSectionHeader(ByteSpan payload);

struct PvaHeader {
    static constexpr size_t kFixedSize = 8;
    static constexpr size_t kLargestBody = 6136;
    static constexpr uint8_t kVideo = 1;
    static constexpr uint8_t kAudio = 2;

    uint8_t streamId = 0;
    size_t size = 0;
    size_t payloadSize = 0;
    std::optional<REFERENCE_TIME> pts;
};

bool StartsWithPvaSync(ByteSpan data);
std::optional<PvaHeader> ReadPvaHeader(ByteSpan data);

} // namespace mpeg
