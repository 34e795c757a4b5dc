/*
 * Checks colour conversion between video-range YUV and RGB, along with the filters that widen or
 * halve chroma. Small helpers convert a single pixel so that colours worked out by hand can be
 * compared with the result. Hand-worked cases pin down the plain code, and that code then serves
 * as the reference for the vector rows, which must match it byte for byte on random input. Tests
 * of whole pictures go through PixBlit after setting the CPU flags to 0, because their expected
 * values come from the plain arithmetic.
 */
#include "pixmap/PixBlit.h"
#include "pixmap/PixChroma.h"
#include "pixmap/PixRgbToYuv.h"
#include "pixmap/PixYuvToRgb.h"

#include <gmock/gmock.h>

#include <array>
#include <random>
#include <vector>

using testing::ElementsAre;
using enum PixFormat;

namespace {

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// Converts a row of one pixel through the table-driven converter. RGB888 is stored blue first, so
// red is read from out[2].
Rgb TableColour(int y, int cb, int cr)
{
    uint8_t out[3];
    const uint8_t luma = uint8_t(y), blue = uint8_t(cb), red = uint8_t(cr);
    PixYuvRowOf(RGB888)(out, &luma, &blue, &red, 1);
    return {out[2], out[1], out[0]};
}

// Does the same through the plain saturated converter, whose results may differ slightly from
// those of the tables.
Rgb SaturatedColour(int y, int cb, int cr)
{
    uint8_t out[4];
    const uint8_t luma = uint8_t(y), blue = uint8_t(cb), red = uint8_t(cr);
    pix::plain::saturated::YuvRowXrgb8888(out, &luma, &blue, &red, 1);
    // The fourth byte carries a copy of green. The vector rows are compared over all four bytes,
    // so they have to fill it in the same way.
    EXPECT_EQ(out[3], out[1]);
    return {out[2], out[1], out[0]};
}

// Runs any 16-bit row converter on one pixel and joins the two bytes low byte first: 0xFF followed
// by 0x7F gives 0x7FFF.
uint16_t Pixel16(PixYuvRowConverter row, int y, int cb, int cr)
{
    uint8_t out[2];
    const uint8_t luma = uint8_t(y), blue = uint8_t(cb), red = uint8_t(cr);
    row(out, &luma, &blue, &red, 1);
    return uint16_t(out[0] | out[1] << 8);
}

} // namespace

TEST(PixYuvToRgb, TablesHoldTheVideoRangeTermsAndEveryColourSumStaysInsideTheClamps)
{
    const PixYuvTables& t = PixGetYuvTables();
    EXPECT_EQ(t.lumaTerm[0], -19);
    EXPECT_EQ(t.lumaTerm[255], 278);
    EXPECT_EQ(t.crToR[0], -204);
    EXPECT_EQ(t.cbToB[255], 256);
    int low = 0, high = 0;
    // Luma is tried at its two ends only, which covers the extremes as long as its term rises
    // steadily between them. Red and blue need one chroma value each; green needs the pair.
    for (int y : {0, 255})
        for (int c = 0; c < 256; ++c)
            for (int d = 0; d < 256; ++d) {
                const int sums[] = {t.lumaTerm[y] + t.crToR[c], t.lumaTerm[y] + t.cbToB[c],
                                    t.lumaTerm[y] + t.crToG[c] + t.cbToG[d]};
                low = std::min({low, sums[0], sums[1], sums[2]});
                high = std::max({high, sums[0], sums[1], sums[2]});
            }
    EXPECT_GE(low, -kPixClampZero);
    // 534 is 278 + 256, the largest luma term plus the blue term at Cb 255. The clamp table is
    // indexed from kPixClampZero, so a sum outside the tested bounds would read beyond its ends.
    EXPECT_LE(high, 534);
    EXPECT_EQ(t.clamp8[0], 0);
    EXPECT_EQ(t.clamp8[kPixClampZero + 255], 255);
    EXPECT_EQ(t.clamp8[811], 255);
}

TEST(PixYuvToRgb, TableRowsGiveTheWorkedColours)
{
    EXPECT_EQ(TableColour(16, 128, 128), (Rgb{0, 0, 0}));
    EXPECT_EQ(TableColour(235, 128, 128), (Rgb{255, 255, 255}));
    // Luma outside 16 to 235 is legal input: 0 gives -19 and 255 gives 278, and the clamp turns
    // these into black and white.
    EXPECT_EQ(TableColour(0, 128, 128), (Rgb{0, 0, 0}));
    EXPECT_EQ(TableColour(255, 128, 128), (Rgb{255, 255, 255}));
    // The red term is about 179 and the luma term about 76, which together just reach 255.
    EXPECT_EQ(TableColour(81, 90, 240), (Rgb{255, 0, 0}));
    // White fills the three five-bit fields and leaves the top bit clear.
    EXPECT_EQ(Pixel16(PixYuvRowOf(XRGB1555), 255, 128, 128), 0x7FFF);
    EXPECT_EQ(Pixel16(PixYuvRowOf(RGB565), 235, 128, 128), 0xFFFF);

    // Packed formats take one chroma pair for two pixels, so three pixels need two pairs. The
    // missing fourth luma is filled by repeating the last one, which is why 30 appears twice
    // below.
    const uint8_t y[] = {10, 20, 30}, cb[] = {100, 110}, cr[] = {200, 210};
    uint8_t packed[8];
    PixYuvRowOf(UYVY)(packed, y, cb, cr, 3);
    EXPECT_THAT(packed, ElementsAre(100, 10, 200, 20, 110, 30, 210, 30));
    PixYuvRowOf(YUYV)(packed, y, cb, cr, 3);
    EXPECT_THAT(packed, ElementsAre(10, 100, 20, 200, 30, 110, 30, 210));
}

TEST(PixYuvToRgb, SaturatedRowsKeepTheirSixteenBitArithmetic)
{
    EXPECT_EQ(SaturatedColour(16, 128, 128), (Rgb{0, 0, 0}));
    EXPECT_EQ(SaturatedColour(235, 128, 128), (Rgb{255, 255, 255}));
    // Bright luma saturates, so a negative chroma term darkens it: the tables give 68.
    EXPECT_EQ(SaturatedColour(250, 128, 0).red, 51);
    // The tables add first and clamp last: 272 - 204 = 68. Holding luma at 255 before the chroma
    // term is added leaves 255 - 204 = 51.
    EXPECT_EQ(TableColour(250, 128, 0).red, 68);
    int largest = 0;
    // Luma stops at 237 because beyond it the early saturation outweighs rounding: at 250 the two
    // results above are already 17 apart.
    for (int y = 0; y <= 237; ++y)
        for (int c = 0; c < 256; c += 5) {
            const Rgb a = SaturatedColour(y, c, 255 - c), b = TableColour(y, c, 255 - c);
            largest =
                std::max({largest, std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
        }
    EXPECT_LE(largest, 3);
    EXPECT_EQ(Pixel16(pix::plain::saturated::YuvRowXrgb1555, 16, 128, 128), 0x0000);
    EXPECT_EQ(Pixel16(pix::plain::saturated::YuvRowRgb565, 16, 128, 128), 0x0000);
    EXPECT_EQ(Pixel16(pix::plain::saturated::YuvRowXrgb1555, 235, 128, 128), 0x7FFF);
    EXPECT_EQ(Pixel16(pix::plain::saturated::YuvRowRgb565, 235, 128, 128), 0xFFFF);
}

TEST(PixYuvToRgb, EachSaturatedVectorRowEqualsItsPlainTwinOnRandomRows)
{
    // A plain row, the vector row that must reproduce it, and the bytes each writes per pixel.
    struct Twin {
        PixYuvRowConverter plain, vector;
        int bytes;
    };
    std::vector<Twin> twins = {
        {pix::plain::saturated::YuvRowXrgb8888, pix::saturated::YuvRowXrgb8888, 4},
        {pix::plain::saturated::YuvRowXrgb1555, pix::saturated::YuvRowXrgb1555, 2},
        {pix::plain::saturated::YuvRowRgb565, pix::saturated::YuvRowRgb565, 2},
    };
    // The AVX2 row joins the list only where the processor has those instructions, since calling
    // it elsewhere would end the program.
    if (PixDetectCpuFlags() & kPixAvx2)
        twins.push_back({pix::plain::saturated::YuvRowXrgb8888, pix::saturated::YuvRowXrgb8888Avx2, 4});
    std::mt19937 random(7);
    // Consecutive widths cover rows shorter than one vector as well as the leftover pixels after
    // whole vectors.
    for (const Twin& twin : twins)
        for (int w = 1; w <= 70; ++w) {
            std::vector<uint8_t> y(static_cast<size_t>(w)), cb(y), cr(y);
            for (size_t i = 0; i < size_t(w); ++i)
                y[i] = uint8_t(random()), cb[i] = uint8_t(random()), cr[i] = uint8_t(random());
            // Eight guard bytes follow the pixels. Comparing the whole buffers catches a vector
            // row that writes too far.
            std::vector<uint8_t> plain(size_t(w * twin.bytes + 8), 0xA5), vector = plain;
            twin.plain(plain.data(), y.data(), cb.data(), cr.data(), w);
            twin.vector(vector.data(), y.data(), cb.data(), cr.data(), w);
            EXPECT_EQ(plain, vector) << "width " << w;
            // Equality alone would miss both rows overrunning alike, so the guard is also checked
            // against its fill value.
            EXPECT_THAT(std::vector(plain.end() - 8, plain.end()), testing::Each(0xA5));
        }
}

TEST(PixYuvToRgb, TheAvx2RowThatUpSamplesChromaEqualsTheUpSamplerBeforeThePlainRow)
{
    if (!(PixDetectCpuFlags() & kPixAvx2))
        GTEST_SKIP() << "No AVX2";
    std::mt19937 random(11);
    for (int w = 1; w <= 140; ++w) {
        // Rounded up, so that an odd last pixel has a chroma sample: width 5 takes 3.
        const size_t chroma = size_t(w + 1) / 2;
        const size_t width = size_t(w);
        std::vector<uint8_t> y(width), cb(chroma), cr(chroma), cbWide(width), crWide(width);
        for (uint8_t& sample : y)
            sample = uint8_t(random());
        for (size_t i = 0; i < chroma; ++i)
            cb[i] = uint8_t(random()), cr[i] = uint8_t(random());
        // The reference takes two steps, widening each chroma row and then converting. The vector
        // row gets the narrow chroma and must reach the same bytes in one call.
        PixChromaUp2x(cbWide.data(), cb.data(), w);
        PixChromaUp2x(crWide.data(), cr.data(), w);
        std::vector<uint8_t> plain(size_t(w * 4 + 8), 0xA5), vector = plain;
        pix::plain::saturated::YuvRowXrgb8888(plain.data(), y.data(), cbWide.data(), crWide.data(), w);
        pix::saturated::YuvRowXrgb8888Up2xAvx2(vector.data(), y.data(), cb.data(), cr.data(), w);
        EXPECT_EQ(plain, vector) << "width " << w;
    }
}

TEST(PixYuvToRgb, ChromaFiltersGiveTheWorkedSamples)
{
    uint8_t out[16];
    const uint8_t a[] = {10, 20, 40, 80, 160, 200};
    // Even outputs copy a sample and odd ones average its neighbours: 10, (10 + 20) / 2 = 15, 20.
    PixChromaUp2x(out, a, 11);
    EXPECT_THAT(std::vector(out, out + 11), ElementsAre(10, 15, 20, 30, 40, 60, 80, 120, 160, 180, 200));
    // Outputs lie a quarter of the way from a sample, so they weigh two samples 3:1: (3 * 10 + 20
    // + 2) / 4 = 13. The ends have no outer neighbour and keep their sample.
    PixChromaUp2xCentred(out, a, 6);
    EXPECT_THAT(std::vector(out, out + 6), ElementsAre(10, 13, 18, 25, 35, 40));
    // One more pixel brings in a fourth sample, 80. The sixth output is therefore no longer the
    // edge value 40 but (3 * 40 + 80 + 2) / 4 = 50.
    PixChromaUp2xCentred(out, a, 7);
    EXPECT_THAT(std::vector(out, out + 7), ElementsAre(10, 13, 18, 25, 35, 50, 70));
    PixChromaUp4x(out, a, 9);
    EXPECT_THAT(std::vector(out, out + 9), ElementsAre(10, 13, 15, 18, 20, 25, 30, 35, 40));
    const uint8_t b[] = {10, 20, 40, 80, 160, 200, 100};
    // Weights are 1:2:1 around each even sample, with the edge repeated: (10 + 2 * 10 + 20 + 2) /
    // 4 = 13.
    PixChromaDown2x(out, b, 7);
    EXPECT_THAT(std::vector(out, out + 4), ElementsAre(13, 45, 150, 125));
    // Weights are 1:3:3:1 around each pair: (10 + 3 * 10 + 3 * 20 + 40 + 4) / 8 = 18. The odd last
    // sample stands in for its missing partner.
    PixChromaDown2xCentred(out, b, 7);
    EXPECT_THAT(std::vector(out, out + 4), ElementsAre(18, 68, 158, 113));
    const uint8_t c[] = {10, 20, 40, 80, 160, 200, 100, 0, 255};
    // Weights are 1:4:6:4:1 around each fourth sample. The middle one gives (40 + 4 * 80 + 6 * 160
    // + 4 * 200 + 100 + 8) / 16 = 139.
    PixChromaDown4x(out, c, 9);
    EXPECT_THAT(std::vector(out, out + 3), ElementsAre(14, 139, 182));
    for (PixChromaRow filter :
         {PixChromaUp2x, PixChromaUp2xCentred, PixChromaUp4x, PixChromaDown2x, PixChromaDown2xCentred, PixChromaDown4x,
          PixChromaCentreToCosite, PixChromaCositeToCentre}) {
        // With a count of one, the sample must serve as its own neighbours. The 40 and 160 beside
        // it in the array would show up if they were read.
        filter(out, b + 3, 1);
        EXPECT_EQ(out[0], 80);
    }
    const uint8_t r0 = 10, r1 = 200;
    const uint8_t* rows[] = {&r0, &r1};
    // The phase is the second row's share in 256ths: at 32, (224 * 10 + 32 * 200 + 128) / 256 =
    // 34.
    for (auto [phase, expected] : {std::pair{32, 34}, {96, 81}, {160, 129}, {224, 176}}) {
        PixChromaVertUp4x(out, rows, 1, phase);
        EXPECT_EQ(out[0], expected);
    }
}

TEST(PixYuvToRgb, AnOddHeightReachesItsLastChromaRow)
{
    // Three rows of 4:2:0 have two chroma rows; the last output row blends them 1:3.
    PixBuffer source(2, 3, YUV420);
    std::fill_n(source.data, source.BufferSize(), uint8_t(128));
    // Only the second row of the third plane differs, so an output row that never reaches it stays
    // grey.
    source.data3[source.pitch3] = 228;
    PixBuffer destination(2, 3, RGB888);
    PixSetCpuFlags(0);
    ASSERT_TRUE(PixBlit(destination, source, 2, 3));
    // Offset 2 is the red byte of the first pixel. The blended sample is (128 + 684 + 2) / 4 =
    // 203.
    EXPECT_EQ(destination.data[2 * destination.pitch + 2], TableColour(128, 128, (128 + 3 * 228 + 2) / 4).red);
    EXPECT_EQ(destination.data[2], TableColour(128, 128, 128).red);
}

TEST(PixYuvToRgb, PackedPairsShareTheirNeighboursChromaAndOddRowsEndOnTheirOwn)
{
    // Two pairs: red with luma 81 twice, then neutral chroma with luma 16 and 235. At width 3 the
    // 235 must stay unused.
    const uint8_t uyvy[] = {90, 81, 240, 81, 128, 16, 128, 235};
    uint8_t out[12] = {};
    PixPackedYuvToRgbOf(UYVY, RGB888, 0)(out, 12, uyvy, 8, 3, 1);
    const PixYuvTables& t = PixGetYuvTables();
    // The second pixel lies between two pairs. The average is taken over the table terms rather
    // than the samples and rounds up: (179 + 0 + 1) >> 1 = 90.
    const int halfRed = (t.crToR[240] + t.crToR[128] + 1) >> 1;
    EXPECT_THAT(std::vector(out, out + 3), ElementsAre(0, 0, 255));
    EXPECT_EQ(out[5], t.clamp8[kPixClampZero + t.lumaTerm[81] + halfRed]);
    // The third pixel is black from its own pair. The three bytes after it keep their initial
    // zero, where a converted fourth pixel would have left white.
    EXPECT_THAT(std::vector(out + 6, out + 12), ElementsAre(0, 0, 0, 0, 0, 0));
    PixPackedYuvToRgbOf(UYVY, RGB888, 0)(out, 12, uyvy, 8, 1, 1);
    EXPECT_THAT(std::vector(out, out + 3), ElementsAre(0, 0, 255));
}

TEST(PixYuvToRgb, VectorChromaFiltersEqualTheirPlainTwinsOnRandomRows)
{
    std::mt19937 random(11);
    for (int count = 1; count <= 199; ++count) {
        // Random bytes also follow the input, so a filter that uses samples beyond its row gives a
        // different result.
        std::vector<uint8_t> top(size_t(count) + 16), bottom(top.size());
        for (size_t i = 0; i < top.size(); ++i)
            top[i] = uint8_t(random()), bottom[i] = uint8_t(random());
        // Only the first half of the row is input to the up-sampler; what follows must not be read into it.
        std::vector<uint8_t> plain(size_t(count) + 16, 0xA5), vector = plain;
        PixChromaUp2x(plain.data(), top.data(), count);
        pix::vector::ChromaUp2x(vector.data(), top.data(), count);
        EXPECT_EQ(plain, vector) << "up-sampling " << count;
        PixChromaUp4x(plain.data(), top.data(), count);
        pix::vector::ChromaUp4x(vector.data(), top.data(), count);
        EXPECT_EQ(plain, vector) << "up-sampling by 4 " << count;
        const uint8_t* rows[] = {top.data(), bottom.data()};
        // Doubling the rows places the outputs at a quarter and three quarters between two chroma
        // rows, which are 64 and 192 in 256ths.
        for (int phase : {64, 192}) {
            PixChromaVertUp2x(plain.data(), rows, count, phase);
            pix::vector::ChromaVertUp2x(vector.data(), rows, count, phase);
            EXPECT_EQ(plain, vector) << "blending " << count << " at " << phase;
            if (PixDetectCpuFlags() & kPixAvx2) {
                pix::vector::ChromaVertUp2xAvx2(vector.data(), rows, count, phase);
                EXPECT_EQ(plain, vector) << "blending with AVX2 " << count << " at " << phase;
            }
        }
        for (int phase : {0, 64, 128, 192, 255}) {
            PixChromaVertUp4x(plain.data(), rows, count, phase);
            pix::vector::ChromaVertUp4x(vector.data(), rows, count, phase);
            EXPECT_EQ(plain, vector) << "blending by 4 " << count << " at " << phase;
        }
    }
}

TEST(PixYuvToRgb, VectorPackedRowsEqualTheTablesOnRandomPictures)
{
    std::mt19937 random(5);
    for (PixFormat from : {UYVY, YUYV})
        for (PixFormat to : {RGB888, XRGB8888})
            for (int w = 1; w <= 70; ++w) {
                // The source pitch covers whole pairs of four bytes: width 3 needs 8.
                const int bytes = to == RGB888 ? 3 : 4, pitch = (w + 1) / 2 * 4;
                std::vector<uint8_t> in(size_t(pitch * 2));
                for (uint8_t& byte : in)
                    byte = uint8_t(random());
                std::vector<uint8_t> plain(size_t(w * bytes * 2 + 8), 0xA5), vector = plain;
                PixPackedYuvToRgbOf(from, to, 0)(plain.data(), w * bytes, in.data(), pitch, w, 2);
                // The last argument selects the implementation. Unlike the saturated rows, this
                // vector code has to equal the tables exactly, with no tolerance.
                PixPackedYuvToRgbOf(from, to, kPixSse2)(vector.data(), w * bytes, in.data(), pitch, w, 2);
                EXPECT_EQ(plain, vector) << PixInfoOf(from).name << " to " << PixInfoOf(to).name << " width " << w;
                EXPECT_THAT(std::vector(plain.end() - 8, plain.end()), testing::Each(0xA5));
            }
}

TEST(PixRgbToYuv, PlanarPicturesTakeTheWorkedColoursAndDecimateTheirChroma)
{
    // The bytes are in blue, green, red order, so the first entry is red. Its YUV values are the
    // ones that gave pure red in the opposite direction.
    const uint8_t colours[][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}, {128, 64, 32}};
    const uint8_t yuv[][3] = {{81, 90, 240},   {145, 54, 34},  {41, 240, 110},
                              {235, 128, 128}, {16, 128, 128}, {69, 161, 109}};
    for (size_t i = 0; i < std::size(colours); ++i) {
        uint8_t y, cb, cr;
        PixRgbToYuvRowOf(RGB888)(&y, &cb, &cr, colours[i], 1);
        EXPECT_THAT((std::array{y, cb, cr}), ElementsAre(yuv[i][0], yuv[i][1], yuv[i][2])) << i;
    }
    // The final 99 is the luma of a fourth pixel. At width 3 it must be dropped, leaving y[3] at
    // zero.
    const uint8_t uyvy[] = {10, 20, 30, 40, 50, 60, 70, 99};
    uint8_t y[4] = {}, cb[2], cr[2];
    PixRgbToYuvRowOf(UYVY)(y, cb, cr, uyvy, 3);
    EXPECT_THAT(y, ElementsAre(20, 40, 60, 0));
    EXPECT_THAT(cb, ElementsAre(10, 50));
    EXPECT_THAT(cr, ElementsAre(30, 70));

    // Three rows: chroma row 1 blends rows 1, 2, 2 and 2; one row: four copies of it.
    for (int height : {1, 3}) {
        PixBuffer source(2, height, XRGB8888), destination(2, height, YUV420);
        // Row 0 is white, row 1 green and row 2 red. Both columns are alike, so horizontal
        // decimation changes nothing and only the vertical blend shows.
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < 2; ++x)
                std::copy_n(row == 2   ? colours[0]
                            : row == 1 ? colours[1]
                                       : colours[3],
                            3, source.data + row * source.pitch + 4 * x);
        PixSetCpuFlags(0);
        ASSERT_TRUE(PixBlit(destination, source, 2, height));
        const int last = (height + 1) / 2 - 1;
        // Green has Cb 54 and red 90. With weights 1:3:3:1 the sum is 688, which gives 86. A
        // single white row stays at 128.
        const int expected = height == 1 ? 128 : (54 + 3 * 90 + 3 * 90 + 90 + 4) / 8;
        EXPECT_EQ(destination.data2[last * destination.pitch2], expected) << height;
    }
}

TEST(PixRgbToYuv, VectorRowsAndDecimatorsEqualTheirPlainTwinsOnRandomRows)
{
    std::mt19937 random(13);
    for (int w = 1; w <= 70; ++w) {
        std::vector<uint8_t> in(size_t(w) * 4 + 16);
        for (uint8_t& byte : in)
            byte = uint8_t(random());
        // The three output planes lie end to end in one buffer, w bytes each, with 16 spare bytes
        // behind them.
        std::vector<uint8_t> plain(size_t(w) * 3 + 16, 0xA5), vector = plain;
        PixRgbToYuvRowOf(XRGB8888)(plain.data(), plain.data() + w, plain.data() + 2 * w, in.data(), w);
        if (PixDetectCpuFlags() & kPixSse41)
            pix::vector::YuvOfXrgb8888(vector.data(), vector.data() + w, vector.data() + 2 * w, in.data(), w);
        else
            vector = plain;
        EXPECT_EQ(plain, vector) << "row " << w;
        std::fill(plain.begin(), plain.end(), 0xA5);
        vector = plain;
        PixChromaDown2x(plain.data(), in.data(), w);
        pix::vector::ChromaDown2x(vector.data(), in.data(), w);
        EXPECT_EQ(plain, vector) << "decimating " << w;
        // Four stretches of the same random input, w bytes apart, stand in for the four source
        // rows that one output row blends.
        const uint8_t* rows[] = {in.data(), in.data() + w, in.data() + 2 * w, in.data() + 3 * w};
        PixChromaVertDown2x(plain.data(), rows, w, 0);
        pix::vector::ChromaVertDown2x(vector.data(), rows, w, 0);
        EXPECT_EQ(plain, vector) << "blending " << w;
    }
}

TEST(PixPlanarYuv, ChromaRowsBlendAndDecimateAsPlacedAndGreyIsNeutral)
{
    PixSetCpuFlags(0);
    // 4:2:0 to 4:2:2 of height 4: rows 0, 3/4 0 + 1/4 1, 1/4 0 + 3/4 1, 1.
    PixBuffer source(2, 4, YUV420), destination(2, 4, YUV422);
    std::fill_n(source.data, source.BufferSize(), uint8_t(0));
    // A picture two pixels wide has one chroma sample per row, so these two values are the whole
    // plane.
    source.data2[0] = 10, source.data2[source.pitch2] = 210;
    ASSERT_TRUE(PixBlit(destination, source, 2, 4));
    // Collects the first sample of each row of the second plane.
    const auto column = [](const PixImage& image, int rows) {
        std::vector<int> values;
        for (int y = 0; y < rows; ++y)
            values.push_back(image.data2[y * image.pitch2]);
        return values;
    };
    // (3 * 10 + 210) / 4 = 60 and (10 + 3 * 210) / 4 = 160; the outer rows have no neighbour
    // beyond them and keep their value.
    EXPECT_THAT(column(destination, 4), ElementsAre(10, 60, 160, 210));

    // 4:2:2 to 4:2:0 of height 3: the second row from rows 1, 2, 2 and 2.
    PixBuffer tall(2, 3, YUV422), half(2, 3, YUV420);
    std::fill_n(tall.data, tall.BufferSize(), uint8_t(0));
    tall.data2[0] = 8, tall.data2[tall.pitch2] = 16, tall.data2[2 * tall.pitch2] = 80;
    ASSERT_TRUE(PixBlit(half, tall, 2, 3));
    // At the top, row 0 also stands in for the row above it: 8 + 3 * 8 + 3 * 16 + 80 + 4 = 164,
    // which gives 20. At the bottom, row 2 takes seven of the eight parts: 580 / 8 gives 72.
    EXPECT_THAT(column(half, 2), ElementsAre((8 + 24 + 48 + 80 + 4) / 8, (16 + 7 * 80 + 4) / 8));

    PixBuffer grey(3, 3, Y8), colour(3, 3, YUV420);
    std::fill_n(grey.data, grey.BufferSize(), uint8_t(77));
    ASSERT_TRUE(PixBlit(colour, grey, 3, 3));
    EXPECT_THAT(column(colour, 2), ElementsAre(128, 128));
    // Width and height 3 need two chroma samples each way, so this is the last corner of the
    // plane, where a size rounded down would leave a gap.
    EXPECT_EQ(colour.data3[colour.pitch3 + 1], 128);
    EXPECT_EQ(colour.data[2 * colour.pitch + 2], 77);
}
