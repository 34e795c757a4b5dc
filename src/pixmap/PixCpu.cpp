/*
 * Asks the processor which vector instructions it has, and holds the set the library may use.
 * Detection only returns its result; nothing changes until a value is passed to the setter. The
 * table filters that can use AVX2 read the stored set while being constructed, so a later change
 * does not reach those already built.
 */
#include "pixmap/PixCpu.h"

#include "platform/base/CpuCap.h"

#include <atomic>
#include <cpuid.h>
#include <xmmintrin.h>

namespace {

std::atomic<PixCpuFlags> g_flags = 0;

struct CpuidLeaf {
    /// All zeros when the processor lacks the leaf.
    explicit CpuidLeaf(unsigned leaf) { __get_cpuid(leaf, &eax, &ebx, &ecx, &edx); }
    CpuidLeaf(unsigned leaf, unsigned subleaf) { __get_cpuid_count(leaf, subleaf, &eax, &ebx, &ecx, &edx); }

    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
};

/// The system saves the vector registers of 128 and 256 bits on a switch of threads.
bool SystemSavesWideRegisters(const CpuidLeaf& basic)
{
    // XGETBV raises an invalid-opcode fault unless this bit is set, so the test must come first.
    if (!(basic.ecx & bit_OSXSAVE))
        return false;
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // Bits 1 and 2 stand for the 128-bit and 256-bit state. Both must be on: a value of 3 fails,
    // since 3 & 6 is 2.
    return (low & 6) == 6;
}

/// What a processor with no more than the cap's instructions would report.
PixCpuFlags CapMask(CpuCap cap)
{
    constexpr PixCpuFlags kSse2Family = kPixCpuId | kPixMmx | kPixIntegerSse | kPixSse | kPixSse2;
    constexpr PixCpuFlags kSse41Family = kSse2Family | kPixSse3 | kPixSsse3 | kPixSse41;
    switch (cap) {
    case CpuCap::Plain:
        return kPixCpuId;
    case CpuCap::Sse2:
        return kSse2Family;
    case CpuCap::Sse41:
        return kSse41Family;
    case CpuCap::None:
        break;
    }
    return ~PixCpuFlags(0);
}

} // namespace

PixCpuFlags PixDetectCpuFlags()
{
    const CpuidLeaf basic(1);
    const CpuidLeaf extended(0x80000001);
    // Integer SSE can come from either of two bits: MMXEXT may report it on a processor without
    // full SSE.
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
    // AVX2 stays out of the list because it needs the system's support as well as the processor's
    // bit.
    if (SystemSavesWideRegisters(basic) && CpuidLeaf(7, 0).ebx & bit_AVX2)
        flags |= kPixAvx2;
    for (const auto& [present, bits] : features)
        flags |= present ? bits : 0;
    return flags & CapMask(CpuCapFromEnvironment());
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
