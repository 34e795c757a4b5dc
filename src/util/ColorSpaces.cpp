/*
 * Turns YCbCr and HSV colours into COLORREF values. The two YCbCr functions share one routine and
 * differ only in their matrix.
 */
#include "util/ColorSpaces.h"

#include <algorithm>
#include <cmath>

namespace {

struct YCbCrMatrix {
    double redFromCr;
    double blueFromCb;
    double redWeight;
    double greenWeight;
    double blueWeight;
};

constexpr YCbCrMatrix kBt601{1.402, 1.772, 0.299, 0.587, 0.114};
constexpr YCbCrMatrix kBt709{1.575, 1.8558, 0.2125, 0.7154, 0.0721};

COLORREF YCbCrToRgb(const YCbCrMatrix& matrix, int y, int cr, int cb)
{
    constexpr int kNoChroma = 128;
    const double red = matrix.redFromCr * (cr - kNoChroma);
    const double blue = matrix.blueFromCb * (cb - kNoChroma);
    // The weights add up to 1, so the weighted differences from the luma must cancel out, which
    // gives green from the other two. With kBt601, y 100, cr 228 and cb 128, red is 100 + 140.2,
    // green 100 - 71.4 and blue 100, stored as 240, 28 and 100.
    const double green = -(matrix.blueWeight * blue + matrix.redWeight * red) / matrix.greenWeight;
    // Clamps before the cast, since converting a double outside the range of uint8_t is undefined.
    const auto component = [&](double difference) { return uint8_t(std::clamp(y + difference, 0.0, 255.0)); };
    return MakeColorRef(component(red), component(green), component(blue));
}

COLORREF FromFractions(float red, float green, float blue)
{
    const auto component = [](float fraction) { return uint8_t(int(fraction * 255)); };
    return MakeColorRef(component(red), component(green), component(blue));
}

} // namespace

COLORREF YCbCrToRgb601(uint8_t y, uint8_t cr, uint8_t cb)
{
    return YCbCrToRgb(kBt601, y, cr, cb);
}

COLORREF YCbCrToRgb709(uint8_t y, uint8_t cr, uint8_t cb)
{
    return YCbCrToRgb(kBt709, y, cr, cb);
}

COLORREF HSVToRGB(float hue, float saturation, float value)
{
    if (saturation == 0)
        return FromFractions(value, value, value);

    const float sector = std::floor(hue / 60);
    const float fraction = hue / 60 - sector;
    const float low = value * (1 - saturation);
    const float falling = value * (1 - saturation * fraction);
    const float rising = value * (1 - saturation * (1 - fraction));
    // One row for each 60 degrees. Hue 90 at full saturation and value is row 1 with fraction 0.5,
    // so 0.5, 1, 0, stored as 127, 255, 0.
    const float sectors[][3] = {
        {value, rising, low},  {falling, value, low}, {low, value, rising},
        {low, falling, value}, {rising, low, value},  {value, low, falling},
    };
    // Written as a negation so that a hue that is not a number gives white too, instead of a bad
    // index.
    if (!(sector >= 0 && sector < float(std::size(sectors))))
        return FromFractions(1, 1, 1);
    const auto& [red, green, blue] = sectors[int(sector)];
    return FromFractions(red, green, blue);
}
