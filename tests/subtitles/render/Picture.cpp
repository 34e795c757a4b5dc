/*
 * Renders one moment of a subtitle provider into memory and measures it for the tests. Alpha is
 * stored inverted here, with 255 for a fully transparent pixel, and both Box and Area rely on
 * that.
 */
#include "Picture.h"

#include "support/OffscreenApplication.h"

#include <QGuiApplication>

namespace {

// Registered while statics are initialised, before any test runs; googletest owns the object.
const testing::Environment* const kFonts = testing::AddGlobalTestEnvironment(new OffscreenApplication<QGuiApplication>);

} // namespace

Picture::Picture(ISubPicProvider& provider, int milliseconds, QSize size, std::optional<QRect> video)
    : m_size(size), m_pixels(size_t(size.width() * size.height()), kTransparentSubPixel)
{
    const SubPicBufferDesc target{size.width(), size.height(), size.width() * 4,
                                  reinterpret_cast<uint8_t*>(m_pixels.data()), video.value_or(QRect({}, size))};
    QRect bounds;
    const HRESULT result = provider.Render(target, milliseconds * kUnitsPerMillisecond, 25, bounds);
    // Each picture also checks the provider: S_FALSE exactly when nothing was drawn, and bounds
    // that contain all the pixels that Box finds.
    EXPECT_EQ(result, bounds.isEmpty() ? S_FALSE : S_OK);
    EXPECT_EQ(bounds | Box(), bounds);
}

QRect Picture::Box() const
{
    QRect box;
    // With a width of 400, index 16030 is the pixel (30, 40).
    for (int i = 0; i < std::ssize(m_pixels); ++i) {
        if (qAlpha(m_pixels[i]) < 128)
            box |= QRect(i % m_size.width(), i / m_size.width(), 1, 1);
    }
    return box;
}

double Picture::Area() const
{
    double area = 0;
    for (const uint32_t pixel : m_pixels)
        area += 1 - qAlpha(pixel) / 255.0;
    return area;
}

int Picture::Count(QRgb color) const
{
    return int(std::ranges::count(m_pixels, color));
}

ComPtr<CRenderedTextSubtitle> MakeScript()
{
    // Static, so that it outlives the scripts that share it.
    static CCritSec lock;
    const auto script = MakeCom<CRenderedTextSubtitle>(&lock);
    script->screenSize = {400, 300};
    script->AddStyle(kDefaultStyleName, {.margins = {},
                                         .alignment = 7,
                                         .outlineWidthX = 0,
                                         .outlineWidthY = 0,
                                         .shadowDepthX = 0,
                                         .shadowDepthY = 0,
                                         .fontSize = 40});
    return script;
}
