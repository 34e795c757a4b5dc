#include "pixmap/PixCpu.h"

#include <atomic>
#include <cpuid.h>
#include <xmmintrin.h>

namespace {

std::atomic<PixCpuFlags> g_flags = 0;

struct CpuidLeaf {
    /// All zeros when the processor lacks the leaf.
    explicit CpuidLeaf(unsigned leaf) { __get_cpuid(leaf, &eax, &ebx, &ecx, &edx); }

    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
};

} // namespace

PixCpuFlags PixDetectCpuFlags()
{
    const CpuidLeaf basic(1);
    const CpuidLeaf extended(0x80000001);
    const std::pair<bool, PixCpuFlags> features[] = {
        {basic.edx & bit_MMX, kPixMmx},
        {basic.edx & bit_SSE, kPixIntegerSse | kPixSse},
        {basic.edx & bit_SSE2, kPixSse2},
        {basic.ecx & bit_SSE3, kPixSse3},
        {basic.ecx & bit_SSSE3, kPixSsse3},
        {basic.ecx & bit_SSE4_1, kPixSse41},
        {extended.edx & bit_3DNOW, kPix3dNow},
        {extended.edx & bit_3DNOWP, kPix3dNowExtensions},
        {extended.edx & bit_MMXEXT, kPixIntegerSse},
    };
    PixCpuFlags flags = kPixCpuId;
    for (const auto& [present, bits] : features)
        flags |= present ? bits : 0;
    return flags;
}

void PixSetCpuFlags(PixCpuFlags flags)
{
    g_flags = flags;
}

PixCpuFlags PixGetCpuFlags()
{
    return g_flags;
}

void PixFinishSimd()
{
    _mm_sfence();
}
