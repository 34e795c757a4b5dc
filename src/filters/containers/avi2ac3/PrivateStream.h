#pragma once

// AC-3 and DTS frames as a DVD carries them: in a PES packet of private stream 1, itself in a pack. The pack's clock
// and the packet's time are 0: the samples carry the times.

#include "platform/base/Bytes.h"
#include "platform/base/Guid.h"

namespace dvd {

inline constexpr size_t kPackHeaderBytes = 14;
inline constexpr size_t kPesHeaderBytes = 21;
/// The most that the headers of one payload take.
inline constexpr size_t kWrappingBytes = kPackHeaderBytes + kPesHeaderBytes;
/// The payload of one PES packet at most: its length field counts 15 header bytes too.
inline constexpr size_t kLongestPesPayload = 0xFFFF - 15;

/// The bytes of headers that the major type puts before a payload: none for bare audio.
size_t HeaderBytes(const GUID& major);

/// Writes the headers of the major type for a payload of `payload` bytes into the start of `out`, and gives their
/// length; 0 when `out` is too short. `firstAccessUnit` is the offset + 1 of the first frame that begins in the
/// payload.
size_t WriteHeaders(const GUID& major, size_t payload, uint8_t substreamId, MutableByteSpan out,
                    uint16_t firstAccessUnit = 1);

} // namespace dvd
