/*
 * Scales and converts pictures of noise with the plain and the vector routines, wants identical
 * bytes from both, and holds the results against what the render device draws of the same picture,
 * within a few steps per byte. Noise fills a picture, a view of its rows goes to the routine under
 * test, and the same memory is uploaded, drawn on a target and read back. The views point into
 * vectors that the pictures own, so a picture must outlive its views. The seeds are fixed, so each
 * run sees the same noise.
 */
#include "platform/gfx/Device.h"
#include "platform/stock/video/BilinearScaler.h"
#include "platform/stock/video/Nv24ToBgra.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// `shown` counts in pixels of the stretched picture, not of the source: the case that takes 20x10
// to 80x40 and shows {13, 9, 50, 22} gives a 50x22 result cut from inside the 80x40.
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
    // Both initialisers read the parameter, which hides the member of the same name; the member is
    // set after `pixels`.
    explicit Picture(QSize size) : pixels(size_t(size.width()) * size.height()), size(size) {}

    // The pitch is in bytes, four to a pixel.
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

/// A picture drawn on the render device on a target of its own.
Picture DrawnOnDevice(const gfx::Pixels& pixels, QSize target, const gfx::Quad& quad)
{
    Picture drawn(target);
    const auto device = gfx::Device::Create();
    EXPECT_TRUE(device);
    gfx::Texture picture;
    gfx::Texture output;
    // The picture is uploaded and the target made and set before the draw; ReadBack then fills
    // `drawn`, whose size it takes in bytes.
    EXPECT_EQ((*device)->Run([&](gfx::Context& context) {
        RETURN_IF_FAILED(context.Upload(picture, pixels));
        RETURN_IF_FAILED(context.MakeTarget(output, target));
        context.SetTarget(output);
        context.Draw(picture, quad, gfx::Blend::Opaque);
        return context.ReadBack(
            {reinterpret_cast<uint8_t*>(drawn.pixels.data()), drawn.pixels.size() * sizeof(uint32_t)});
    }),
              S_OK);
    return drawn;
}

/// What the render device draws of the same picture, the way the video window asks it to.
Picture DrawnOnDevice(Picture& from, const Geometry& geometry)
{
    // The floating-point copies keep the divisions below from being whole-number ones. With {13,
    // 9, 50, 22} shown of 80x40, the source becomes 0.1625, 0.225, 0.625, 0.55 of the picture.
    const QRectF shown = geometry.shown;
    const QSizeF stretched = geometry.stretched;
    gfx::Quad quad;
    quad.source = {shown.left() / stretched.width(), shown.top() / stretched.height(),
                   shown.width() / stretched.width(), shown.height() / stretched.height()};
    // From (0, 1) to (1, 0) the rectangle has a height of -1, which draws the picture upside down.
    // The device reads its target back bottom-up, so the two turns cancel and the rows come out
    // top-down, like the scaler's.
    quad.destination = QRectF(QPointF(0, 1), QPointF(1, 0));
    const gfx::Pixels pixels{gfx::PixelLayout::Bgrx, from.size, {from.Rows().data}, {int(from.Rows().pitch)}};
    return DrawnOnDevice(pixels, geometry.shown.size(), quad);
}

int LargestDifference(const Picture& ours, const Picture& theirs)
{
    int largest = 0;
    // Bytes are compared one by one, since a step in a high byte would swamp the rest of a 32-bit
    // difference: 0xFF804020 against 0xFF7F4022 gives 2. `theirs` must have at least as many
    // pixels as `ours`.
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
        // Exact equality here lets the one comparison with the device stand for both routines.
        EXPECT_EQ(plain.pixels, vectors.pixels);
        EXPECT_LE(LargestDifference(vectors, DrawnOnDevice(picture, geometry)), 2);
    }
}

TEST(BilinearScaler, ReadsOnlyThePicturesRowsEvenWhenTheyRunBottomUp)
{
    // Each row of the picture is one colour, and it is stored bottom-up: the result's rows keep the picture's order.
    const QSize size(5, 4);
    // The picture's row 0 goes into the last stored row and its row 3, of colour 0xC0, into the
    // first. The stored top bytes are 0, while the result must have 0xFF there.
    Picture stored(size);
    for (int row = 0; row < size.height(); ++row)
        std::fill_n(stored.pixels.begin() + (size.height() - 1 - row) * size.width(), size.width(), row * 0x40u);
    PixelRows bottomUp = stored.Rows();
    // The pointer moves while the pitch is still positive: 3 * 20 = 60 bytes on, to the picture's
    // top row. Once the sign has turned, each further row lies 20 bytes back.
    bottomUp.data += (size.height() - 1) * bottomUp.pitch;
    bottomUp.pitch = -bottomUp.pitch;
    Picture result({10, 4});
    BilinearScaler().Scale(bottomUp, {10, 4}, {0, 0, 10, 4}, result.Rows());
    // The height stays 4, so no two rows may mix. Column 9 is the right edge, where a blend with
    // something past the row's end would show.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(result.pixels[size_t(row) * 10 + 9], 0xFF000000u | row * 0x40u) << row;
}

namespace {

/// A 4:2:0 picture of noise, stored top-down or bottom-up.
struct YuvPicture {
    YuvPicture(QSize size, bool bottomUp) : size(size), bottomUp(bottomUp)
    {
        // The samples depend on the size alone, not on `bottomUp`, which only changes how Pixels()
        // describes them.
        std::mt19937 random(11);
        for (std::vector<uint8_t>* plane : {&luma, &blue, &red}) {
            const bool isLuma = plane == &luma;
            plane->resize(size_t(isLuma ? size.width() * size.height() : Chroma().width() * Chroma().height()));
            for (uint8_t& sample : *plane)
                sample = uint8_t(random());
        }
    }

    // Rounded up, so that an odd last column or row still has its chroma: 37x23 gives 19x12.
    QSize Chroma() const { return {(size.width() + 1) / 2, (size.height() + 1) / 2}; }

    /// The same picture with its rows the other way round in memory.
    YuvPicture Turned() const
    {
        YuvPicture turned = *this;
        turned.bottomUp = !bottomUp;
        for (std::vector<uint8_t>* plane : {&turned.luma, &turned.blue, &turned.red}) {
            const int width = plane == &turned.luma ? size.width() : Chroma().width();
            // The two iterators close in from both ends and stop when they meet, so an odd count
            // leaves its middle row in place: 23 rows take 11 swaps.
            for (auto row = plane->begin(), last = plane->end() - width; row < last; row += width, last -= width)
                std::swap_ranges(row, row + width, last);
        }
        return turned;
    }

    gfx::Pixels Pixels() const
    {
        gfx::Pixels pixels{gfx::PixelLayout::Planar420, size};
        const std::vector<uint8_t>* planes[] = {&luma, &blue, &red};
        for (size_t i = 0; i < 3; ++i) {
            const int width = i == 0 ? size.width() : Chroma().width();
            const int height = i == 0 ? size.height() : Chroma().height();
            // Bottom-up, a plane begins at its last stored row and steps back: luma of 37x23
            // starts 37 * 22 = 814 bytes in, with a pitch of -37.
            pixels.planes[i] = planes[i]->data() + (bottomUp ? ptrdiff_t(width) * (height - 1) : 0);
            pixels.pitches[i] = bottomUp ? -width : width;
        }
        return pixels;
    }

    QSize size;
    bool bottomUp;
    std::vector<uint8_t> luma, blue, red;
};

} // namespace

TEST(YuvScaler, APictureScaledToItsDrawnSizeDrawsAsTheDeviceFiltersTheWholePicture)
{
    struct Case {
        QSize picture;
        QSize target;
        QRectF destination;
        bool bottomUp;
    };
    // The film's 1080 lines to 720, odd sizes, one way only, a part of the target, and bottom-up rows.
    const Case cases[] = {
        {{96, 54}, {64, 36}, {0, 0, 1, 1}, false},  {{37, 23}, {20, 9}, {0, 0, 1, 1}, true},
        {{40, 30}, {40, 17}, {0, 0, 1, 1}, false},  {{64, 48}, {64, 48}, {0.25, 0.125, 0.5, 0.75}, true},
        {{1280, 6}, {960, 4}, {0, 0, 1, 1}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.picture.width() << 'x' << test.picture.height() << " on "
                                        << test.target.width() << 'x' << test.target.height());
        const YuvPicture picture(test.picture, test.bottomUp);
        const gfx::Quad quad{.destination = test.destination};
        // The quad's size in pixels of the target: 0.5 by 0.75 of 64x48 gives 32x36.
        const QSize drawnAt(qRound(test.destination.width() * test.target.width()),
                            qRound(test.destination.height() * test.target.height()));
        YuvScaler yuvScaler;
        const gfx::Pixels scaled = yuvScaler.ScaledTo(picture.Pixels(), drawnAt);
        // Our weights have 7 bits where the device's have 8, and the conversion to RGB enlarges a step of luma by a
        // sixth and one of chroma up to twice: on noise, that is up to 5 apart.
        const Picture whole = DrawnOnDevice(picture.Pixels(), test.target, quad);
        EXPECT_LE(LargestDifference(DrawnOnDevice(scaled, test.target, quad), whole), 5);
        // Stored the other way round, the picture draws the same.
        EXPECT_EQ(DrawnOnDevice(picture.Turned().Pixels(), test.target, quad).pixels, whole.pixels);

        // The vector routine keeps the plain arithmetic.
        PlaneScaler scaler;
        // Luma alone, at one byte a sample. It is passed top-down even in the bottom-up cases, as
        // the two routines are compared only with each other here.
        std::vector<uint8_t> plain(size_t(drawnAt.width()) * drawnAt.height());
        scaler.Scale({const_cast<uint8_t*>(picture.luma.data()), test.picture.width(), test.picture},
                     {plain.data(), drawnAt.width(), drawnAt}, false);
        std::vector<uint8_t> vectors(plain.size());
        scaler.Scale({const_cast<uint8_t*>(picture.luma.data()), test.picture.width(), test.picture},
                     {vectors.data(), drawnAt.width(), drawnAt}, true);
        EXPECT_EQ(plain, vectors);
    }
}

TEST(YuvScaler, OnlyAQuadOnWholePixelsHasADrawnSize)
{
    const auto device = gfx::Device::Create();
    ASSERT_TRUE(device);
    gfx::Texture target;
    std::vector<QSize> sizes;
    EXPECT_EQ((*device)->Run([&](gfx::Context& context) {
        // A quad's destination is in fractions of the target, so the target must be set before a
        // size can be asked for.
        RETURN_IF_FAILED(context.MakeTarget(target, {1280, 720}));
        context.SetTarget(target);
        // On 1280x720 the second quad covers 160, 72, 960, 576, all whole. The third starts at
        // 0.1001 * 1280 = 128.128, the fourth is upside down and the last takes half of the
        // source: none of these has a drawn size.
        for (const gfx::Quad& quad : {gfx::Quad{}, gfx::Quad{.destination = {0.125, 0.1, 0.75, 0.8}},
                                      gfx::Quad{.destination = {0.1001, 0, 0.5, 1}},
                                      gfx::Quad{.destination = {0, 1, 1, -1}}, gfx::Quad{.source = {0, 0, 0.5, 1}}})
            sizes.push_back(context.DrawnSize(quad));
        return S_OK;
    }),
              S_OK);
    // The empty entries are Qt's default QSize, -1 by -1, and not 0x0.
    EXPECT_EQ(sizes, (std::vector<QSize>{{1280, 720}, {960, 576}, {}, {}, {}}));
}

TEST(Nv24ToBgra, BothRoutinesGiveTheDevicesPixels)
{
    // Noise, with the extremes of each plane in the first rows, and a width that leaves the vector routine a tail.
    const QSize size(261, 40);
    std::vector<uint8_t> luma(size_t(size.width()) * size.height());
    std::vector<uint8_t> chroma(2 * luma.size());
    std::mt19937 random(7);
    std::ranges::generate(luma, [&] { return uint8_t(random()); });
    std::ranges::generate(chroma, [&] { return uint8_t(random()); });
    // The periods of 2, 4 and 8 pixels bring each of the eight combinations of extremes once in
    // every eight pixels. At x = 5 the luma is 255 and both chroma bytes are 0.
    for (int x = 0; x < size.width(); ++x) {
        luma[size_t(x)] = x % 2 == 0 ? 0 : 255;
        chroma[size_t(2 * x)] = x % 4 < 2 ? 0 : 255;
        chroma[size_t(2 * x + 1)] = x % 8 < 4 ? 255 : 0;
    }
    const gfx::Pixels picture{
        gfx::PixelLayout::Nv24, size, {luma.data(), chroma.data()}, {size.width(), 2 * size.width()}};

    // Bottom-up, as the device reads its target back.
    Picture plain(size);
    Picture vectors(size);
    const ptrdiff_t pitch = size.width() * 4;
    // The last row starts 39 * 1044 = 40716 bytes in; from there the negative pitch walks back to
    // the start of the vector.
    const auto lastRow = [&](Picture& into) {
        return reinterpret_cast<uint8_t*>(into.pixels.data()) + pitch * (size.height() - 1);
    };
    Nv24ToBgra(picture, lastRow(plain), -pitch, false);
    Nv24ToBgra(picture, lastRow(vectors), -pitch, true);
    EXPECT_EQ(plain.pixels, vectors.pixels);
    // The default quad is not turned over, so the device's rows come back bottom-up, in the order
    // in which both routines wrote theirs.
    EXPECT_LE(LargestDifference(vectors, DrawnOnDevice(picture, size, {})), 1);
}
