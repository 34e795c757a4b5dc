#pragma once

#include <cstdint>

enum CpuFeature : uint32_t {
    CPU_MMX = 1,
    CPU_INTEGER_SSE = 2,
    CPU_SSE = 4,
    CPU_SSE2 = 8,
    CPU_3DNOW = 16,
    CPU_AVX2 = 32, ///< Widens the SSE2 family where the processor has it.
};

/// Chooses between the families of row routines. The families are named after the feature that enables them, and some
/// round differently; the vector ones are written in SSE2, or in AVX2 with `CPU_AVX2`.
struct CpuFeatures {
    uint32_t flags = 0;

    bool Has(CpuFeature feature) const { return flags & feature; }
};

CpuFeatures DetectCpuFeatures();

extern const CpuFeatures g_cpuFeatures;
