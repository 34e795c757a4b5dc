#pragma once

#include "platform/base/Bytes.h"

// How RealAudio packets are put back into codec frames, and how a RealVideo picture is stretched to its frame.

namespace real {

/// COOK and ATRC: the `h` rows of `w` bytes in `gathered` hold the sub-packets of `s` bytes of both halves of the
/// block, interleaved. `out` has the room of `gathered`.
void Deinterleave(ByteSpan gathered, MutableByteSpan out, size_t w, size_t h, size_t s);

/// 28_8: each of the `h` packets of `gathered` holds `h` / 2 frames of `frame` bytes, which lie two rows of `w` bytes
/// apart in `out`, a frame further on for each packet.
void DeinterleaveRows(ByteSpan gathered, MutableByteSpan out, size_t w, size_t h, size_t frame);

/// SIPR: swaps the runs of 4-bit units that the encoder moved, in place.
void UnscrambleSipr(MutableByteSpan block, size_t w, size_t h);

/// Widens or heightens an I420 picture of `from` into the size `to` in place: `picture` holds it, `spare` is a buffer
/// of the same size, both of `to` samples. Says which of the two holds the result.
enum class EnlargedInto { Picture, Spare };
EnlargedInto EnlargePicture(MutableByteSpan picture, MutableByteSpan spare, int fromWidth, int fromHeight, int toWidth,
                            int toHeight);

} // namespace real
