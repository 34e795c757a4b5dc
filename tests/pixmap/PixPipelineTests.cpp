/*
 * Runs the pixel pipeline on pictures small enough to work out by hand, from single rows up to
 * whole conversions. The early tests push a source and resample stages into a PixPipelineBuilder,
 * then look at the stage it chose or at the bytes its blitter writes. Others call the row
 * functions directly and hold the vector forms against the plain ones. The tests that go through
 * PixBlit run with no CPU flags and then with the detected ones; the setting belongs to no object,
 * so that order leaves the detected flags in force.
 */
#include "pixmap/PixBlit.h"
#include "pixmap/PixPipeline.h"
#include "pixmap/PixPlanner.h"
#include "pixmap/PixResampleStage.h"
#include "pixmap/PixRgbToYuv.h"
#include "pixmap/PixStageColour.h"
#include "pixmap/PixStageRows.h"

#include <gmock/gmock.h>

#include <cstring>
#include <random>

using testing::Each;
using testing::ElementsAre;
using enum PixFormat;

namespace {

constexpr PixRowFormat kBytes = PixRowFormatWith(kPixFamilyGrey, 1, kPixRowBytes);

/// A pipeline over one plane of `rows` rows of `width` bytes, each byte its row number times 10 plus its column.
struct Plane {
    Plane(int width, int rows) : width(width), rows(rows), bytes(size_t(width) * size_t(rows))
    {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                bytes[size_t(y * width + x)] = uint8_t(10 * y + x);
    }

    // The image borrows `bytes` with a pitch equal to the width. Take it after any change to
    // `bytes`, which must keep width x rows entries, and keep the Plane alive while it is in use.
    PixImage Image() { return {bytes.data(), nullptr, width, rows, width, Y8}; }

    int width;
    int rows;
    std::vector<uint8_t> bytes;
};

// The pipeline in `builder` must already end at w x h, since the destination is exactly that
// large. The 0xEE fill makes a byte the blitter leaves unwritten stand out in the result.
std::vector<uint8_t> RunPipeline(PixPipelineBuilder& builder, Plane& source, int w, int h)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0xEE);
    const PixImage destination{out.data(), nullptr, w, h, w, Y8};
    builder.CreateBlitter()->Blit(destination, source.Image());
    return out;
}

} // namespace

TEST(PixPipeline, SourceRowsRepeatTheirFirstAndLastRows)
{
    Plane plane(4, 3);
    PixSourceRows rows(4, 3, kBytes, 4);
    rows.Bind(plane.bytes.data(), 4);
    // Comparing pointers rather than bytes also shows that rows come straight from the bound
    // plane, without a copy. Row 8 is past the end and gives row 2, at 2 x 4 = 8.
    EXPECT_EQ(rows.GetRow(-3, 0), plane.bytes.data());
    EXPECT_EQ(rows.GetRow(3 + 5, 0), plane.bytes.data() + 8);
    EXPECT_EQ(rows.GetRow(1, 0), plane.bytes.data() + 4);
}

TEST(PixPipeline, LinearPushesTakeTheFixedStagesOnlyForTheirExactRatiosAndSizes)
{
    // Names the kind of stage a push leaves in slot 0: "none" if the source is still on top,
    // "general" for either resample class, and "fixed" for whatever else replaced it. Only string
    // literals leave the lambda, as the generators belong to a builder that ends with it.
    const auto top = [](int width, const std::function<void(PixPipelineBuilder&)>& push) {
        PixPipelineBuilder builder;
        builder.PushSource(0, 0, 0, 0, width, 4, kBytes, size_t(width));
        const PixRowGen* source = builder.Entry(0).generator;
        push(builder);
        const PixRowGen* result = builder.Entry(0).generator;
        const bool general =
            dynamic_cast<const PixResampleStage*>(result) || dynamic_cast<const PixVerticalResampleStage*>(result);
        return result == source ? "none" : general ? "general" : "fixed";
    };
    using B = PixPipelineBuilder;
    const auto h = PixAxis::Horizontal;
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(h, 0.5f, 1.0f, 7, false); }), "none");
    // The same 1:1 ratio with 9 samples from 7 runs past the source, so the linear push needs a
    // real stage, while the point push below still adds none.
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(h, 0.5f, 1.0f, 9, false); }), "general");
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResamplePoint(h, 0.5f, 1.0f, 9); }), "none");
    // Halving 7 samples gives 4 when rounded up; asking for 3 is no longer the exact size, so it
    // falls back to the general stage.
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(h, 0.5f, 2.0f, 4, false); }), "fixed");
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(h, 0.5f, 2.0f, 3, false); }), "general");
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(h, 0.5f, 0.25f, 28, false); }), "fixed");
    // Start and ratio both count: 0.25 is the centre of the first half-size row, and a start of
    // 0.5 with the same step of 0.5 takes the general stage.
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(PixAxis::Vertical, 0.25f, 0.5f, 8, false); }), "fixed");
    EXPECT_STREQ(top(7, [&](B& b) { b.PushResampleLinear(PixAxis::Vertical, 0.5f, 0.5f, 8, false); }), "general");
}

TEST(PixPipeline, FixedVerticalStagesBlendTheRowsTheirRatiosName)
{
    // Up 1:2 of two rows through a clamping source: row 0; 3/4 row 0 + 1/4 row 1; 1/4 row 0 + 3/4 row 1; row 1.
    Plane two(1, 2);
    two.bytes = {0, 80};
    PixPipelineBuilder up;
    up.PushSource(0, 0, 0, 0, 1, 2, kBytes, 1);
    // Output centres fall at 0.25, 0.75, 1.25 and 1.75 against source centres of 0.5 and 1.5. The
    // outer two lie beyond the source centres and so repeat an edge row; the second is 80 / 4 =
    // 20.
    up.PushResampleLinear(PixAxis::Vertical, 0.25f, 0.5f, 4, false);
    EXPECT_THAT(RunPipeline(up, two, 1, 4), ElementsAre(0, 20, 60, 80));

    // Down 2:1: output row 0 reads rows 0, 0, 1, 2 by [1 3 3 1].
    Plane four(1, 4);
    four.bytes = {0, 8, 16, 80};
    PixPipelineBuilder down;
    down.PushSource(0, 0, 0, 0, 1, 4, kBytes, 1);
    // The first centre, 1.0, lies between rows 0 and 1, so the window covers rows -1 to 2 and row
    // -1 repeats row 0. The sum is 24 + 16 + 4 = 44, and 44 / 8 gives 5. Row 3, with its 80, must
    // not weigh in.
    down.PushResampleLinear(PixAxis::Vertical, 1.0f, 2.0f, 2, false);
    EXPECT_EQ(RunPipeline(down, four, 1, 2)[0], (0 + 3 * 0 + 3 * 8 + 16 + 4) / 8);
}

TEST(PixPipeline, AThreeSlotPipelineWritesItsWholeDestinationWhateverTheRectangle)
{
    std::vector<uint8_t> pixels(5 * 3 * 4, 0x40);
    const PixImage source{pixels.data(), nullptr, 5, 3, 20, XVYU};
    PixBuffer destination(5, 3, YUV444);
    std::fill_n(destination.data, destination.BufferSize(), 0xEE);
    const std::unique_ptr<PixBlitter> blitter = PixCompileConversion(destination, source);
    ASSERT_TRUE(blitter);
    // The rectangle covers one pixel, yet every row of all three planes is expected to change from
    // 0xEE to 0x40.
    const PixRect corner{0, 0, 1, 1};
    blitter->Blit(destination, &corner, source);
    for (const PixPlane& plane : PixPlanesOf(destination))
        for (int y = 0; y < plane.size.rows; ++y)
            EXPECT_THAT(std::vector<uint8_t>(plane.data + y * plane.pitch, plane.data + y * plane.pitch + 5),
                        Each(0x40));
}

TEST(PixPipeline, V210RowsHoldWholeGroupsOfSixAndWholeBlocksOf24)
{
    // One pixel unpacks its whole group.
    uint32_t group[4] = {1 | 2 << 10 | 3 << 20, 4 | 5 << 10 | 6 << 20, 7 | 8 << 10 | 9 << 20, 10 | 11 << 10 | 12 << 20};
    // The arrays hold a whole group, six luma and three of each chroma, although the width passed
    // is 1: the unpacker writes all twelve samples, so callers must round their row buffers up.
    float cr[3] = {}, y[6] = {}, cb[3] = {};
    pix::rows::UnpackV210(cr, y, cb, reinterpret_cast<const uint8_t*>(group), 1);
    // One step of a 10-bit field, 1 / 1023. ElementsAre compares floats exactly, so the unpacker
    // has to scale by this very value.
    const float step = 0.0009775171f;
    EXPECT_THAT(y, ElementsAre(2 * step, 4 * step, 6 * step, 8 * step, 10 * step, 12 * step));
    EXPECT_THAT(cb, ElementsAre(1 * step, 5 * step, 9 * step));
    EXPECT_THAT(cr, ElementsAre(3 * step, 7 * step, 11 * step));

    // Seven pixels pack into two groups, the second with Y6, Cb3 and Cr3 alone, then zero bytes up to 64; 1.0 is
    // the field 1023 and anything below 0 is 0.
    float luma[7] = {0, 0, 0, 0, 0, 0, 1.0f}, blue[4] = {0, 0, 0, -0.5f}, red[4] = {0, 0, 0, 2.0f};
    // Two groups take 32 bytes and the row is rounded up to 64. Filling it with 0xEE first proves
    // that the zeros past the second group were written.
    uint8_t row[64];
    std::memset(row, 0xEE, sizeof row);
    pix::rows::PackV210(row, red, luma, blue, 7);
    uint32_t words[16];
    // Copied instead of cast, because a byte array need not be aligned for 32-bit words.
    std::memcpy(words, row, sizeof row);
    // The second group's first word holds Cb3, Y6 and Cr3: -0.5 clamps to 0, 1.0 gives 1023 and
    // 2.0 clamps to 1023.
    EXPECT_EQ(words[4], 0u | 1023u << 10 | 1023u << 20);
    EXPECT_THAT(std::vector<uint32_t>(words + 5, words + 16), Each(0u));
}

TEST(PixPipeline, StageRowsGiveTheWorkedBytesAndTheirVectorFormsThePlainOnes)
{
    uint8_t pairs[6] = {1, 2, 3, 4, 5, 6}, swapped[6] = {};
    pix::rows::SwapBytePairs(swapped, pairs, 6);
    EXPECT_THAT(swapped, ElementsAre(2, 1, 4, 3, 6, 5));
    // Three pixels need two chroma samples each way. The second pair has no fourth luma, so 12 is
    // written twice to complete it.
    const uint8_t cr[2] = {30, 31}, luma[3] = {10, 11, 12}, cb[2] = {20, 21};
    uint8_t packed[8] = {};
    pix::rows::PackUyvy(packed, cr, luma, cb, 3);
    EXPECT_THAT(packed, ElementsAre(20, 10, 30, 11, 21, 12, 31, 12));
    pix::rows::PackYuyv(packed, cr, luma, cb, 3);
    EXPECT_THAT(packed, ElementsAre(10, 20, 11, 30, 12, 21, 12, 31));

    std::mt19937 random(4);
    // Widths on both sides of 16, 32 and 64 make block loops run with no remainder, with one pixel
    // left over, and with too few pixels for a single block.
    for (int w : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257}) {
        std::vector<uint8_t> a(size_t(w) * 4 + 64), b(a.size()), c(a.size());
        for (auto* v : {&a, &b, &c})
            for (uint8_t& byte : *v)
                byte = uint8_t(random());
        // The largest output here is 4 bytes a pixel; the other 64 bytes are slack. The buffers
        // are compared whole, so a vector form that writes beyond what the plain one does fails on
        // the 0xEE left there.
        std::vector<uint8_t> plain(size_t(w) * 4 + 64, 0xEE), vector(plain);
        const auto same = [&](const char* what, auto&& plainRow, auto&& vectorRow) {
            std::fill(plain.begin(), plain.end(), 0xEE);
            std::fill(vector.begin(), vector.end(), 0xEE);
            plainRow(plain.data());
            vectorRow(vector.data());
            EXPECT_EQ(plain, vector) << what << " at " << w;
        };
        namespace v = pix::vector::rows;
        namespace p = pix::rows;
        for (int offset = 0; offset < 4; ++offset)
            same(
                "byte of 4", [&](uint8_t* o) { p::ExtractByte(o, a.data(), w, offset, 4); },
                [&](uint8_t* o) { v::ExtractByte(o, a.data(), w, offset, 4); });
        for (int offset = 0; offset < 2; ++offset)
            same(
                "byte of 2", [&](uint8_t* o) { p::ExtractByte(o, a.data(), w, offset, 2); },
                [&](uint8_t* o) { v::ExtractByte(o, a.data(), w, offset, 2); });
        // An odd byte count leaves one byte without a partner, and both forms must treat it alike.
        same(
            "swap", [&](uint8_t* o) { p::SwapBytePairs(o, a.data(), size_t(w) * 2 + 1); },
            [&](uint8_t* o) { v::SwapBytePairs(o, a.data(), size_t(w) * 2 + 1); });
        same(
            "pairs", [&](uint8_t* o) { p::Interleave(o, a.data(), b.data(), w); },
            [&](uint8_t* o) { v::Interleave(o, a.data(), b.data(), w); });
        same(
            "uyvy", [&](uint8_t* o) { p::PackUyvy(o, a.data(), b.data(), c.data(), w); },
            [&](uint8_t* o) { v::PackUyvy(o, a.data(), b.data(), c.data(), w); });
        same(
            "yuyv", [&](uint8_t* o) { p::PackYuyv(o, a.data(), b.data(), c.data(), w); },
            [&](uint8_t* o) { v::PackYuyv(o, a.data(), b.data(), c.data(), w); });
        namespace vc = pix::vector::colour;
        // The random samples are not kept to video range, so both forms must also agree where
        // results clamp.
        same(
            "601", [&](uint8_t* o) { pix::colour::Ycc601ToPixels(o, a.data(), b.data(), c.data(), w); },
            [&](uint8_t* o) { vc::Ycc601ToPixels(o, a.data(), b.data(), c.data(), w); });
        same(
            "709", [&](uint8_t* o) { pix::colour::Ycc709ToPixels(o, a.data(), b.data(), c.data(), w); },
            [&](uint8_t* o) { vc::Ycc709ToPixels(o, a.data(), b.data(), c.data(), w); });
        // The wide forms are called directly, past any dispatch, and would stop with an illegal
        // instruction on a processor without AVX2.
        if (PixDetectCpuFlags() & kPixAvx2) {
            same(
                "601 wide", [&](uint8_t* o) { pix::colour::Ycc601ToPixels(o, a.data(), b.data(), c.data(), w); },
                [&](uint8_t* o) { vc::Ycc601ToPixelsAvx2(o, a.data(), b.data(), c.data(), w); });
            same(
                "709 wide", [&](uint8_t* o) { pix::colour::Ycc709ToPixels(o, a.data(), b.data(), c.data(), w); },
                [&](uint8_t* o) { vc::Ycc709ToPixelsAvx2(o, a.data(), b.data(), c.data(), w); });
        }
    }
}

TEST(PixPipeline, TheSse2RowOfRgbToBt601KeepsItsOwnFactorsWithinOneStepOfThePlainRow)
{
    std::mt19937 random(6);
    for (int w : {1, 3, 4, 5, 17, 64}) {
        std::vector<uint8_t> pixels(size_t(w) * 4);
        for (uint8_t& byte : pixels)
            byte = uint8_t(random());
        std::vector<uint8_t> y(w, 0), cr(w, 0), cb(w, 0), plain(size_t(w) * 3, 0);
        PixRgbToYuvRowSse2(y.data(), cr.data(), cb.data(), pixels.data(), w, kPixRgbToYuv601);
        // The plain row writes its planes w bytes apart in the order Cr, Y, Cb, which is why luma
        // is read at w + i and Cb at 2 * w + i below.
        pix::colour::PixelsToYcc601(plain.data(), size_t(w), pixels.data(), w);
        for (int i = 0; i < w; ++i) {
            const int b = pixels[4 * i], g = pixels[4 * i + 1], r = pixels[4 * i + 2];
            // Factors are 15-bit fixed point in the order blue, red, green. The constants are 16.5
            // and 128.5 times 32768, that is the offset plus a half for rounding. White gives
            // 28141 x 255 + 540672 = 7716627, and shifted by 15 that is 235.
            const auto own = [&](int kb, int kr, int kg, int constant) {
                return std::clamp((kb * b + kr * r + kg * g + constant) >> 15, 0, 255);
            };
            EXPECT_EQ(y[i], own(3208, 8414, 16519, 540672));
            EXPECT_EQ(cr[i], own(-2340, 14392, -12050, 4210688));
            EXPECT_EQ(cb[i], own(14392, -4857, -9535, 4210688));
            EXPECT_LE(std::abs(cr[i] - plain[i]), 1);
            EXPECT_LE(std::abs(y[i] - plain[w + i]), 1);
            EXPECT_LE(std::abs(cb[i] - plain[2 * w + i]), 1);
        }
    }
}

TEST(PixPipeline, TheMatrixChangeOfBytesClampsBrightAndSaturatedSamples)
{
    // Y 250 with Cb and Cr 16 is 286 in BT.709 and 255 kept; Y 20 with Cb and Cr 240 is -16 and 0 kept.
    for (PixCpuFlags flags : {PixCpuFlags(0), PixDetectCpuFlags()}) {
        PixSetCpuFlags(flags);
        for (const auto& [chroma, luma, kept] : {std::tuple{16, 250, 255}, {240, 20, 0}}) {
            // One UYVY pair as Cb, Y, Cr, Y, so the luma results are bytes 1 and 3 of the output.
            std::vector<uint8_t> pixels = {uint8_t(chroma), uint8_t(luma), uint8_t(chroma), uint8_t(luma)};
            std::vector<uint8_t> out(4, 0xEE);
            ASSERT_TRUE(
                PixBlit({out.data(), nullptr, 2, 1, 4, UYVY_709}, {pixels.data(), nullptr, 2, 1, 4, UYVY}, 2, 1));
            EXPECT_EQ(out[1], kept) << luma;
            EXPECT_EQ(out[3], kept) << luma;
        }
    }
    // One pixel with planes one byte apart, in the order Cr, Y, Cb: index 1 is luma. In this
    // direction low chroma darkens, taking 250 down to 217, while the second call goes over the
    // top and clamps.
    uint8_t planes[3];
    const uint8_t cr = 16, y = 250, cb = 16;
    pix::colour::Ycc709To601(planes, 1, &cr, &y, &cb, 1);
    EXPECT_EQ(planes[1], 217);
    const uint8_t high = 255, low = 0;
    pix::colour::Ycc709To601(planes, 1, &high, &high, &low, 1);
    EXPECT_EQ(planes[1], 255);
}

TEST(PixPlanner, PlansKeepLumaAndEvenChromaThroughUnpackingResitingAndPacking)
{
    // Pictures of 5 x 3 with luma 16 + 10 x column and one chroma pair everywhere, which every chroma filter keeps.
    constexpr int w = 5, h = 3;
    const auto luma = [](int x) { return uint8_t(16 + 10 * x); };
    PixBuffer uyvy(w, h, UYVY), nv12(w, h, NV12), grey(w, h, Y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Two columns share four bytes: chroma at 0 and 2, luma at 1 for an even column and 3
            // for an odd one. Both columns write the same chroma.
            uint8_t* pair = uyvy.data + y * uyvy.pitch + 4 * (x / 2);
            pair[0] = 50, pair[2] = 200, pair[1 + 2 * (x % 2)] = luma(x);
            nv12.data[y * nv12.pitch + x] = luma(x);
            grey.data[y * grey.pitch + x] = luma(x);
            nv12.data2[(y / 2) * nv12.pitch2 + 2 * (x / 2)] = 50;
            nv12.data2[(y / 2) * nv12.pitch2 + 2 * (x / 2) + 1] = 200;
        }
    // Five columns fill two and a half pairs, so the loop never writes byte 11 of a row. Repeating
    // the last luma there gives all three rows defined bytes, in the form the packer is expected
    // to produce further down.
    uyvy.data[4 * 2 + 3] = uyvy.data[uyvy.pitch + 4 * 2 + 3] = uyvy.data[2 * uyvy.pitch + 4 * 2 + 3] = luma(4);
    for (PixCpuFlags flags : {PixCpuFlags(0), PixDetectCpuFlags()}) {
        PixSetCpuFlags(flags);
        for (const PixImage* source : {static_cast<const PixImage*>(&uyvy), static_cast<const PixImage*>(&nv12)}) {
            // Made anew for each source, so pixels from the UYVY pass cannot satisfy the NV12 one.
            PixBuffer xvyu(w, h, XVYU);
            ASSERT_TRUE(PixBlit(xvyu, *source, w, h)) << PixInfoOf(source->format).name;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_THAT(std::vector<uint8_t>(xvyu.data + y * xvyu.pitch + 4 * x,
                                                     xvyu.data + y * xvyu.pitch + 4 * x + 4),
                                ElementsAre(50, luma(x), 200, 255))
                        << PixInfoOf(source->format).name << " at " << x << ", " << y;
        }

        // Grey gains neutral chroma of the destination's own siting.
        PixBuffer packed(w, h, UYVY_709), pairs(w, h, NV12);
        // Only luma exists in the source, so 128 must come from the plan. The packed rows are
        // checked over 12 bytes, including the repeated fifth luma.
        ASSERT_TRUE(PixBlit(packed, grey, w, h));
        ASSERT_TRUE(PixBlit(pairs, grey, w, h));
        for (int y = 0; y < h; ++y) {
            EXPECT_THAT(
                std::vector<uint8_t>(packed.data + y * packed.pitch, packed.data + y * packed.pitch + 12),
                ElementsAre(128, luma(0), 128, luma(1), 128, luma(2), 128, luma(3), 128, luma(4), 128, luma(4)));
            EXPECT_THAT(std::vector<uint8_t>(pairs.data + y * pairs.pitch, pairs.data + y * pairs.pitch + w),
                        ElementsAre(luma(0), luma(1), luma(2), luma(3), luma(4)));
        }
        // Three rows and five columns round up to two chroma rows of three pairs, 6 bytes each.
        for (int y = 0; y < 2; ++y)
            EXPECT_THAT(std::vector<uint8_t>(pairs.data2 + y * pairs.pitch2, pairs.data2 + y * pairs.pitch2 + 6),
                        Each(128));
    }
}
