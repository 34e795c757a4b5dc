#pragma once

// Rows of the pipeline's stages that move, pack or unpack samples: byte extraction, byte-pair swaps, chroma pairs,
// packed 4:2:2, half floats and v210. The vector forms give the plain forms' bytes.

#include <cstddef>
#include <cstdint>

namespace pix::rows {

/// Byte `offset` of each of `count` elements of `Stride` bytes.
void ExtractByte(uint8_t* destination, const uint8_t* source, int count, int offset, int stride);
/// Exchanges the two bytes of every 16-bit pair of `bytes`; an odd last byte is copied.
void SwapBytePairs(uint8_t* destination, const uint8_t* source, size_t bytes);
/// U, V pairs of one chroma sample each.
void Interleave(uint8_t* destination, const uint8_t* u, const uint8_t* v, int count);
/// Pairs of pixels from full-width luma and half-width Cb and Cr; an odd last pixel repeats its luma.
void PackUyvy(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
void PackYuyv(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);

void HalvesToFloats(float* destination, const uint16_t* source, int count);
void FloatsToHalves(uint16_t* destination, const float* source, int count);

/// Six pixels from each 16 bytes into float planes of 1/1023 steps, whole groups of six.
void UnpackV210(float* cr, float* y, float* cb, const uint8_t* source, int width);
/// Whole groups of six pixels, the samples past the width zero, then zero bytes up to whole blocks of 64.
void PackV210(uint8_t* destination, const float* cr, const float* y, const float* cb, int width);

} // namespace pix::rows

namespace pix::vector::rows {
void ExtractByte(uint8_t* destination, const uint8_t* source, int count, int offset, int stride);
void SwapBytePairs(uint8_t* destination, const uint8_t* source, size_t bytes);
void Interleave(uint8_t* destination, const uint8_t* u, const uint8_t* v, int count);
void PackUyvy(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
void PackYuyv(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
} // namespace pix::vector::rows
