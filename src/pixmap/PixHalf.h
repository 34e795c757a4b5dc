#pragma once

#include <cstdint>

/// To IEEE 754 binary16, to nearest with ties to even; what is below the smallest half float becomes zero.
uint16_t PixFloatToHalf(float value);
/// Exact.
float PixHalfToFloat(uint16_t half);
