#pragma once

#include <cstdint>

/// The bits of `PixCpuFlags`.
enum PixCpuFlag : uint32_t {
    kPixCpuId = 1 | 2,
    kPixMmx = 4,
    kPixIntegerSse = 8,
    kPixSse = 16,
    kPixSse2 = 32,
    kPix3dNow = 64,
    kPix3dNowExtensions = 128,
    kPixSse3 = 256,
    kPixSsse3 = 512,
    kPixSse41 = 1024,
    kPixAvx2 = 2048, ///< Only where the system saves the wide registers too.
};

using PixCpuFlags = uint32_t;

PixCpuFlags PixDetectCpuFlags();
/// Chooses the routines that converters and filters may use. Until it is called they use the plain ones.
void PixSetCpuFlags(PixCpuFlags flags);
PixCpuFlags PixGetCpuFlags();

/// Ends a run of vector rows: what they streamed past the caches becomes visible to other threads.
void PixFinishSimd();
