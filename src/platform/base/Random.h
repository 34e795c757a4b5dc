#pragma once

#include <atomic>
#include <cstdint>

/// A seedable generator of 15-bit numbers that any thread may use.
class RandomGenerator {
public:
    static constexpr int kMax = 0x7FFF;

    explicit RandomGenerator(uint64_t seed) : m_state(seed) {}

    /// The program's generator, seeded once from the clock.
    static RandomGenerator& Shared();

    void Seed(uint64_t seed) { m_state = seed; }
    /// 0 to `kMax`.
    int Next();
    /// 30 bits: two draws, the first one high.
    int Next30()
    {
        const int high = Next();
        return high * (kMax + 1) + Next();
    }

private:
    std::atomic<uint64_t> m_state;
};

/// 30 bits from the program's generator.
inline int RandomInt30()
{
    return RandomGenerator::Shared().Next30();
}
