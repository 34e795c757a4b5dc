#pragma once

#include "platform/gfx/Context.h"
#include "preview/mixer/EffectParams.h"

#include <QString>

#include <map>
#include <memory>

/// A full-picture pixel shader, read by its number from the shipped shader texts, that takes its constants from a
/// 3D effects' parameter table and animates some of them from frame to frame.
class CShaderSceneEffect {
public:
    /// The time that the shaders see starts again after this many milliseconds.
    static constexpr int64_t kClockPeriodMs = 599999;

    CShaderSceneEffect(float frameRate, QSize size, Effect3DParamTable& params = Effect3DParamTable::Instance())
        : m_frameRate(frameRate), m_size(size), m_params(params)
    {}

    /// 0, or the shader already loaded, changes nothing; a shader is compiled once and kept for later loads.
    void LoadShader(int id);
    int CurrentShader() const { return m_current; }
    /// Whether the loaded shader compiled.
    bool HasShader() const { return m_program != nullptr; }
    /// How many shaders have been compiled.
    int Compilations() const { return int(m_compiled.size()); }

    /// Draws the effect over the current target, which it clears first. `clockMs` is the mixer's animation clock.
    /// With `alpha` the picture's alpha is kept, else the result is opaque. Nothing is drawn without a shader.
    void Apply(gfx::Context& context, int effect, const gfx::Texture* second, const gfx::Texture& first, bool alpha,
               int64_t clockMs);

    /// Moves the effect's animated constants on by one frame, as `Apply` does before it draws.
    void Animate(int effect);

    /// The folder of the shader texts, by their numbers.
    static QString ShaderFolder();
    /// The text of a shader, empty when there is none.
    static std::string ShaderText(int id);
    /// A program for a shader text as the effects write them; null when it does not compile.
    static std::unique_ptr<gfx::Program> Compile(const std::string& text);

private:
    float m_frameRate;
    QSize m_size;
    Effect3DParamTable& m_params;
    int m_current = -1;
    gfx::Program* m_program = nullptr;
    /// Compiled once by number, failures included.
    std::map<int, std::unique_ptr<gfx::Program>> m_compiled;
    std::map<int, int64_t> m_counters; ///< Each animated effect's frames.
};

/// The corners of a picture that fills a bottom-up target of that size; each texture's coordinates run from its top
/// left, whichever way its rows lie.
gfx::Corners FullTargetCorners(QSize target, std::span<const gfx::Texture* const> textures);
