#include "platform/base/Random.h"

#include "platform/base/Time.h"

RandomGenerator& RandomGenerator::Shared()
{
    static RandomGenerator generator{uint64_t(SteadyTime())};
    return generator;
}

// SplitMix64: its state only counts, so one atomic addition makes it safe to share.
int RandomGenerator::Next()
{
    uint64_t mixed = m_state += 0x9E3779B97F4A7C15;
    mixed = (mixed ^ mixed >> 30) * 0xBF58476D1CE4E5B9;
    mixed = (mixed ^ mixed >> 27) * 0x94D049BB133111EB;
    return int(mixed >> 49);
}
