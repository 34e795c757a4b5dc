#include "subtitles/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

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

namespace {

/// How wide the elliptic pen is at `dy` rows from its middle, on each side.
int PenLine(QSize radii, int dy)
{
    const double height = std::abs(dy) / (radii.height() + 0.5);
    return int(std::lround(radii.width() * std::sqrt(1 - height * height)));
}

/// The coverage of a shape drawn with the pen, sample by sample.
std::vector<uint8_t> WidenedSampleBySample(QSize pixels, std::span<const SampleSpan> spans, QSize radii)
{
    const int width = pixels.width() * kSamplesPerPixel;
    std::vector<bool> inked(size_t(width) * pixels.height() * kSamplesPerPixel);
    for (const SampleSpan& span : spans) {
        for (int x = span.left; x < span.right; ++x) {
            for (int dy = -radii.height(); dy <= radii.height(); ++dy) {
                const int line = PenLine(radii, dy);
                for (int dx = -line; dx <= line; ++dx)
                    inked[size_t(span.y + dy) * width + x + dx] = true;
            }
        }
    }
    std::vector<uint8_t> coverage(size_t(pixels.width()) * pixels.height());
    for (size_t sample = 0; sample < inked.size(); ++sample) {
        const size_t x = sample % width / kSamplesPerPixel;
        const size_t y = sample / width / kSamplesPerPixel;
        coverage[y * pixels.width() + x] += inked[sample];
    }
    return coverage;
}

struct PenCase {
    QSize shape; ///< Samples, within the grid's blank rim of the pen's radii.
    QSize radii;
    int spansPerRow;
};

} // namespace

TEST(Coverage, WideningDrawsWithTheEllipticPenOverTheShapesRowsAlone)
{
    const PenCase cases[] = {
        {{5, 1}, {1, 1}, 1},    // a single row, in a grid one word wide
        {{20, 12}, {0, 9}, 2},  // a pen without width
        {{30, 8}, {13, 0}, 3},  // a pen without height
        {{40, 20}, {70, 5}, 2}, // wider than a word
        {{16, 40}, {6, 30}, 1}, // taller than the shape
        {{64, 64}, {24, 24}, 4},
    };
    std::mt19937 random(7);
    for (const PenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape.width() << "x" << c.shape.height() << " with a pen of "
                                        << c.radii.width() << "x" << c.radii.height());
        // Blank rows above and below the shape and within it, which the pen must still reach.
        const QPoint corner(c.radii.width(), c.radii.height() + 3);
        std::vector<SampleSpan> spans;
        for (int y = 0; y < c.shape.height(); ++y) {
            for (int i = 0; i < c.spansPerRow && (y % 5 != 2 || c.shape.height() == 1); ++i) {
                const int left = int(random() % unsigned(c.shape.width()));
                const int right = left + 1 + int(random() % unsigned(c.shape.width() - left));
                spans.push_back({corner.y() + y, corner.x() + left, corner.x() + right});
            }
        }
        constexpr int kWordSamples = SampleGrid::kWidthStep * kSamplesPerPixel;
        const QSize samples = c.shape + 2 * QSize(corner.x(), corner.y());
        const int columns = (samples.width() + kWordSamples - 1) / kWordSamples * SampleGrid::kWidthStep;
        const QSize pixels(columns, (samples.height() + kSamplesPerPixel - 1) / kSamplesPerPixel);
        SampleGrid grid(pixels, spans, {});
        grid.Widen(c.radii);
        EXPECT_EQ(grid.Coverage(), WidenedSampleBySample(pixels, spans, c.radii));
        const int64_t filledWords = int64_t(c.shape.height()) * columns / SampleGrid::kWidthStep;
        EXPECT_LE(grid.WidenedWords(), SampleGrid::WideningPasses(c.radii) * filledWords);
    }
}

TEST(Coverage, APenFarTallerThanTheShapeWorksOnTheShapesRows)
{
    // Text 4 pixels high with a border 900 pixels tall: the grid is 1,807 pixels high, the work that of the text's 4.
    const QSize radii(16, 7200);
    const SampleSpan spans[] = {{7208, 20, 150}, {7220, 40, 90}, {7239, 20, 150}};
    const QSize pixels(24, 1807);
    SampleGrid grid(pixels, spans, {});
    grid.Widen(radii);
    const int64_t filledWords = (7240 - 7208) * pixels.width() / SampleGrid::kWidthStep;
    EXPECT_LE(grid.WidenedWords(), SampleGrid::WideningPasses(radii) * filledWords);
    // The border reaches as far up and down as the pen, and no further.
    const std::vector<uint8_t> coverage = grid.Coverage();
    const auto at = [&](int sampleRow) { return coverage[size_t(sampleRow / kSamplesPerPixel * pixels.width() + 10)]; };
    EXPECT_EQ(at(0), 0);
    EXPECT_GT(at(7208 - 7200), 0);
    EXPECT_GT(at(7239 + 7200), 0);
    EXPECT_EQ(at(7239 + 7200 + kSamplesPerPixel), 0);
}

TEST(ScanConversion, AnOutlineTooTallToDrawIsGivenUpBeforeItsRowsAreNoted)
{
    // A glyph at a font size of tens of thousands crosses millions of sample rows in a single edge. Noting each
    // before the outline is refused took hundreds of megabytes for a picture that shows none of it.
    const auto peakKiB = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    constexpr int kFar = 1 << 28;
    const PathPoint tall[] = {
        {PathPointType::Move, {0, -kFar}}, {PathPointType::Line, {640, kFar}}, {PathPointType::Line, {1280, -kFar}}};
    const long before = peakKiB();
    EXPECT_FALSE(ScanConvert(tall).has_value());
    EXPECT_LT(peakKiB() - before, 4 * 1024);

    // An outline within the bound still fills its rows.
    const PathPoint square[] = {{PathPointType::Move, {0, 0}},
                                {PathPointType::Line, {640, 0}},
                                {PathPointType::Line, {640, 640}},
                                {PathPointType::Line, {0, 640}}};
    const auto spans = ScanConvert(square);
    ASSERT_TRUE(spans.has_value());
    EXPECT_EQ(spans->size(), 80u);
}
