/*
 * Samples a picture evenly, counts the values of three colour bytes in separate histograms, and
 * calls the picture dark when no colour's mean passes the threshold.
 */
#include "preview/mixer/Darkness.h"

namespace {

constexpr size_t kBytesPerPixel = 4;
constexpr size_t kColours = 3;
constexpr size_t kWantedSamples = 19200;
constexpr int kDiscardedValues = 8;
constexpr double kDarkMean = 1.0 / 6;

using Histogram = std::array<int, 256>;

double MeanOfRarerValues(Histogram counts, size_t samples)
{
    for (int i = 0; i < kDiscardedValues; ++i)
        *std::ranges::max_element(counts) = 0;
    double sum = 0;
    for (size_t value = 0; value < counts.size(); ++value)
        sum += double(value) * counts[value];
    // Discarded values stay in the divisor as zeros. The result is a share of 256, so the limit of
    // 1/6 means a mean near 42.7.
    return sum / double(counts.size() * samples);
}

} // namespace

bool IsDarkPicture(ByteSpan pixels)
{
    const size_t count = pixels.size() / kBytesPerPixel;
    // A picture of 1920 by 1080 gives a stride of 108.
    const size_t stride = std::max<size_t>(1, count / kWantedSamples);
    const size_t samples = count / stride;
    std::array<Histogram, kColours> histograms{};
    for (size_t sample = 0; sample < samples; ++sample) {
        for (size_t colour = 0; colour < kColours; ++colour)
            ++histograms[colour][pixels[sample * stride * kBytesPerPixel + colour]];
    }
    return std::ranges::none_of(
        histograms, [samples](const Histogram& counts) { return MeanOfRarerValues(counts, samples) > kDarkMean; });
}
