#pragma once

// Blocks of pixel memory. Nothing here checks pointers or sizes.

#include <cstddef>
#include <cstdint>

/// Null when there is not enough memory. The alignment is a power of two.
void* PixAlignedAlloc(size_t size, size_t alignment);
void PixAlignedFree(void* memory);

void PixSwapMemory(void* a, void* b, size_t bytes);
void PixFill8(void* destination, uint8_t value, size_t count);
void PixFill32(void* destination, uint32_t value, size_t count);
/// Repeats a pattern of 16 bytes.
void PixFill128(void* destination, const void* pattern, size_t count);
void PixFillRect8(void* destination, ptrdiff_t pitch, uint8_t value, size_t rowBytes, size_t rows);

void PixCopyMemory(void* destination, const void* source, size_t bytes);
/// The ranges may overlap.
void PixMoveMemory(void* destination, const void* source, size_t bytes);
/// Writes past the caches; `PixFinishSimd` must follow before another thread reads.
void PixStreamCopy(void* destination, const void* source, size_t bytes);
/// Rows without gaps between them take a single copy.
void PixCopyRect(void* destination, ptrdiff_t destinationPitch, const void* source, ptrdiff_t sourcePitch,
                 size_t rowBytes, size_t rows);

/// The routines behind rectangle operations. To be replaced only before threads use the library.
struct PixMemorySlots {
    static inline void (*swap)(void*, void*, size_t) = PixSwapMemory;
    static inline void (*copy)(void*, const void*, size_t) = PixCopyMemory;
    static inline void (*finish)() = [] {};
};
