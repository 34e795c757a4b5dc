#pragma once

#include "platform/gfx/Context.h"

#include <memory>
#include <optional>

/// The effects that lay the picture on moving geometry. Each is made with the output size on the device's thread,
/// keeps its programs until the engine lets its device go, and draws into the current target, a bottom-up one of
/// the output size. Their clocks are the mixer's animation clock in milliseconds, from the moment each was made.
namespace scene {

/// The picture on a turning cube inside a larger one, lit by four coloured point lights.
class CLitCubeSceneEffect {
public:
    CLitCubeSceneEffect(gfx::Context& context, QSize size, int64_t clockMs);
    /// Whether everything it needs was made; an effect that is not ready never draws.
    bool IsReady() const { return m_program != nullptr; }
    void Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs);

private:
    QSize m_size;
    int64_t m_start;
    std::unique_ptr<gfx::Program> m_program;
};

/// The picture as background, and a waving lit ribbon textured with it.
class CWaveSceneEffect {
public:
    static constexpr COLORREF kStartColour = 0xFF326496; ///< ARGB.

    CWaveSceneEffect(gfx::Context& context, QSize size, int64_t clockMs);
    /// A background colour other than 0 (a COLORREF) becomes the ribbon's second colour and the clear colour.
    void Render(gfx::Context& context, const gfx::Texture& picture, COLORREF background, int64_t clockMs);

private:
    QSize m_size;
    int64_t m_start;
    uint32_t m_clearColour = kStartColour;
    std::unique_ptr<gfx::Program> m_program;
};

/// The picture seen through diagonal ripples of water that drift over time.
class CWaterSceneEffect {
public:
    CWaterSceneEffect(gfx::Context& context, QSize size, int64_t clockMs);
    void Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs);

private:
    QSize m_size;
    int64_t m_start;
    std::unique_ptr<gfx::Program> m_program;
};

/// A magnifying lens that wanders over the picture.
class CRippleSceneEffect {
public:
    CRippleSceneEffect(gfx::Context& context, QSize size, int64_t clockMs);
    void Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs);
    /// Where the lens lies at that time since the effect was made, each -1 to 1.
    static std::array<float, 2> LensOffsets(int64_t elapsedMs);

private:
    QSize m_size;
    int64_t m_start;
    std::unique_ptr<gfx::Program> m_program;
};

/// The picture on a quad seen by a swaying camera: over a background picture, or alone over a clear target.
class CTiltedPictureSceneEffect {
public:
    enum class Mode { Overlay, Background };

    CTiltedPictureSceneEffect(gfx::Context& context, QSize size, int64_t clockMs);
    /// Shader 0 shows the picture as it is, 1 tints it with the quad's corner colours.
    void Render(gfx::Context& context, const gfx::Texture& picture, int shader, Mode mode, int64_t clockMs);

private:
    QSize m_size;
    int64_t m_start;
    std::unique_ptr<gfx::Program> m_program;
    gfx::Texture m_background;
    bool m_hasBackground = false;
};

/// A ring along the target's edges, with cut corners; `width` is a share of the half picture.
void DrawFrameBorder(gfx::Context& context, uint32_t argb, float width);

/// The tilted picture's background, drawn here: a dark stage with a floor of lines running into the distance.
QImage TiltedPictureBackground(QSize size);

} // namespace scene
