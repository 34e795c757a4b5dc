#include "platform/gfx/Device.h"
#include "platform/stock/video/BilinearScaler.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Geometry {
    QSize picture;
    QSize stretched;
    QRect shown;
};

/// Smaller and larger, each way alone, and zoomed past the window so that only a middle part shows.
const Geometry kGeometries[] = {
    {{64, 36}, {48, 27}, {0, 0, 48, 27}}, {{16, 12}, {40, 30}, {0, 0, 40, 30}},  {{33, 7}, {33, 20}, {0, 0, 33, 20}},
    {{30, 20}, {17, 20}, {0, 0, 17, 20}}, {{20, 10}, {80, 40}, {13, 9, 50, 22}}, {{1, 1}, {9, 5}, {0, 0, 9, 5}},
    {{2, 3}, {7, 11}, {3, 2, 4, 9}},      {{1280, 4}, {960, 3}, {0, 0, 960, 3}},
};

struct Picture {
    explicit Picture(QSize size) : pixels(size_t(size.width()) * size.height()), size(size) {}

    PixelRows Rows() { return {reinterpret_cast<uint8_t*>(pixels.data()), size.width() * 4, size}; }

    std::vector<uint32_t> pixels;
    QSize size;
};

Picture Noise(QSize size)
{
    Picture picture(size);
    std::mt19937 random(7);
    for (uint32_t& pixel : picture.pixels)
        pixel = uint32_t(random());
    return picture;
}

/// What the render device draws of the same picture, the way the video window asks it to.
Picture DrawnOnDevice(Picture& from, const Geometry& geometry)
{
    Picture drawn(geometry.shown.size());
    const QRectF shown = geometry.shown;
    const QSizeF stretched = geometry.stretched;
    gfx::Quad quad;
    quad.source = {shown.left() / stretched.width(), shown.top() / stretched.height(),
                   shown.width() / stretched.width(), shown.height() / stretched.height()};
    quad.destination = QRectF(QPointF(0, 1), QPointF(1, 0));
    const auto device = gfx::Device::Create();
    EXPECT_TRUE(device);
    gfx::Texture picture;
    gfx::Texture target;
    const gfx::Pixels pixels{gfx::PixelLayout::Bgrx, from.size, {from.Rows().data}, {int(from.Rows().pitch)}};
    EXPECT_EQ((*device)->Run([&](gfx::Context& context) {
        RETURN_IF_FAILED(context.Upload(picture, pixels));
        RETURN_IF_FAILED(context.MakeTarget(target, drawn.size));
        context.SetTarget(target);
        context.Draw(picture, quad, gfx::Blend::Opaque);
        return context.ReadBack(
            {reinterpret_cast<uint8_t*>(drawn.pixels.data()), drawn.pixels.size() * sizeof(uint32_t)});
    }),
              S_OK);
    return drawn;
}

int LargestDifference(const Picture& ours, const Picture& theirs)
{
    int largest = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest,
                               std::abs(int(ours.pixels[i] >> shift & 0xFF) - int(theirs.pixels[i] >> shift & 0xFF)));
    }
    return largest;
}

} // namespace

TEST(BilinearScaler, VectorsKeepThePlainArithmeticAndTheDevicesPicture)
{
    for (const Geometry& geometry : kGeometries) {
        SCOPED_TRACE(testing::Message() << geometry.picture.width() << 'x' << geometry.picture.height() << " to "
                                        << geometry.stretched.width() << 'x' << geometry.stretched.height());
        Picture picture = Noise(geometry.picture);
        Picture plain(geometry.shown.size());
        Picture vectors(geometry.shown.size());
        BilinearScaler scaler;
        scaler.Scale(picture.Rows(), geometry.stretched, geometry.shown, plain.Rows(), false);
        scaler.Scale(picture.Rows(), geometry.stretched, geometry.shown, vectors.Rows(), true);
        EXPECT_EQ(plain.pixels, vectors.pixels);
        EXPECT_LE(LargestDifference(vectors, DrawnOnDevice(picture, geometry)), 2);
    }
}

TEST(BilinearScaler, ReadsOnlyThePicturesRowsEvenWhenTheyRunBottomUp)
{
    // Each row of the picture is one colour, and it is stored bottom-up: the result's rows keep the picture's order.
    const QSize size(5, 4);
    Picture stored(size);
    for (int row = 0; row < size.height(); ++row)
        std::fill_n(stored.pixels.begin() + (size.height() - 1 - row) * size.width(), size.width(), row * 0x40u);
    PixelRows bottomUp = stored.Rows();
    bottomUp.data += (size.height() - 1) * bottomUp.pitch;
    bottomUp.pitch = -bottomUp.pitch;
    Picture result({10, 4});
    BilinearScaler().Scale(bottomUp, {10, 4}, {0, 0, 10, 4}, result.Rows());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(result.pixels[size_t(row) * 10 + 9], 0xFF000000u | row * 0x40u) << row;
}
