#include "subtitles/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <random>

TEST(Coverage, VectorBlendEqualsThePlainOne)
{
    std::mt19937 random(1);
    for (int count = 0; count < 200; ++count) {
        std::vector<uint32_t> pixels(count);
        std::vector<uint8_t> coverage(count);
        std::ranges::generate(pixels, std::ref(random));
        std::ranges::generate(coverage, [&] { return std::clamp(int(random() % 192) - 64, 0, kFullCoverage); });
        const uint32_t color = uint32_t(random()) | (count % 2 ? 0xFF000000 : 0);
        std::vector<uint32_t> expected = pixels;
        BlendCoveragePlain(expected.data(), coverage.data(), count, color);
        BlendCoverage(pixels.data(), coverage.data(), count, color);
        ASSERT_EQ(pixels, expected);
    }
}
