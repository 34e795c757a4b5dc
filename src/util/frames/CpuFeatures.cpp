#include "util/frames/CpuFeatures.h"

#include "pixmap/PixCpu.h"

const CpuFeatures g_cpuFeatures = DetectCpuFeatures();

CpuFeatures DetectCpuFeatures()
{
    constexpr std::pair<PixCpuFlag, CpuFeature> kCounterparts[] = {
        {kPixMmx, CPU_MMX},     {kPixIntegerSse, CPU_INTEGER_SSE}, {kPixSse, CPU_SSE}, {kPixSse2, CPU_SSE2},
        {kPix3dNow, CPU_3DNOW},
    };
    const PixCpuFlags detected = PixDetectCpuFlags();
    CpuFeatures features;
    for (const auto& [flag, feature] : kCounterparts) {
        if (detected & flag)
            features.flags |= feature;
    }
    // The cap of MELODRA_CPU comes with the detected flags.
    if ((features.flags & CPU_SSE2) && (detected & kPixAvx2))
        features.flags |= CPU_AVX2;
    return features;
}
