#include "filters/splitters/base/StartCode.h"

#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace {

/// Looks for the 01 of each code; in compressed data about one byte in 256 is one.
std::optional<size_t> FindStartCodePlain(ByteSpan bytes, size_t from)
{
    for (size_t one = from + 2; one + 1 < bytes.size(); one += 3) {
        const void* found = std::memchr(&bytes[one], 1, bytes.size() - 1 - one);
        if (!found)
            break;
        one = size_t(static_cast<const uint8_t*>(found) - bytes.data());
        if (bytes[one - 1] == 0 && bytes[one - 2] == 0)
            return one - 2;
    }
    return std::nullopt;
}

/// Looks for two zeros in a row, 32 places at a time: outside start codes a coded stream has them only before the
/// byte that keeps its payload from making one, a few times a frame.
std::optional<size_t> FindStartCodeSse2(ByteSpan bytes, size_t from)
{
    constexpr size_t kStep = 32;
    constexpr size_t kHalf = 16;
    const __m128i zero = _mm_setzero_si128();
    const auto zeros = [&](size_t at) {
        const auto* const here = reinterpret_cast<const __m128i*>(&bytes[at]);
        const auto* const next = reinterpret_cast<const __m128i*>(&bytes[at + 1]);
        return uint32_t(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(here), zero), _mm_cmpeq_epi8(_mm_loadu_si128(next), zero))));
    };
    size_t at = from;
    // A code at the last place of a step has its last byte `kStartCodeSize - 1` further on.
    for (; at + kStep + kStartCodeSize - 1 <= bytes.size(); at += kStep) {
        for (uint32_t pairs = zeros(at) | zeros(at + kHalf) << kHalf; pairs != 0; pairs &= pairs - 1) {
            const size_t code = at + size_t(std::countr_zero(pairs));
            if (bytes[code + 2] == 1)
                return code;
        }
    }
    return FindStartCodePlain(bytes, at);
}

} // namespace

std::optional<size_t> FindStartCode(ByteSpan bytes, size_t from, const CpuFeatures& cpu)
{
    return cpu.Has(CPU_SSE2) ? FindStartCodeSse2(bytes, from) : FindStartCodePlain(bytes, from);
}
