/*
 * Applies brightness, contrast, hue and saturation to decoded frames through look-up tables. The
 * two Build methods turn settings into tables with fixed-point arithmetic, and leave a table empty
 * when its settings are neutral. Apply then replaces samples in place and skips the planes whose
 * table is empty. Applying it twice to the same rows therefore changes them twice.
 */
#include "filters/decoders/mpeg2/ColourControls.h"

#include <cmath>
#include <span>

namespace {

constexpr int kLevels = 256;
constexpr int kBlack = 16;
constexpr int kNeutral = 128;
constexpr int kHighestChroma = 235;
constexpr int kFactorBits = 9;
constexpr int kAngleBits = 12;
constexpr double kRadiansPerDegree = 3.1415926 / 180;

bool Differs(float value, float neutral)
{
    return std::abs(value - neutral) > 0.0001f;
}

/// Truncated. A stored setting can be any bit pattern.
int Fixed(double value, int fractionBits)
{
    // Keeps the result within an int: 4096 << 12 is 1 << 24, which also leaves room for the luma
    // product.
    constexpr double kLimit = 4096;
    // NaN must be caught first, since clamp would let it through and its conversion to int is
    // undefined.
    return std::isnan(value) ? 0 : int(std::clamp(value, -kLimit, kLimit) * (1 << fractionBits));
}

} // namespace

void ColourControls::BuildLumaTable(float brightness, float contrast)
{
    m_luma.clear();
    if (!Differs(brightness, 0) && !Differs(contrast, 1))
        return;
    const int factor = Fixed(contrast, kFactorBits);
    const int offset = Fixed(brightness, 0) + kBlack;
    // Contrast pivots on black, so level 16 moves with brightness alone. With contrast 1.5 the
    // factor is 768, and level 116 becomes (100 * 768 >> 9) + 16 = 166.
    for (int y = 0; y < kLevels; ++y)
        m_luma.push_back(uint8_t(std::clamp(((y - kBlack) * factor >> kFactorBits) + offset, 0, kLevels - 1)));
}

void ColourControls::BuildChromaTables(float hue, float saturation)
{
    m_chroma.clear();
    if (!Differs(hue, 0) && !Differs(saturation, 1))
        return;
    const int sine = Fixed(std::sin(hue * kRadiansPerDegree), kAngleBits);
    const int cosine = Fixed(std::cos(hue * kRadiansPerDegree), kAngleBits);
    const int factor = Fixed(saturation, kFactorBits);
    // Removes the angle's fraction before scaling. With hue 0 and saturation 2, a U of 50 above
    // neutral becomes 50 * 1024 >> 9 = 100, stored as 228.
    const auto saturate = [&](int rotated) {
        return uint8_t(
            std::clamp(((rotated >> kAngleBits) * factor >> kFactorBits) + kNeutral, kBlack, kHighestChroma));
    };
    // V has to be the outer loop, because Apply looks pairs up at V * 256 + U.
    for (int v = -kNeutral; v < kNeutral; ++v) {
        for (int u = -kNeutral; u < kNeutral; ++u)
            m_chroma.push_back({saturate(cosine * u + sine * v), saturate(cosine * v - sine * u)});
    }
}

void ColourControls::Apply(mpeg2::Frame& frame, int firstRow, int step) const
{
    // Spans the whole pitch, so any padding behind the picture is changed as well.
    const auto row = [&](int plane, int y) {
        return std::span(frame.Plane(plane) + y * frame.Pitch(plane), size_t(frame.Pitch(plane)));
    };
    const int height = frame.Size().height();

    const uint8_t* lumaTable = m_luma.data();
    for (int y = firstRow; y < height && !m_luma.empty(); y += step) {
        for (uint8_t& luma : row(0, y))
            luma = lumaTable[luma];
    }

    const ChromaPair* chromaTable = m_chroma.data();
    // Chroma has half the rows. The first row and step count in each plane's own rows, so 1 and 2
    // select the odd rows of all three.
    for (int y = firstRow; y < height / 2 && !m_chroma.empty(); y += step) {
        const std::span<uint8_t> u = row(1, y);
        const std::span<uint8_t> v = row(2, y);
        for (size_t x = 0; x < u.size(); ++x) {
            // Both samples are read before either is written, as each result depends on the old U
            // and V.
            const ChromaPair pair = chromaTable[v[x] * kLevels + u[x]];
            u[x] = pair.u;
            v[x] = pair.v;
        }
    }
}
