#include "platform/stock/video/Nv24ToBgra.h"

#include <algorithm>

namespace {

/// The device's matrix, in 65536ths.
constexpr int kFractionBits = 16;
constexpr int kLuma = 76309;      // 1.164384
constexpr int kRedOfV = 104597;   // 1.596027
constexpr int kGreenOfU = -25675; // -0.391762
constexpr int kGreenOfV = -53279; // -0.812968
constexpr int kBlueOfU = 132201;  // 2.017232
constexpr int kHalf = 1 << (kFractionBits - 1);
constexpr uint8_t kOpaque = 255;

uint8_t Channel(int fixed)
{
    return uint8_t(std::clamp((fixed + kHalf) >> kFractionBits, 0, 255));
}

/// Plain integer steps without branches, which the compiler lays over several pixels at a time.
void RowToBgra(const uint8_t* __restrict luma, const uint8_t* __restrict chroma, int width, uint8_t* __restrict to)
{
    for (int x = 0; x < width; ++x) {
        const int y = kLuma * (luma[x] - 16);
        const int u = chroma[2 * x] - 128;
        const int v = chroma[2 * x + 1] - 128;
        to[4 * x] = Channel(y + kBlueOfU * u);
        to[4 * x + 1] = Channel(y + kGreenOfU * u + kGreenOfV * v);
        to[4 * x + 2] = Channel(y + kRedOfV * v);
        to[4 * x + 3] = kOpaque;
    }
}

} // namespace

void Nv24ToBgra(const gfx::Pixels& picture, uint8_t* to, ptrdiff_t pitch)
{
    for (int row = 0; row < picture.size.height(); ++row) {
        RowToBgra(picture.planes[0] + ptrdiff_t(row) * picture.pitches[0],
                  picture.planes[1] + ptrdiff_t(row) * picture.pitches[1], picture.size.width(), to + row * pitch);
    }
}
