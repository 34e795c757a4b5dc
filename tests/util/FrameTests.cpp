/*
 * Recomputes the output bytes of frame conversion, deinterlacing and copying with plain
 * arithmetic, and compares converted colours with ffmpeg's as well. ForEach calls a test's lambda
 * with sizes, both orientations and sets of processor flags. The lambda has Shape make pictures of
 * random bytes, hands their planes to the routine under test, and gives ExpectBytes a formula for
 * byte x of row y. The formulas branch on flags and width, because the arithmetic depends on both.
 * Targets start out random too, so an unwritten byte is likely to show.
 */
#include "support/Fixtures.h"
#include "util/frames/Deinterlace.h"
#include "util/frames/FrameConvert.h"
#include "util/frames/FrameCopy.h"

#include <gmock/gmock.h>

#include <random>

using testing::ElementsAre;

namespace {

constexpr CpuFeatures kPlain{};
constexpr CpuFeatures kMmx{CPU_MMX};
constexpr CpuFeatures kSse2{CPU_MMX | CPU_INTEGER_SSE | CPU_SSE | CPU_SSE2};
constexpr CpuFeatures kAvx2{kSse2.flags | CPU_AVX2};

/// Random rows in memory of exactly their size, so that the sanitizer sees any step outside.
class Picture {
public:
    // The plane is set in the body because it is declared before m_bytes and so initialised while
    // there is no buffer yet. It points into m_bytes, so a copy would still refer to the
    // original's bytes.
    Picture(int rowBytes, int rows, bool bottomUp = false) : m_bytes(size_t(rowBytes * rows))
    {
        static std::minstd_rand random;
        std::ranges::generate(m_bytes, [] { return uint8_t(random() >> 8); });
        plane = {m_bytes.data(), rowBytes};
        if (bottomUp)
            plane = plane.Flipped(rows);
    }

    int operator()(int x, int y) const { return plane.Row(y)[x]; }

    Plane plane;

private:
    Bytes m_bytes;
};

struct Shape {
    int width;
    int height;
    bool bottomUp;

    Picture Make(int bytesPerPixel = 1) const { return {width * bytesPerPixel, height, bottomUp}; }
};

struct Yuv420 {
    explicit Yuv420(Shape shape)
        : y(shape.Make()),
          u(shape.width / 2, (shape.height + 1) / 2, shape.bottomUp),
          v(shape.width / 2, (shape.height + 1) / 2, shape.bottomUp)
    {}

    // The one pitch is that of the luma. Chroma rows lie half as far apart, which matches their
    // width / 2 bytes as long as the width is even.
    Planar420 Planes() const { return {y.plane.data, u.plane.data, v.plane.data, y.plane.pitch}; }

    Picture y;
    Picture u;
    Picture v;
};

/// Runs a check for each size, both ways up, with each family of routines.
void ForEach(std::vector<int> widths, std::vector<int> heights, const std::function<void(Shape, CpuFeatures)>& check)
{
    for (const int width : widths) {
        for (const int height : heights) {
            for (const CpuFeatures cpu : {kPlain, kMmx, kSse2, kAvx2}) {
                // Running AVX2 code on a processor without it would end the test program with an
                // illegal instruction.
                if (cpu.Has(CPU_AVX2) && !DetectCpuFeatures().Has(CPU_AVX2))
                    continue;
                SCOPED_TRACE(testing::Message() << width << 'x' << height << " cpu " << cpu.flags);
                check({width, height, false}, cpu);
                check({width, height, true}, cpu);
            }
        }
    }
}

// Clamps the expected value, so a formula may leave 0 to 255 where the routine saturates. The
// assertion returns from this function only: the first wrong byte ends the comparison, and the
// caller goes on.
void ExpectBytes(const Picture& picture, int rowBytes, int rows, const std::function<int(int x, int y)>& expected)
{
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < rowBytes; ++x)
            ASSERT_EQ(picture(x, y), std::clamp(expected(x, y), 0, 255)) << "byte " << x << " of row " << y;
    }
}

// Returns the first pixel of a 16 by 2 picture in one colour. The width is a multiple of 8, so
// that a family with flags uses its vector arithmetic.
uint32_t PixelOf(uint8_t y, uint8_t u, uint8_t v, int bits, CpuFeatures cpu)
{
    const Bytes luma(32, y), cb(8, u), cr(8, v);
    std::array<uint8_t, 128> rgb{};
    ConvertPlanar420ToRgb(16, 2, {rgb.data(), 64}, bits, {luma.data(), cb.data(), cr.data(), 16}, cpu);
    uint32_t pixel = 0;
    std::memcpy(&pixel, rgb.data(), size_t(bits / 8));
    return pixel;
}

// Reads the picture as one long row, which works only if it is top-down and has no padding. The
// caller must have checked the size of theirs.
int LargestColorDifference(const Picture& ours, const QByteArray& theirs)
{
    int largest = 0;
    for (int i = 0; i < theirs.size(); ++i)
        largest = std::max(largest, std::abs(ours(i, 0) - uint8_t(theirs[i])));
    return largest;
}

} // namespace

TEST(Planar420ToRgb, EachFamilyKeepsItsArithmetic)
{
    ForEach({2, 6, 8, 24, 34, 64}, {2, 6}, [](Shape shape, CpuFeatures cpu) {
        const Yuv420 source(shape);
        // With flags, widths 8, 24 and 64 use integer factors scaled by 64; 2, 6 and 34 fall back
        // to the floating-point ones.
        const bool vector = cpu.flags && shape.width % 8 == 0;
        const auto term = [](float factor, int value) { return int(std::lround(double(factor) * value)); };
        for (const int bytes : {3, 4}) {
            const Picture rgb = shape.Make(bytes);
            ASSERT_TRUE(ConvertPlanar420ToRgb(shape.width, shape.height, rgb.plane, bytes * 8, source.Planes(), cpu));
            ExpectBytes(rgb, shape.width * bytes, shape.height, [&](int x, int row) {
                const int y = source.y(x / bytes, row) - 16;
                const int u = source.u(x / bytes / 2, row / 2) - 128;
                const int v = source.v(x / bytes / 2, row / 2) - 128;
                // Blue, green, red, fourth byte. The vector code repeats green in the fourth; the
                // other code writes 0, which is what -999 becomes after clamping.
                const int coarse[] = {129 * u, -25 * u - 52 * v, 102 * v, -25 * u - 52 * v};
                const int fine[] = {term(2.018f, u), term(-0.391f, u) + term(-0.813f, v), term(1.596f, v), -999};
                return vector ? (74 * y + coarse[x % bytes]) >> 6 : term(1.164f, y) + fine[x % bytes];
            });
        }
    });
    // Luma 235 gives 74 * 219 = 16206, and 16206 >> 6 is 253, or 0xFD. In 16 bits that becomes red
    // 31, green 62 and blue 31, with the lowest green bit clear.
    EXPECT_EQ(PixelOf(235, 128, 128, 32, kSse2), 0xFDFDFDFDu);
    EXPECT_EQ(PixelOf(235, 128, 128, 16, kSse2), 0xFFDFu);
    // Two products next to a half: 125 * 1.164f lies just above 145.5 and gives 146, or 0x92; 125
    // * 1.596f lies just below 199.5 and gives 199.
    EXPECT_EQ(PixelOf(141, 128, 128, 32, kPlain), 0x929292u);
    EXPECT_EQ(PixelOf(16, 128, 253, 32, kPlain) >> 16, 199u);
    // The sum 74 * 239 + 129 * 127 = 34069 does not fit a signed 16-bit number; it has to
    // saturate, as wrapping to a negative value would end as 0.
    EXPECT_EQ(PixelOf(255, 255, 128, 24, kSse2) & 0xFF, 255u);
    EXPECT_FALSE(ConvertPlanar420ToRgb(5, 2, {}, 32, {}) || ConvertPlanar420ToRgb(2, 3, {}, 32, {}) ||
                 ConvertPlanar420ToRgb(2, 2, {}, 8, {}));
}

TEST(FrameColors, AreWithinThreeOfFfmpegs)
{
    // Every pair of rows has one chroma, so that the way of interpolating it does not matter.
    constexpr int kWidth = 224;
    // U and V each run from 16 to 240 in steps of 8, which takes 29 * 29 pairs of rows. Row 60 is
    // in pair 30, so both have step 1 and the value 24.
    constexpr int kSteps = 29;
    constexpr int kHeight = 2 * kSteps * kSteps;
    const Yuv420 source({kWidth, kHeight, false});
    const Picture yuy2(2 * kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int u = source.u.plane.Row(y / 2)[x / 2] = uint8_t(16 + y / 2 / kSteps * 8);
            const int v = source.v.plane.Row(y / 2)[x / 2] = uint8_t(16 + y / 2 % kSteps * 8);
            yuy2.plane.Row(y)[2 * x] = source.y.plane.Row(y)[x] = uint8_t(std::min(16 + x, 235));
            yuy2.plane.Row(y)[2 * x + 1] = uint8_t(x % 2 ? v : u);
        }
    }
    const QString input = ScratchFile("colors.yuv", {yuy2.plane.data, 2 * kWidth * kHeight});
    const QByteArray theirs =
        FfmpegOutput(QString("-f rawvideo -pix_fmt yuyv422 -s %1x%2 -i %3 -sws_flags accurate_rnd+full_chroma_int "
                             "-pix_fmt bgr24 -f rawvideo")
                         .arg(kWidth)
                         .arg(kHeight)
                         .arg(Quoted(input)));
    ASSERT_EQ(theirs.size(), 3 * kWidth * kHeight);

    const Picture rgb(3 * kWidth, kHeight);
    for (const CpuFeatures cpu : {kPlain, kSse2}) {
        ConvertPlanar420ToRgb(kWidth, kHeight, rgb.plane, 24, source.Planes(), cpu);
        EXPECT_LE(LargestColorDifference(rgb, theirs), 3);
    }
    ConvertYuy2ToRgb(kWidth, kHeight, rgb.plane, 24, yuy2.plane);
    EXPECT_LE(LargestColorDifference(rgb, theirs), 3);
}

// In a progressive frame an even row y takes chroma row y / 2, and an odd one averages it with the
// next, if there is one. Interlaced rows average within their field: with height 8, row 3 mixes
// chroma rows 1 and 3. With height 6 the odd field has just chroma row 1, and row 5 takes row 2,
// the last there is.
TEST(Planar420ToYuy2, InterpolatesChromaWithinTheFrameOrTheField)
{
    // For each output row, the two chroma rows that it takes.
    const std::map<std::pair<int, bool>, std::vector<std::pair<int, int>>> patterns = {
        {{2, false}, {{0, 0}, {0, 0}}},
        {{2, true}, {{0, 0}, {0, 0}}},
        {{6, false}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 2}}},
        {{6, true}, {{0, 0}, {1, 1}, {0, 2}, {1, 1}, {2, 2}, {2, 2}}},
        {{8, false}, {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 3}}},
        {{8, true}, {{0, 0}, {1, 1}, {0, 2}, {1, 3}, {2, 2}, {3, 3}, {2, 2}, {3, 3}}},
    };
    ForEach({2, 18, 40, 64}, {2, 6, 8}, [&](Shape shape, CpuFeatures cpu) {
        const Yuv420 source(shape);
        const Picture packed = shape.Make(2);
        for (const bool interlaced : {false, true}) {
            ASSERT_TRUE(
                ConvertPlanar420ToYuy2(shape.width, shape.height, packed.plane, source.Planes(), interlaced, cpu));
            // Progressive chroma is rounded up only with SSE2 and a width divisible by 32, here
            // 64: 3 and 4 then give 4, otherwise 3. A chroma row averaged with itself is
            // unaffected.
            const int rounding = interlaced || (cpu.Has(CPU_SSE2) && shape.width % 32 == 0);
            ExpectBytes(packed, 2 * shape.width, shape.height, [&](int x, int y) {
                const auto [a, b] = patterns.at({shape.height, interlaced})[size_t(y)];
                const Picture& chroma = x % 4 == 1 ? source.u : source.v;
                return x % 2 ? (chroma(x / 4, a) + chroma(x / 4, b) + rounding) >> 1 : source.y(x / 2, y);
            });
        }
    });
}

TEST(Yuy2ToRgb, ConvertsWholeRowsAtTheSignedPitch)
{
    ForEach({1, 2, 6, 17, 18, 50}, {3}, [](Shape shape, CpuFeatures) {
        const Picture source(2 * shape.width, shape.height);
        const int wholePairs = shape.width / 2;
        for (const int bytes : {3, 4}) {
            const Picture rgb = shape.Make(bytes);
            ASSERT_TRUE(ConvertYuy2ToRgb(shape.width, shape.height, rgb.plane, bytes * 8, source.plane));
            // For an odd width the comparison covers the first width / 2 pixels: 8 of 17, and none
            // for width 1, where next would be -1.
            ExpectBytes(rgb, (shape.width % 2 ? wholePairs : shape.width) * bytes, shape.height, [&](int byte, int y) {
                const int x = byte / bytes;
                // An even pixel counts its own chroma twice; an odd one adds that of the next
                // pair, or its own again at the row's end. Subtracting 256 removes the offset of
                // 128 from both samples.
                const int next = std::min((x + 1) / 2, wholePairs - 1);
                const int cb = source(x / 2 * 4 + 1, y) + source(next * 4 + 1, y) - 256;
                const int cr = source(x / 2 * 4 + 3, y) + source(next * 4 + 3, y) - 256;
                // The factors are scaled by 1 << 14, those for chroma halved because cb and cr are
                // double sums, and 8192 rounds to nearest. The last entry makes the fourth byte
                // clamp to 255.
                const int chroma[] = {16525 * cb, -3209 * cb - 6660 * cr, 13075 * cr, 1 << 30};
                return (19077 * (source(2 * x, y) - 16) + 8192 + chroma[byte % bytes]) >> 14;
            });
        }
    });
}

TEST(Deinterlace, BlendsWithEachFamilysRounding)
{
    ForEach({1, 15, 32, 37}, {2, 5}, [](Shape shape, CpuFeatures cpu) {
        const Picture source = shape.Make();
        const Picture blended = shape.Make();
        // With height 5 this makes a and b zero at the start of row 1, where the quick way lifts
        // their average to 1. If c is 1, the result is (1 + 1) >> 1 = 1 instead of 0.
        source.plane.Row(0)[0] = source.plane.Row(1)[0] = 0;
        BlendLines(blended.plane, source.plane, shape.width, shape.height, cpu);
        ExpectBytes(blended, shape.width, shape.height, [&](int x, int y) {
            const int b = source(x, y);
            if (y == 0 || y == shape.height - 1)
                return (b + source(x, y ? y - 1 : 1) + 1) >> 1;
            const int a = source(x, y - 1);
            const int c = source(x, y + 1);
            // The quick way averages two rounded averages without rounding again: a = 2, b = 0, c
            // = 0 gives 0, where the exact formula gives 1.
            const bool quick = cpu.Has(CPU_SSE2) && shape.width % 16 == 0;
            return quick ? (std::max((a + b + 1) >> 1, 1) + ((b + c + 1) >> 1)) >> 1 : (a + 2 * b + c + 2) >> 2;
        });
    });
}

TEST(Deinterlace, RebuildsEveryRowFromOneField)
{
    ForEach({7, 32, 43}, {2, 5, 6}, [](Shape shape, CpuFeatures cpu) {
        const Picture source = shape.Make();
        // Vector code without the 16-column path truncates in whole groups of 8 columns and rounds
        // up in the rest: with width 43, columns 0 to 39 truncate and 40 to 42 round up.
        const bool truncates = cpu.flags && !(cpu.Has(CPU_SSE2) && shape.width % 16 == 0);
        for (const int field : {0, 1}) {
            const Picture frame = shape.Make();
            CopyFieldLines(frame.plane, source.plane, shape.width, shape.height, field == 0, cpu);
            ExpectBytes(frame, shape.width, shape.height, [&](int x, int y) {
                if (y % 2 == field)
                    return source(x, y);
                // At the top and bottom edge the one neighbour counts twice, so the rebuilt row is
                // a copy of it.
                const int above = source(x, y > 0 ? y - 1 : 1);
                const int below = source(x, y + 1 < shape.height ? y + 1 : y - 1);
                return (above + below + !(truncates && x < shape.width / 8 * 8)) >> 1;
            });
        }
    });
}

TEST(FrameCopy, CopiesTheLastChromaRowOfAnOddHeight)
{
    // The large size is streamed, with a remainder.
    for (const Shape shape : {Shape{8, 5, false}, Shape{8, 5, true}, Shape{1002, 301, false}}) {
        const Yuv420 source({shape.width, shape.height, false});
        const Yuv420 copy(shape);
        ASSERT_TRUE(CopyPlanar420(shape.width, shape.height, copy.Planes(), source.Planes()));
        ExpectBytes(copy.y, shape.width, shape.height, std::ref(source.y));
        // Height 5 has 5 / 2 + 1 = 3 chroma rows; halving without rounding up would leave the last
        // one unwritten.
        ExpectBytes(copy.u, shape.width / 2, shape.height / 2 + 1, std::ref(source.u));
        ExpectBytes(copy.v, shape.width / 2, shape.height / 2 + 1, std::ref(source.v));
    }
    EXPECT_FALSE(CopyPlanar420(7, 2, {}, {}));
}

TEST(FrameCopy, ConvertsDepthsByTruncation)
{
    const auto convert = [](Bytes pixel, size_t bytes) {
        Bytes result(bytes, 0xAA);
        const bool done =
            ConvertRgbDepth(1, 1, {result.data(), 4}, int(bytes) * 8, {pixel.data(), 4}, int(pixel.size()) * 8);
        return done ? result : Bytes();
    };
    // Blue 255, green 128 and red 16 shrink to 31, 32 and 2, and 2 << 11 | 32 << 5 | 31 is 0x141F,
    // stored low byte first.
    EXPECT_THAT(convert({0xFF, 0x80, 0x10, 0xFF}, 2), ElementsAre(0x1F, 0x14));
    EXPECT_THAT(convert({0xFF, 0xFF}, 4), ElementsAre(0xF8, 0xFC, 0xF8, 0));
    EXPECT_THAT(convert({1, 2, 3}, 4), ElementsAre(1, 2, 3, 0));
    EXPECT_THAT(convert({1, 2, 3, 4}, 3), ElementsAre(1, 2, 3));
    EXPECT_THAT(convert({7}, 1), ElementsAre(7));
    EXPECT_THAT(convert({7}, 2), ElementsAre());
}
