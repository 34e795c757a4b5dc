#include "pixmap/PixKernel.h"

#include "pixmap/PixError.h"

#include <bit>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kPiThird = 1.0471975511965979;
constexpr int kPhases = 256;

double Sinc(double t)
{
    return std::fabs(t) < 1e-9 ? 1.0 : std::sin(t) / t;
}

/// Nearest with ties to even, through the bits of a float that holds 1.5 x 2^23 plus the value.
int32_t RoundThroughFloat(double value)
{
    const float shifted = float(value + 12582912.0);
    return int32_t(std::bit_cast<uint32_t>(shifted) - 0x4B400000u);
}

} // namespace

PixFilterKernel::PixFilterKernel(double scale, double support)
    : m_scale(scale), m_taps(2 * int(std::ceil(support / scale)))
{}

void PixFilterKernel::TapsForPhase(float* out, double phase) const
{
    // The scaled distance steps by the scale from the leftmost tap.
    double a = -m_scale * (m_taps / 2 - 1 + phase);
    for (int i = 0; i < m_taps; ++i, a += m_scale)
        out[i] = float(ScaledValue(std::fabs(a)));
}

void PixFilterKernel::BuildTable(float* out) const
{
    for (int i = 0; i < kPhases; ++i)
        TapsForPhase(out + i * m_taps, i / 256.0);
}

double PixLinearKernel::Value(double x) const
{
    return ScaledValue(std::fabs(x) * m_scale);
}

double PixLinearKernel::ScaledValue(double a) const
{
    return (1 - a) + std::fabs(1 - a);
}

PixCubicKernel::PixCubicKernel(double scale, double a)
    : PixFilterKernel(scale, 2), m_inner{1, -3 - a, a + 2}, m_outer{-4 * a, 8 * a, -5 * a, a}
{}

double PixCubicKernel::Value(double x) const
{
    return ScaledValue(std::fabs(x) * m_scale);
}

double PixCubicKernel::ScaledValue(double a) const
{
    if (a < 1)
        return (m_inner[2] * a + m_inner[1]) * a * a + m_inner[0];
    if (a < 2)
        return ((m_outer[3] * a + m_outer[2]) * a + m_outer[1]) * a + m_outer[0];
    return 0;
}

double PixLanczos3Kernel::Value(double x) const
{
    const double b = x * m_scale;
    if (!(std::fabs(b) < 3))
        return 0;
    return Sinc(kPi * b) * Sinc(kPiThird * b);
}

void PixLanczos3Kernel::TapsForPhase(float* out, double phase) const
{
    for (int i = 0; i < m_taps; ++i)
        out[i] = float(Value(i - (m_taps / 2 - 1) - phase));
}

double PixLanczos3Kernel::ScaledValue(double a) const
{
    return Value(a / m_scale);
}

void PixBuildFilterTable(int32_t* out, const PixFilterKernel& kernel)
{
    const int taps = kernel.Taps();
    const std::unique_ptr<float[]> floats(new (std::nothrow) float[size_t(kPhases) * size_t(taps)]);
    if (!floats)
        throw MyMemoryError();
    kernel.BuildTable(floats.get());
    for (int phase = 0; phase < kPhases; ++phase) {
        const float* weights = floats.get() + phase * taps;
        double sum = 0;
        for (int i = 0; i < taps; ++i)
            sum += weights[i];
        const double k = 16384.0 / sum;
        for (int i = 0; i < taps; ++i)
            out[phase * taps + i] = RoundThroughFloat(k * weights[i]);
    }
}

void PixBuildFloatFilterTable(float* out, const PixFilterKernel& kernel)
{
    const int taps = kernel.Taps();
    kernel.BuildTable(out);
    for (int phase = 0; phase < kPhases; ++phase) {
        float* weights = out + phase * taps;
        double sum = 0;
        for (int i = 0; i < taps; ++i)
            sum += weights[i];
        const double k = 1.0 / sum;
        for (int i = 0; i < taps; ++i)
            weights[i] = float(weights[i] * k);
    }
}

void PixPackTapPairs(int32_t* table, int pairCount)
{
    for (int i = 0; i < pairCount; ++i) {
        const uint32_t pair = (uint32_t(table[2 * i]) & 0xFFFF) | (uint32_t(table[2 * i + 1]) << 16);
        table[2 * i] = int32_t(pair);
        table[2 * i + 1] = int32_t(pair);
    }
}
