/*
 * Checks hand-worked numbers for buffer layout, copying, sub-image addresses, half-float rounding
 * and YUY2 rows. Each test builds its own small input and shares no state with the others. The
 * buffer offsets rest on rows padded to 16 bytes, so other padding would change them.
 */
#include "pixmap/PixHalf.h"
#include "pixmap/PixImage.h"
#include "pixmap/PixYuy2ToRgb.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numeric>

using testing::ElementsAre;

TEST(PixBuffer, LaysPlanesOutInOrderAndKeepsMemoryOfTheSameSize)
{
    // Luma rows of 7 bytes pad to 16, so 5 of them end at 80; each chroma plane is 3 rows of 16,
    // giving 128 and 176.
    PixBuffer buffer(7, 5, PixFormat::YUV420);
    EXPECT_EQ(buffer.BufferSize(), 176u);
    EXPECT_THAT((std::array{buffer.data2 - buffer.data, buffer.data3 - buffer.data}), ElementsAre(80, 128));

    // 16 x 11 needs 176 bytes again, so the mark in the last byte must survive Init.
    buffer.data[175] = 42;
    buffer.Init(16, 11, PixFormat::Y8);
    EXPECT_EQ(buffer.data[175], 42);
    EXPECT_EQ(buffer.data2, nullptr);

    // Rows of 50 bytes pad to 64, which makes 640 bytes of pixels, then 16 palette entries of 4
    // bytes.
    buffer.Init(100, 10, PixFormat::Pal4);
    EXPECT_EQ(buffer.BufferSize(), 704u);
    EXPECT_EQ(static_cast<void*>(buffer.palette), buffer.data + 640);

    buffer.Assign({});
    EXPECT_EQ(buffer.data, nullptr);
}

TEST(PixBuffer, CopiesEveryFormatFromItsOwnMemory)
{
    for (size_t format = 1; format < kPixFormatCount; ++format) {
        PixBuffer source(27, 5, PixFormat(format));
        std::iota(source.data, source.data + source.BufferSize(), 0);
        const PixBuffer copy = source;
        const PixFormatInfo& info = PixInfoOf(source.format);
        const auto expectLastByte = [&](const uint8_t* plane, int pitch, PixPlaneSize size) {
            const ptrdiff_t offset = plane - copy.data + (size.rows - 1) * pitch + size.rowBytes - 1;
            EXPECT_EQ(copy.data[offset], source.data[offset]) << info.name;
        };
        ASSERT_NE(copy.data, source.data);
        expectLastByte(copy.data, copy.pitch, info.MainPlane(27, 5));
        if (copy.data2)
            expectLastByte(copy.data3 ? copy.data3 : copy.data2, copy.pitch2, info.ChromaPlane(27, 5));
        EXPECT_TRUE(std::equal(copy.palette, copy.palette + info.paletteEntries, source.palette));
    }
}

TEST(PixImage, SubImagesStartAtWholeBlocks)
{
    const PixBuffer bits(64, 4, PixFormat::Pal1);
    EXPECT_EQ(PixSubImage(bits, 3, 1).data, bits.data + 17);
    // Pixel (5, 3) lies in chroma row 1 and pair 2, hence 32 + 4.
    const PixBuffer nv12(32, 8, PixFormat::NV12);
    EXPECT_EQ(PixSubImage(nv12, 5, 3).data2, nv12.data2 + 32 + 4);
}

TEST(PixHalf, RoundsToEvenAndWidensExactly)
{
    // Halfway values go to the even neighbour: 65520 lies between 65504 and 65536 and becomes
    // infinity, and 2.5 steps of 2^-24 become 2.
    const std::pair<float, uint16_t> cases[] = {
        {65504, 0x7BFF},        {65520, 0x7C00},        {3.0e-8f, 0},  {-0.0f, 0x8000}, {NAN, 0x7F00},
        {1 + 0x1p-11f, 0x3C00}, {1 + 0x3p-11f, 0x3C02}, {0x1p-24f, 1}, {0x5p-25f, 2},
    };
    for (const auto& [value, half] : cases)
        EXPECT_EQ(PixFloatToHalf(value), half) << value;
    for (uint16_t half = 0x8000; half <= 0xFC00; ++half)
        ASSERT_EQ(PixFloatToHalf(PixHalfToFloat(half)), half);
}

TEST(PixYuy2ToRgb, WritesTheLastRowFirstWithEitherMatrix)
{
    const uint8_t rows[] = {81, 90, 81, 240, 16, 128, 235, 128};
    std::array<uint8_t, 12> rgb;
    // The black and white second row comes out ahead of the red first one.
    PixYuy2ToRgb24Row(rows, rgb.data(), std::end(rows), 4, 4, PixColorMatrix::Bt601);
    EXPECT_THAT(rgb, ElementsAre(0, 0, 0, 255, 255, 255, 0, 0, 254, 0, 0, 254));
    PixYuy2ToRgb32Row(rows, rgb.data(), rows + 4, 4, 4, PixColorMatrix::Bt709);
    EXPECT_THAT(std::span(rgb).first(4), ElementsAre(0, 24, 255, 255));
}
