#include "subtitles/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <numbers>

TEST(Rasterizer, CoversTheComputedArea)
{
    struct Case {
        int pen, edgeBlur;
        double gaussian;
        OverlayPart part;
        double area;
    };
    constexpr double kRing = 4 * 20 * 3 + std::numbers::pi * 3 * 3;
    for (const Case& c : {Case{0, 0, 0, OverlayPart::Body, 400}, Case{24, 0, 0, OverlayPart::BorderRing, kRing},
                          Case{24, 2, 1.5, OverlayPart::BodyAndBorder, 400 + kRing}}) {
        Rasterizer square;
        using enum PathPointType;
        square.Path() = {{Move, {0, 0}}, {Line, {1280, 0}}, {Line, {1280, 1280}}, {Line, {0, 1280}}};
        ASSERT_TRUE(square.ConvertToSpans());
        square.WidenSpans(c.pen, c.pen);
        ASSERT_TRUE(square.RenderOverlay(3, 5, c.edgeBlur, c.gaussian));

        std::vector<uint32_t> pixels(64 * 64, kTransparentSubPixel);
        const SubPicBufferDesc target{64, 64, 256, reinterpret_cast<uint8_t*>(pixels.data()), {}};
        const ColorRun white[] = {{0xFFFFFFFF}};
        square.DrawOverlay(target, target.Bounds(), {}, {163, 165}, white, c.part);
        double area = 0;
        for (const uint32_t pixel : pixels)
            area += (pixel & 0xFF) / 255.0;
        EXPECT_NEAR(area, c.area, 4);
    }
}
