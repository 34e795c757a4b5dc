#pragma once

// The means of two bytes that the row routines use, plain and for a vector of bytes.

#include "pixmap/PixVector.h"

enum class Rounding { Down, Up };

constexpr uint8_t Average(uint8_t a, uint8_t b, Rounding rounding)
{
    return uint8_t((a + b + (rounding == Rounding::Up)) >> 1);
}

inline __m128i Average(__m128i a, __m128i b, Rounding rounding)
{
    const __m128i excess = _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(rounding == Rounding::Down));
    return _mm_sub_epi8(_mm_avg_epu8(a, b), excess);
}
