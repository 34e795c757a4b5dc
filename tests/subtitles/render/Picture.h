#pragma once

#include "subtitles/render/RenderedTextSubtitle.h"

#include <QRgb>

/// One moment of a provider. Its colours are as they would look over black.
class Picture {
public:
    Picture(ISubPicProvider& provider, int milliseconds, QSize size = {400, 300}, std::optional<QRect> video = {});

    bool operator==(const Picture&) const = default;
    QRgb At(int x, int y) const { return m_pixels[size_t(y * m_size.width() + x)] & 0xFFFFFF; }
    /// Around the pixels that are at least half opaque.
    QRect Box() const;
    /// The sum of the pixels' opacities.
    double Area() const;
    /// The pixels of exactly that colour.
    int Count(QRgb color) const;

private:
    QSize m_size;
    std::vector<uint32_t> m_pixels;
};

/// An empty script of 400 x 300 whose default style is white on yellow, top left, without margins, border or shadow.
ComPtr<CRenderedTextSubtitle> MakeScript();
