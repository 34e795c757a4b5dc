/*
 * Blends small blocks of 32-bit pixels into I420 pictures of one grey and reads single samples
 * back. Picture owns the three planes and a view that points into them, so the view holds only
 * while its Picture lives and stays where it was built. BlendSubPixels writes through that view,
 * and a sample is then found at row times pitch plus column, with half the pitch for chroma.
 */
#include "apps/orvid/frame/SourcePresenter.h"

#include <gtest/gtest.h>

namespace {

/// An I420 picture of one grey.
struct Picture {
    explicit Picture(QSize size, uint8_t luma = 16)
        : y(size_t(size.width()) * size.height(), luma), u(y.size() / 4, 128), v(y.size() / 4, 128)
    {
        view.format = AV_PIX_FMT_YUV420P;
        view.size = size;
        view.planes = {y.data(), u.data(), v.data(), nullptr};
        view.pitches = {size.width(), size.width() / 2, size.width() / 2, 0};
    }

    std::vector<uint8_t> y, u, v;
    ffmpeg::PictureView view;
};

// The top byte is the share of the picture that shows through: 00 covers it, FF leaves it alone.
constexpr uint32_t kOpaqueWhite = 0x00FFFFFF;
constexpr uint32_t kTransparent = 0xFF000000;
constexpr uint32_t kHalfRed = 0x7F7F0000; ///< Premultiplied: half covered by full red.

} // namespace

TEST(BlendSubPixels, PaintsOpaquePixelsLeavesTransparentOnesAndMixesTheRest)
{
    Picture picture({8, 8});
    const std::vector<uint32_t> pixels{kOpaqueWhite, kOpaqueWhite, kTransparent, kTransparent,
                                       kOpaqueWhite, kOpaqueWhite, kTransparent, kTransparent};
    BlendSubPixels(picture.view, {2, 2}, {4, 2}, pixels.data());

    EXPECT_EQ(picture.y[2 * 8 + 2], 235);
    EXPECT_EQ(picture.y[3 * 8 + 3], 235);
    EXPECT_EQ(picture.y[2 * 8 + 4], 16);
    EXPECT_EQ(picture.y[0], 16);
    EXPECT_EQ(picture.u[1 * 4 + 1], 128);

    Picture grey({2, 2}, 128);
    const std::vector<uint32_t> red(4, kHalfRed);
    BlendSubPixels(grey.view, {0, 0}, {2, 2}, red.data());
    // Half of full red's 81 and 240 over half of the picture's 128.
    EXPECT_NEAR(grey.y[0], (81 + 128) / 2, 2);
    EXPECT_NEAR(grey.v[0], (240 + 128) / 2, 2);
}

TEST(BlendSubPixels, StaysInsideThePicture)
{
    Picture picture({4, 4});
    const std::vector<uint32_t> pixels(16, kOpaqueWhite);
    // The block starts two columns left of the picture, so its right half lands on columns 0 and 1
    // and column 2 stays at 16.
    BlendSubPixels(picture.view, {-2, 2}, {4, 4}, pixels.data());
    EXPECT_EQ(picture.y[2 * 4 + 0], 235);
    EXPECT_EQ(picture.y[2 * 4 + 2], 16);
    EXPECT_EQ(picture.y[1 * 4 + 0], 16);
    // A block wholly outside must return without writing.
    BlendSubPixels(picture.view, {10, 10}, {4, 4}, pixels.data());
}
