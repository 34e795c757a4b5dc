#include "pixmap/PixMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

namespace {

template <size_t PatternSize>
void FillWithPattern(void* destination, const void* pattern, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(static_cast<uint8_t*>(destination) + i * PatternSize, pattern, PatternSize);
}

} // namespace

void* PixAlignedAlloc(size_t size, size_t alignment)
{
    void* memory = nullptr;
    return posix_memalign(&memory, std::max(alignment, sizeof memory), size) == 0 ? memory : nullptr;
}

void PixAlignedFree(void* memory)
{
    std::free(memory);
}

void PixSwapMemory(void* a, void* b, size_t bytes)
{
    auto* first = static_cast<uint8_t*>(a);
    std::swap_ranges(first, first + bytes, static_cast<uint8_t*>(b));
}

void PixFill8(void* destination, uint8_t value, size_t count)
{
    std::fill_n(static_cast<uint8_t*>(destination), count, value);
}

void PixFill32(void* destination, uint32_t value, size_t count)
{
    FillWithPattern<sizeof value>(destination, &value, count);
}

void PixFill128(void* destination, const void* pattern, size_t count)
{
    FillWithPattern<sizeof(__m128i)>(destination, pattern, count);
}

void PixFillRect8(void* destination, ptrdiff_t pitch, uint8_t value, size_t rowBytes, size_t rows)
{
    for (ptrdiff_t row = 0; row < ptrdiff_t(rows); ++row)
        PixFill8(static_cast<uint8_t*>(destination) + row * pitch, value, rowBytes);
}

void PixCopyMemory(void* destination, const void* source, size_t bytes)
{
    if (bytes > 0)
        std::memcpy(destination, source, bytes);
}

void PixMoveMemory(void* destination, const void* source, size_t bytes)
{
    if (bytes > 0)
        std::memmove(destination, source, bytes);
}

void PixStreamCopy(void* destination, const void* source, size_t bytes)
{
    constexpr size_t kStep = sizeof(__m128i);
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);

    size_t done = std::min(bytes, -reinterpret_cast<uintptr_t>(to) % kStep);
    PixCopyMemory(to, from, done);
    for (; done + kStep <= bytes; done += kStep) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done), block);
    }
    PixCopyMemory(to + done, from + done, bytes - done);
}

void PixCopyRect(void* destination, ptrdiff_t destinationPitch, const void* source, ptrdiff_t sourcePitch,
                 size_t rowBytes, size_t rows)
{
    if (rowBytes == 0 || rows == 0)
        return;
    if (destinationPitch == ptrdiff_t(rowBytes) && sourcePitch == destinationPitch) {
        PixMemorySlots::copy(destination, source, rowBytes * rows);
    } else {
        for (ptrdiff_t row = 0; row < ptrdiff_t(rows); ++row) {
            PixMemorySlots::copy(static_cast<uint8_t*>(destination) + row * destinationPitch,
                                 static_cast<const uint8_t*>(source) + row * sourcePitch, rowBytes);
        }
    }
    PixMemorySlots::finish();
}
