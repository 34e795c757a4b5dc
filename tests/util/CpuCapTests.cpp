/*
 * Checks that the variable MELODRA_CPU limits what PixDetectCpuFlags() and DetectCpuFeatures()
 * report. The test first takes the flags with the variable unset and compares them with the
 * compiler's own detection. Under each cap it then expects just those of these flags that the cap
 * allows, so the results do not depend on the processor's model. The environment belongs to the
 * whole process, which is why each setting lives in a scope that undoes it.
 */
#include "pixmap/PixCpu.h"
#include "util/frames/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

/// Sets MELODRA_CPU for the scope, and puts back what it was.
class CpuCapScope {
public:
    explicit CpuCapScope(const char* value)
    {
        // The value is copied, because setenv() may invalidate the pointer that getenv() returned.
        if (const char* old = std::getenv(kName))
            m_old = old;
        if (value)
            setenv(kName, value, 1);
        else
            unsetenv(kName);
    }
    ~CpuCapScope()
    {
        // An empty optional means that the variable was unset, which differs from set to an empty
        // text.
        if (m_old)
            setenv(kName, m_old->c_str(), 1);
        else
            unsetenv(kName);
    }

private:
    static constexpr const char* kName = "MELODRA_CPU";
    std::optional<std::string> m_old;
};

struct CapCase {
    const char* value;
    /// The bits that may remain of what the processor has.
    PixCpuFlags allowed;
};

constexpr PixCpuFlags kSse2Family = kPixCpuId | kPixMmx | kPixIntegerSse | kPixSse | kPixSse2;
constexpr PixCpuFlags kSse41Family = kSse2Family | kPixSse3 | kPixSsse3 | kPixSse41;

} // namespace

TEST(CpuCap, BothDetectorsKeepWithinIt)
{
    __builtin_cpu_init();
    PixCpuFlags uncapped = 0;
    {
        const CpuCapScope none(nullptr);
        uncapped = PixDetectCpuFlags();
        EXPECT_EQ((uncapped & kPixAvx2) != 0, __builtin_cpu_supports("avx2") != 0);
        EXPECT_EQ((uncapped & kPixSse41) != 0, __builtin_cpu_supports("sse4.1") != 0);
        EXPECT_EQ(DetectCpuFeatures().Has(CPU_AVX2), (uncapped & kPixAvx2) != 0);
    }
    // An empty or unknown value sets no limit, so its mask has all bits set.
    const CapCase cases[] = {
        {"plain", kPixCpuId},  {"sse2", kSse2Family},       {"sse41", kSse41Family},
        {"", ~PixCpuFlags(0)}, {"avx512", ~PixCpuFlags(0)},
    };
    for (const CapCase& cap : cases) {
        SCOPED_TRACE(cap.value);
        const CpuCapScope scope(cap.value);
        const PixCpuFlags flags = PixDetectCpuFlags();
        // Under "sse2", a processor with AVX2 loses that bit and keeps the SSE2 one.
        EXPECT_EQ(flags, uncapped & cap.allowed);
        const CpuFeatures features = DetectCpuFeatures();
        EXPECT_EQ(features.Has(CPU_SSE2), (flags & kPixSse2) != 0);
        EXPECT_EQ(features.Has(CPU_MMX), (flags & kPixMmx) != 0);
        EXPECT_EQ(features.Has(CPU_AVX2), (flags & kPixAvx2) != 0);
    }
}
