#pragma once

// The colour arithmetic of the pipeline's conversion stages: video-range YCbCr to and from RGB and the change between
// the BT.601 and BT.709 matrices, on 8-bit samples and on floats of 0..1. Three-plane outputs hold their planes
// `stride` bytes apart in the order Cr, Y, Cb.

#include <cstddef>
#include <cstdint>

namespace pix::colour {

/// Bytes B, G, R, 255, each rounded to nearest and clamped.
void Ycc601ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
void Ycc709ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
/// Four floats R, G, B, 1 a pixel.
void FloatYcc601ToRgb(float* destination, const float* cr, const float* y, const float* cb, int width);
void FloatYcc709ToRgb(float* destination, const float* cr, const float* y, const float* cb, int width);

/// Pixels of bytes B, G, R into planes Cr, Y, Cb.
void PixelsToYcc601(uint8_t* destination, size_t stride, const uint8_t* source, int width);
void PixelsToYcc709(uint8_t* destination, size_t stride, const uint8_t* source, int width);

/// Element by element, into planes Cr', Y', Cb'; the bytes are clamped to 0..255.
void Ycc601To709(uint8_t* destination, size_t stride, const uint8_t* cr, const uint8_t* y, const uint8_t* cb,
                 int width);
void Ycc709To601(uint8_t* destination, size_t stride, const uint8_t* cr, const uint8_t* y, const uint8_t* cb,
                 int width);
void FloatYcc601To709(float* destination, size_t stride, const float* cr, const float* y, const float* cb, int width);
void FloatYcc709To601(float* destination, size_t stride, const float* cr, const float* y, const float* cb, int width);

/// x / 255 as a float.
void BytesToFloats(float* destination, const uint8_t* source, int count);
/// x x 255 rounded to nearest, ties to even, and clamped to 0..255.
void FloatsToBytes(uint8_t* destination, const float* source, int count);
/// Bytes of the first three floats x 255 in the order third, second, first, then 0.
void Float4ToPixels(uint8_t* destination, const float* source, int count);

} // namespace pix::colour

/// The plain rows' bytes, sixteen pixels a step.
namespace pix::vector::colour {
void Ycc601ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
void Ycc709ToPixels(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
/// The same with AVX2, thirty-two pixels a step.
void Ycc601ToPixelsAvx2(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
void Ycc709ToPixelsAvx2(uint8_t* destination, const uint8_t* cr, const uint8_t* y, const uint8_t* cb, int width);
} // namespace pix::vector::colour
