// Kernels, filter tables, the region split, the filters' arithmetic, the mip chain and the rasteriser's geometry.

#include "pixmap/PixCpu.h"
#include "pixmap/PixFilter.h"
#include "pixmap/PixMipChain.h"
#include "pixmap/PixRasterizer.h"
#include "pixmap/PixResampleStage.h"
#include "pixmap/PixResampler.h"

#include <gmock/gmock.h>

#include <random>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Builds the table of 256 phases and cuts out one. A phase takes Taps() values in a row, so phase
// 128 of a two-tap kernel is entries 256 and 257.
std::vector<int32_t> Phase(const PixFilterKernel& kernel, int phase)
{
    std::vector<int32_t> table(size_t(256 * kernel.Taps()));
    PixBuildFilterTable(table.data(), kernel);
    return {table.begin() + phase * kernel.Taps(), table.begin() + (phase + 1) * kernel.Taps()};
}

/// Restores the processor flags that a test changes.
struct Flags {
    // The initialiser of `saved` runs before this body, so it holds the flags from before the
    // change, which the destructor puts back.
    explicit Flags(PixCpuFlags flags) { PixSetCpuFlags(flags); }
    ~Flags() { PixSetCpuFlags(saved); }
    PixCpuFlags saved = PixGetCpuFlags();
};

void Randomise(PixBuffer& picture, uint32_t seed)
{
    std::mt19937 random(seed);
    for (size_t i = 0; i < picture.BufferSize(); ++i)
        picture.data[i] = uint8_t(random());
}

} // namespace

TEST(PixKernel, TablesHoldTheKernelsWeightsIn14Bits)
{
    // The weights of a phase add up to 16384, which stands for 1. The phase is a fraction in
    // 256ths: 64 is a quarter, so the two samples weigh 12288 and 4096.
    EXPECT_THAT(Phase(PixLinearKernel(1), 0), ElementsAre(16384, 0));
    EXPECT_THAT(Phase(PixLinearKernel(1), 128), ElementsAre(8192, 8192));
    EXPECT_THAT(Phase(PixLinearKernel(1), 64), ElementsAre(12288, 4096));
    // At a scale of 0.5 the triangle is twice as wide and has 4 taps. Samples at distances 1, 0
    // and 1 weigh 0.5, 1 and 0.5; divided by their sum of 2 they become 4096, 8192 and 4096.
    EXPECT_THAT(Phase(PixLinearKernel(0.5), 0), ElementsAre(4096, 8192, 4096, 0));
    EXPECT_THAT(Phase(PixCubicKernel(1, -0.5), 0), ElementsAre(0, 16384, 0, 0));
    EXPECT_THAT(Phase(PixCubicKernel(1, -0.5), 128), ElementsAre(-1024, 9216, 9216, -1024));
    EXPECT_THAT(Phase(PixLanczos3Kernel(1), 0), ElementsAre(0, 0, 16384, 0, 0, 0));
    EXPECT_EQ(PixLinearKernel(0.25).Taps(), 8);
    EXPECT_EQ(PixCubicKernel(0.25, -0.6).Taps(), 16);
    EXPECT_EQ(PixLanczos3Kernel(0.25).Taps(), 24);

    std::vector<float> floats(256 * 4);
    PixBuildFloatFilterTable(floats.data(), PixCubicKernel(1, -0.5));
    EXPECT_FLOAT_EQ(floats[128 * 4 + 1], 0.5625f);

    // Two taps are packed into one value, the first in the low 16 bits and the second in the high
    // ones, and the value is stored in both places. So 1 and -2 give 0xFFFE0001 twice.
    int32_t pairs[4] = {1, -2, 3, 4};
    PixPackTapPairs(pairs, 2);
    EXPECT_THAT(pairs, ElementsAre(int32_t(0xFFFE0001), int32_t(0xFFFE0001), 0x40003, 0x40003));
}

TEST(PixResampleStage, SplitsARowIntoFillsBordersAndMiddle)
{
    const auto split = [](int count, int32_t start, int32_t step, int size, int taps) {
        const PixRegion r = PixSplitRegion(count, start, step, size, taps);
        return std::vector<int>{r.leftFill, r.leftBorder, r.middle, r.rightBorder, r.rightFill, r.narrow, r.start};
    };
    // 8 of 8 with 4 taps at offset 0.5: the first tap starts 1.5 elements left of the centre.
    EXPECT_THAT(split(8, 32768 - 3 * 32768, 65536, 8, 4), ElementsAre(0, 1, 5, 2, 0, 0, -65536));
    // Doubling 8 elements with two taps: the first output starts at -0.25, with its taps on
    // elements -1 and 0, and the last at 7.25, on 7 and 8. Only one element is left to each, so
    // they are fills, and `start` moves a step on, from -16384 to 16384.
    EXPECT_THAT(split(16, 16384 - 32768, 32768, 8, 2), ElementsAre(1, 0, 14, 0, 1, 0, 16384));
    // Six taps do not fit into 2 elements at any position, so the ten outputs count as narrow and
    // the other parts stay empty.
    EXPECT_THAT(split(10, 32768 - 5 * 32768, 13107, 2, 6), ElementsAre(0, 0, 0, 0, 0, 10, -131072));
}

TEST(PixResampleStage, SelectsTheWidestLoopsAndAPlainRowWithoutThem)
{
    const PixResampleRequest linear{1, 0, false};
    // Reduction by 4 of 32-bit pixels widens the kernel: a table, not the two-tap filter.
    const auto reduced = PixSelectRowFilter(kPixRowPixels, 0, 4 * 65536, 0.25, linear, kPixMmx | kPixSse2);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->Taps(), 8);
    // A start of 0 and a step of half an element pick a filter for doubling: even outputs copy an
    // element, odd ones are the rounded mean of two neighbours, such as (200 + 255 + 1) >> 1 =
    // 228.
    const auto doubling = PixSelectRowFilter(kPixRowBytes, 0, 0x8000, 1, linear, 0);
    ASSERT_TRUE(doubling);
    uint8_t source[4] = {10, 20, 200, 255};
    uint8_t doubled[7];
    // The doubling filter has its positions built in: a start of 12345 and a step of 999 would
    // give other bytes if it read them.
    doubling->Filter(doubled, source, 7, 12345, 999);
    EXPECT_THAT(doubled, ElementsAre(10, 15, 20, 110, 200, 228, 255));

    for (int kind = 1; kind <= 3; ++kind)
        for (int rowKind : {kPixRowBytes, kPixRowPixels, kPixRowFloats, kPixRowFloat4}) {
            const PixResampleRequest request{kind, -0.6f, false};
            EXPECT_TRUE(PixSelectRowFilter(rowKind, 100, 70000, 1, request, 0)) << kind << " " << rowKind;
            EXPECT_TRUE(PixSelectColumnFilter(rowKind, 1, request, 0)) << kind << " " << rowKind;
        }
    // Nothing serves nearest floats across, nor any kind of 16-bit rows; down, nearest copies rows.
    EXPECT_FALSE(PixSelectRowFilter(kPixRowFloats, 0, 65536, 1, {0, 0, false}, ~0u));
    EXPECT_FALSE(PixSelectRowFilter(kPixRowRgb565, 0, 65536, 1, linear, ~0u));
    EXPECT_FALSE(PixSelectColumnFilter(kPixRowBytes, 1, {0, 0, false}, ~0u));
}

TEST(PixFilter, RoundsAndClampsAsTheFixedPointRuleSays)
{
    uint8_t out[4] = {};
    const uint8_t samples[] = {10, 200};
    PixNewLinear2Row(PixElement::Byte, false)->Filter(out, samples, 1, 128 << 8, 0);
    EXPECT_EQ(out[0], 105);

    // The truncating two-tap form, on 32-bit pixels, gives 10 where the rounding one gives 11.
    const uint8_t pixels[] = {10, 10, 10, 10, 200, 200, 200, 200};
    // A fraction of 1/256 gives 10 + 190 / 256 = 10.74, which truncation takes to 10 and rounding
    // to 11.
    PixNewLinear2Row(PixElement::Pixel, true)->Filter(out, pixels, 1, 1 << 8, 0);
    EXPECT_THAT(out, ElementsAre(10, 10, 10, 10));
    PixNewLinear2Row(PixElement::Pixel, false)->Filter(out, pixels, 1, 1 << 8, 0);
    EXPECT_THAT(out, ElementsAre(11, 11, 11, 0));

    const uint8_t black[] = {0, 0, 0, 0};
    const uint8_t white[] = {255, 255, 255, 255};
    const uint8_t* rows[] = {black, white};
    // The second row weighs 255/256 here, so white over black comes to 255 x 255 / 256, which is
    // 254 and not 255.
    PixNewLinear2Column(PixElement::Byte, false)->Filter(out, rows, 4, 255 << 8);
    EXPECT_EQ(out[0], 254);
    PixNewLinear2Column(PixElement::Pixel, true)->Filter(out, rows, 1, 255 << 8);
    EXPECT_THAT(out, ElementsAre(254, 254, 254, 254));

    // Weights 4096, 8192, 4096, 0 over 0, 255, 0, 0.
    const uint8_t peak[] = {0, 255, 0, 0};
    PixNewTableRow(PixLinearKernel(0.5), PixElement::Byte, PixLoops::Plain)->Filter(out, peak, 1, 0, 65536);
    EXPECT_EQ(out[0], 128);
    // Negative lobes beside a step clamp to 0 and 255.
    const uint8_t step[] = {0, 0, 255, 255, 255, 0, 0, 0};
    PixNewTableRow(PixCubicKernel(1, -1), PixElement::Byte, PixLoops::Plain)->Filter(out, step, 4, 0, 65536 + 40000);
    EXPECT_EQ(out[0], 0);
    // Position 1.5 puts the taps on 255, 255, 255 and 0 at phase 128. The weights are -1/8, 5/8,
    // 5/8 and -1/8, which makes 1.125 x 255, about 287, before the clamp.
    PixNewTableRow(PixCubicKernel(1, -1), PixElement::Byte, PixLoops::Plain)->Filter(out, step + 1, 1, 0x18000, 0);
    EXPECT_EQ(out[0], 255);
}

TEST(PixFilter, WholeRowsFoldTheirEdgesAndPrepareOnlyOnChange)
{
    const auto filter = PixNewTableRow(PixLanczos3Kernel(0.5), PixElement::Byte, PixLoops::Sse2);
    PixWholeRow* whole = filter->WholeRow();
    ASSERT_NE(whole, nullptr);
    const PixRegion region = PixSplitRegion(9, 0 - 11 * 32768, 2 * 65536, 1, 12);
    whole->Prepare(region, 1);
    const uint8_t single = 77;
    uint8_t out[9] = {};
    // The count leaves out the fills, so `out` begins with the first narrow output. With the taps
    // folded onto the one element, an output is 77 up to the rounding of the weights.
    whole->Run(out, &single, region.narrow + region.leftBorder + region.middle + region.rightBorder);
    for (int i = 0; i < region.narrow; ++i)
        EXPECT_NEAR(out[i], 77, 1);
}

TEST(PixResampler, VectorLoopsGiveThePlainResults)
{
    using enum PixFormat;
    const PixCpuFlags detected = PixDetectCpuFlags();
    // What the machine has, the same without AVX2, and a fixed set up to SSE2, so that loops which
    // a newer processor passes over are compared as well.
    const PixCpuFlags choices[] = {detected, detected & ~kPixAvx2, kPixMmx | kPixIntegerSse | kPixSse | kPixSse2};
    struct Case {
        int kind;
        int w, h, dw, dh;
    };
    // Besides enlarging and reducing, the list has sources smaller than the kernel, such as 1 x 1
    // and 3 x 2, where taps fall off both edges at once, and 301 to 300, a step just above 1.
    const Case cases[] = {{2, 37, 21, 61, 29}, {2, 200, 90, 41, 33}, {3, 57, 9, 13, 40}, {3, 3, 2, 37, 9},
                          {1, 97, 61, 23, 19}, {2, 1, 1, 9, 5},      {2, 2, 7, 1, 3},    {3, 301, 11, 300, 11}};
    for (PixFormat format : {Y8, YUV420, XRGB8888})
        for (const Case& c : cases) {
            PixBuffer source(c.w, c.h, format);
            Randomise(source, uint32_t(c.w));
            const auto scaled = [&](PixCpuFlags flags) {
                // Set before InitSimple and held until the lambda returns, so that setting up and
                // running see the same flags.
                const Flags chosen(flags);
                PixResampler resampler;
                resampler.SetFilters(c.kind, c.kind, false);
                PixBuffer destination(c.dw, c.dh, format);
                // The comparison takes the whole buffer, so bytes that Process does not write must
                // start out equal in both runs.
                std::fill_n(destination.data, destination.BufferSize(), uint8_t(0));
                EXPECT_TRUE(resampler.InitSimple(c.dw, c.dh, format, c.w, c.h, format));
                resampler.Process(destination, source);
                std::vector<uint8_t> bytes(destination.data, destination.data + destination.BufferSize());
                // The vector loops filter the fourth byte of 32-bit pixels, which the plain ones leave 0.
                for (size_t i = 3; format == XRGB8888 && i < bytes.size(); i += 4)
                    bytes[i] = 0;
                return bytes;
            };
            const std::vector<uint8_t> plain = scaled(0);
            for (PixCpuFlags flags : choices)
                EXPECT_THAT(scaled(flags), ElementsAreArray(plain))
                    << PixInfoOf(format).name << " kind " << c.kind << " " << c.w << "x" << c.h << " to " << c.dw << "x"
                    << c.dh << " flags " << flags;
        }
}

TEST(PixMipChain, BuildsLevelZeroAlwaysAndHalvesWhileThePictureAllows)
{
    PixBuffer picture(256, 256, PixFormat::XRGB8888);
    Randomise(picture, 1);
    PixMipChain chain;
    // The limit of 16 is not reached: the halving ends at 2 x 2, level 7. One border pixel on each
    // side makes the widths 258, 130 and so on down to 4.
    chain.Build(picture, false, false, 16);
    ASSERT_EQ(chain.Count(), 8);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(chain.Level(j).w, (256 >> j) + 2) << j;
    chain.Build(picture, false, false, 1);
    EXPECT_EQ(chain.Count(), 1);

    PixBuffer odd(5, 3, PixFormat::XRGB8888);
    Randomise(odd, 2);
    chain.Build(odd, false, true, 16);
    // Halves are rounded up: 5 x 3 becomes 3 x 2, and two border pixels on each side make that 7 x
    // 6. The third argument brings this wider border; without it a side has one pixel.
    ASSERT_EQ(chain.Count(), 2);
    EXPECT_EQ(chain.Level(0).w, 9);
    EXPECT_EQ(chain.Level(0).h, 7);
    EXPECT_EQ(chain.Level(1).w, 7);
    EXPECT_EQ(chain.Level(1).h, 6);
    // Two border pixels repeat the edge ones.
    const auto at = [](const PixImage& level, int x, int y) {
        return reinterpret_cast<const uint32_t*>(level.data + y * level.pitch)[x];
    };
    EXPECT_EQ(at(chain.Level(0), 0, 0), at(chain.Level(0), 2, 2));
    EXPECT_EQ(at(chain.Level(0), 8, 6), at(chain.Level(0), 6, 4));

    // One pixel still gives its level, and the level its border.
    PixBuffer dot(1, 1, PixFormat::XRGB8888);
    *reinterpret_cast<uint32_t*>(dot.data) = 0x123456;
    chain.Build(dot, true, false, 16);
    ASSERT_EQ(chain.Count(), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(at(chain.Level(0), x, y), 0x123456u);
}

TEST(PixRasterizer, TexelHelpersAndTheBicubicTable)
{
    EXPECT_THAT(std::vector<int32_t>(PixBicubicPhase(0), PixBicubicPhase(0) + 4), ElementsAre(0, 16384, 0, 0));
    EXPECT_THAT(std::vector<int32_t>(PixBicubicPhase(1), PixBicubicPhase(1) + 4), ElementsAre(-48, 16384, 48, 0));
    EXPECT_THAT(std::vector<int32_t>(PixBicubicPhase(128), PixBicubicPhase(128) + 4),
                ElementsAre(-1536, 9728, 9728, -1536));
    // Phase 255 is no mirror of phase 1, yet its weights too add up to 16384: 49 + 16383 - 48.
    EXPECT_THAT(std::vector<int32_t>(PixBicubicPhase(255), PixBicubicPhase(255) + 4), ElementsAre(0, 49, 16383, -48));
    EXPECT_EQ(PixLerpRgb32(0xFF0A00C8, 0x00C80A0A, 128), 0x00690569u);
    // Channels falling and rising side by side, each rounded on its own.
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t a = uint32_t(random()), b = uint32_t(random());
        const int t = int(random() % 257);
        uint32_t expected = 0;
        for (int lane = 0; lane < 3; ++lane) {
            const int x = int(a >> (8 * lane) & 255), y = int(b >> (8 * lane) & 255);
            // The shift rounds a negative difference down: from 200 to 10 at 128, (-24320 + 128)
            // >> 8 is -95, which gives 105. A division would give -94.
            expected |= uint32_t(x + (((y - x) * t + 128) >> 8)) << (8 * lane);
        }
        ASSERT_EQ(PixLerpRgb32(a, b, t), expected) << std::hex << a << " " << b << " " << std::dec << t;
    }
    // Down without rounding: 0 and 255 at a quarter give 63, not 64.
    EXPECT_EQ(PixSampleBilinear(0, 0, 0xFFFFFF, 0xFFFFFF, 0, 64), 0x3F3F3Fu);
}

namespace {

/// Draws with levels of one colour each, the first 8 x 8 with its border.
std::vector<uint32_t> Draw(const std::vector<PixTexturedPoint>& points, const std::vector<int32_t>& triangles, int mode,
                           int levelCount = 1, float lodBias = 0)
{
    std::vector<PixBuffer> levels;
    std::vector<const PixImage*> pointers;
    for (int j = 0; j < levelCount; ++j) {
        PixBuffer& level = levels.emplace_back((8 >> j) + 4, (8 >> j) + 4, PixFormat::XRGB8888);
        // Level j has one grey, 0x10 x (j + 1), which is not 0, so a drawn pixel differs from the
        // cleared target.
        PixFill32(level.data, 0x101010u * uint32_t(j + 1), level.BufferSize() / 4);
    }
    // The pointers are taken only once the vector is full, because emplace_back may move the
    // buffers and leave earlier pointers dangling.
    for (const PixBuffer& level : levels)
        pointers.push_back(&level);
    PixBuffer target(16, 16, PixFormat::XRGB8888);
    std::fill_n(target.data, target.BufferSize(), uint8_t(0));
    EXPECT_TRUE(PixDrawTriangles(target, pointers.data(), levelCount, points.data(), int(points.size()),
                                 triangles.data(), int(triangles.size()), mode, lodBias, nullptr));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(reinterpret_cast<const uint32_t*>(target.data + y * target.pitch)[x]);
    return pixels;
}

int Drawn(const std::vector<uint32_t>& pixels)
{
    return int(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }));
}

} // namespace

TEST(PixRasterizer, DrawsOnlyTheFrontOfTrianglesAndClipsThem)
{
    const std::vector<PixTexturedPoint> points = {{-1, -1, 0, 0, 0}, {1, -1, 0, 8, 0}, {1, 1, 0, 8, 8}};
    // The diagonal passes through the centres of 16 pixels. This triangle takes only those to the
    // right of it, 136 - 16 = 120.
    EXPECT_EQ(Drawn(Draw(points, {0, 1, 2}, 1)), 16 * 17 / 2 - 16);
    EXPECT_EQ(Drawn(Draw(points, {0, 2, 1}, 1)), 0);
    // Wholly right of the frame: skipped; across its left edge and the near plane: clipped and drawn.
    EXPECT_EQ(Drawn(Draw({{1.5, -1, 0, 0, 0}, {3, -1, 0, 8, 0}, {3, 1, 0, 8, 8}}, {0, 1, 2}, 0)), 0);
    const std::vector<PixTexturedPoint> across = {{-3, -1, 0.5, 0, 0}, {1, -1, -2, 8, 0}, {1, 1, 0.5, 8, 8}};
    const int clipped = Drawn(Draw(across, {0, 1, 2}, 0));
    EXPECT_GT(clipped, 40);
    EXPECT_LT(clipped, 16 * 16);
    // Trilinear and bicubic modes with a single level sample it alone; with two, the reduced quad mixes them.
    const std::vector<PixTexturedPoint> quad = {{-1, -1, 0, 0, 0}, {1, -1, 0, 8, 0}, {-1, 1, 0, 0, 8}, {1, 1, 0, 8, 8}};
    const std::vector<PixTexturedPoint> small = {
        {-1, -1, 0, 0, 0}, {-0.5, -1, 0, 8, 0}, {-1, -0.5, 0, 0, 8}, {-0.5, -0.5, 0, 8, 8}};
    // The vector forms too keep flat texels as they are.
    for (PixCpuFlags flags : {PixCpuFlags(0), PixDetectCpuFlags()}) {
        const Flags chosen(flags);
        for (int mode : {1, 2, 3}) {
            // The triangles share the diagonal from corner 0 to corner 3. A count of 256 shows
            // that its pixels, which the first one leaves out, are drawn by the second.
            const std::vector<uint32_t> single = Draw(quad, {0, 1, 3, 0, 3, 2}, mode);
            EXPECT_EQ(std::count(single.begin(), single.end(), 0x101010u), 256) << mode << " " << flags;
        }
        // Half the size, with two levels: the level of detail stops at 255, nearly all of the second level, which
        // the vector form blends in by truncation.
        const std::vector<uint32_t> reduced = Draw(small, {0, 1, 3, 0, 3, 2}, 2, 2);
        // From 0x10 to 0x20 at 255 of 256 the step is 16 x 255 = 4080: rounded it adds 16 and
        // gives 0x20, cut off it adds 15 and gives 0x1F.
        const uint32_t expected = flags & kPixMmx ? 0x1F1F1Fu : 0x202020u;
        EXPECT_EQ(std::count(reduced.begin(), reduced.end(), expected), 16) << flags << " " << std::hex << reduced[0];
    }
}

TEST(PixRasterizer, TrianglesThatShareAClippedEdgeLeaveNoGap)
{
    // A quadrilateral that covers the whole frame and reaches past it on every side, so that both triangles are
    // clipped across their shared diagonal.
    constexpr int kWidth = 161;
    constexpr int kHeight = 101;
    const auto corner = [](float x, float y, float u, float v) {
        return PixTexturedPoint{2 * x / kWidth - 1, 2 * y / kHeight - 1, 0, u, v};
    };
    const PixTexturedPoint corners[] = {corner(-40, -30, 0, 0), corner(200, -10, 8, 0), corner(-20, 130, 0, 8),
                                        corner(190, 120, 8, 8)};
    const int32_t triangles[] = {0, 1, 3, 0, 3, 2};
    PixBuffer level(12, 12, PixFormat::XRGB8888);
    PixFill32(level.data, 0x808080, level.BufferSize() / 4);
    const PixImage* levels[] = {&level};
    PixBuffer target(kWidth, kHeight, PixFormat::XRGB8888);
    for (int mode = 0; mode <= 1; ++mode) {
        // Cleared for each mode, or the pixels of mode 0 would hide the gaps of mode 1.
        std::fill_n(target.data, target.BufferSize(), uint8_t(0));
        ASSERT_TRUE(PixDrawTriangles(target, levels, 1, corners, 4, triangles, 6, mode, 0, nullptr));
        int gaps = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                gaps += reinterpret_cast<const uint32_t*>(target.data + y * target.pitch)[x] == 0;
        EXPECT_EQ(gaps, 0) << mode;
    }
}
