#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

/// A position or a duration in units of 100 ns.
using REFERENCE_TIME = int64_t;
using RefDuration = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>;

inline constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
inline constexpr REFERENCE_TIME kUnitsPerMillisecond = 10'000;
/// Stands for "no time" where a stored field cannot be optional.
inline constexpr REFERENCE_TIME kNoTime = std::numeric_limits<REFERENCE_TIME>::min();
inline constexpr REFERENCE_TIME kMaxTime = std::numeric_limits<REFERENCE_TIME>::max();

namespace detail {
__extension__ using Int128 = __int128;

constexpr int64_t Saturate(Int128 value)
{
    return int64_t(std::clamp<Int128>(value, -kMaxTime, kMaxTime));
}
} // namespace detail

/// value x numerator / denominator, truncated and saturated. A denominator of 0 gives 0.
constexpr int64_t MulDiv(int64_t value, int64_t numerator, int64_t denominator)
{
    return denominator ? detail::Saturate(detail::Int128(value) * numerator / denominator) : 0;
}

/// Sum and difference that saturate, for times that come from files.
constexpr int64_t AddTimes(int64_t a, int64_t b)
{
    return detail::Saturate(detail::Int128(a) + b);
}

constexpr int64_t SubtractTimes(int64_t a, int64_t b)
{
    return detail::Saturate(detail::Int128(a) - b);
}

/// time / rate, truncated and saturated: media time as it passes at a playback rate.
constexpr REFERENCE_TIME DivideByRate(REFERENCE_TIME time, double rate)
{
    constexpr double kLimit = 9.2e18;
    return rate == 1.0 ? time : REFERENCE_TIME(std::clamp(double(time) / rate, -kLimit, kLimit));
}

/// The steady clock, from an arbitrary origin.
inline REFERENCE_TIME SteadyTime()
{
    return std::chrono::duration_cast<RefDuration>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline int64_t SteadyMilliseconds()
{
    return SteadyTime() / kUnitsPerMillisecond;
}
