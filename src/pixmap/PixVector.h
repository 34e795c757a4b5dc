#pragma once

// Loads and stores that vector rows share. They use SSE2 alone, which every x86-64 processor has.

#include <cstdint>
#include <emmintrin.h>

namespace pix {

inline constexpr int kVectorBytes = sizeof(__m128i);

inline bool IsAligned(const void* address)
{
    return reinterpret_cast<uintptr_t>(address) % kVectorBytes == 0;
}

inline __m128i Load(const uint8_t* from)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}

inline void Store(uint8_t* to, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
}

/// Writes past the caches, to an aligned address. `PixFinishSimd` must follow.
inline void Stream(uint8_t* to, __m128i bytes)
{
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), bytes);
}

/// Writes four 32-bit pixels as 12 bytes, without their fourth ones.
inline void StoreAs24Bits(uint8_t* to, __m128i pixels)
{
    const __m128i firstPixel = _mm_set1_epi64x(0xFFFFFF);
    const __m128i second = _mm_and_si128(_mm_srli_epi64(pixels, 8), _mm_slli_epi64(firstPixel, 24));
    const __m128i pairs = _mm_or_si128(_mm_and_si128(pixels, firstPixel), second);
    const __m128i packed = _mm_or_si128(_mm_move_epi64(pairs), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
    _mm_storeu_si64(to, packed);
    _mm_storeu_si32(to + 8, _mm_srli_si128(packed, 8));
}

/// Sixteen pixels, a vector for each of their bytes.
struct Channels {
    __m128i blue;
    __m128i green;
    __m128i red;
    __m128i fourth;
};

/// Interleaves the channels and hands them to `Write` four pixels at a time.
template <int PixelBytes, auto Write = PixelBytes == 3 ? StoreAs24Bits : Store>
inline void StorePixels(uint8_t* to, const Channels& channels)
{
    constexpr int kGroupBytes = 4 * PixelBytes;
    const auto writeEight = [](uint8_t* address, __m128i blueGreen, __m128i redFourth) {
        Write(address, _mm_unpacklo_epi16(blueGreen, redFourth));
        Write(address + kGroupBytes, _mm_unpackhi_epi16(blueGreen, redFourth));
    };
    const auto& [blue, green, red, fourth] = channels;
    writeEight(to, _mm_unpacklo_epi8(blue, green), _mm_unpacklo_epi8(red, fourth));
    writeEight(to + 2 * kGroupBytes, _mm_unpackhi_epi8(blue, green), _mm_unpackhi_epi8(red, fourth));
}

} // namespace pix
