#pragma once

#include "preview/mixer/MultiStreamMixerControl.h"

#include <QImage>

/// Gives every source one picture, for mixing a still picture without graphs.
class StillPictureTextures final : public SourceTextures {
public:
    /// Kept as 32-bit rows, top-down.
    explicit StillPictureTextures(const QImage& picture) : m_picture(picture.convertToFormat(QImage::Format_RGB32)) {}

    Result<std::shared_ptr<const gfx::Texture>> GetTexture(gfx::Context& context, SourceId, QSize) override
    {
        if (!m_texture) {
            auto texture = std::make_shared<gfx::Texture>();
            const gfx::Pixels pixels{
                gfx::PixelLayout::Bgrx, m_picture.size(), {m_picture.constBits()}, {int(m_picture.bytesPerLine())}};
            if (const HRESULT result = context.Upload(*texture, pixels); Failed(result))
                return Failure{result};
            m_texture = std::move(texture);
        }
        return std::shared_ptr<const gfx::Texture>(m_texture);
    }
    void ReleaseSourceSurfaces() override { m_texture = nullptr; }

private:
    const QImage m_picture;
    std::shared_ptr<gfx::Texture> m_texture;
};
