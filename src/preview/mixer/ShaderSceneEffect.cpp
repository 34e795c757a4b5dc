/*
 * Draws one picture, or two together, through a GLSL effect that covers the whole target.
 * `LoadShader` chooses the program and has to come before `Apply`, which draws nothing without
 * one. For effects outside 7 to 12, `Apply` has `Animate` move the parameter table on by one step
 * and then copies the table into the constant registers; 7 to 12 get the target size, a call count
 * and a clock instead. The table is shared, so both work on it under its mutex. Animation advances
 * by calls, not by time.
 */
#include "preview/mixer/ShaderSceneEffect.h"

#include "platform/base/Paths.h"
#include "preview/mixer/EffectParams.h"
#include "util/Geometry.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <numbers>

namespace {

// Has to equal the length of `c` in the prologue's uniform block.
constexpr int kRegisters = 32;

/// What every effect's text sees: the constant registers, the picture, the sprite clip and their coordinates. The
/// text's `main` writes `colour`; the alpha is then set as the caller asks.
constexpr char kPrologue[] = R"(#version 330 core
layout(std140) uniform Registers { vec4 c[32]; };
uniform sampler2D s0;
uniform sampler2D s1;
uniform vec4 keepAlpha;
in vec2 t0;
in vec2 t1;
out vec4 colour;
#define main effect
#line 1
)";

// The prologue's define turns the text's `main` into `effect`; without the undef, the real `main`
// here would be renamed too.
constexpr char kEpilogue[] = R"(
#undef main
void main()
{
    effect();
    colour.a = keepAlpha.x > 0.5 ? texture(s0, t0).a : 1.0;
}
)";

/// Up and down between 0 and 1 in steps of a hundredth, one a frame.
float Phase(int64_t k)
{
    // Calls 0 to 99 rise from 0 to 0.99, 100 to 199 fall from 1 to 0.01, and 200 starts again at
    // 0.
    const float phase = float(k % 100) / 100;
    return (k / 100) % 2 == 1 ? 1 - phase : phase;
}

// The terms of a rotation about the grey axis, from which a shader can build its colour matrix. 90
// degrees gives about 0, 1, 0.333 and 0.577.
std::array<float, 4> HueTurn(float degrees)
{
    const float a = degrees * std::numbers::pi_v<float> / 180;
    return {std::cos(a), std::sin(a), (1 - std::cos(a)) / 3, std::sqrt(1.0f / 3) * std::sin(a)};
}

FloatPoint PointOf(float x, float y)
{
    return {x, y};
}

std::array<float, 4> Crossing(FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4)
{
    LineIntersection crossing;
    IntersectLines(p1, p2, p3, p4, crossing);
    return {crossing.x, crossing.y, crossing.measure, crossing.determinant};
}

} // namespace

QString CShaderSceneEffect::ShaderFolder()
{
    return ShippedDataFolder() + "/shaders/effects";
}

std::string CShaderSceneEffect::ShaderText(int id)
{
    QFile file(QString("%1/%2.glsl").arg(ShaderFolder()).arg(id));
    // A file that can't be opened yields empty text, which `Compile` turns into a null program.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

std::unique_ptr<gfx::Program> CShaderSceneEffect::Compile(const std::string& text)
{
    if (text.empty())
        return nullptr;
    return gfx::MakeCornerProgram(kPrologue + text + kEpilogue);
}

void CShaderSceneEffect::LoadShader(int id)
{
    // Zero keeps the present program.
    if (id == 0 || id == m_current)
        return;
    m_current = id;
    // The entry is made before compiling and keeps even a null result, so a failing shader is read
    // and compiled only once.
    auto [place, added] = m_compiled.try_emplace(id);
    if (added)
        place->second = Compile(ShaderText(id));
    m_program = place->second.get();
}

void CShaderSceneEffect::Animate(int effect)
{
    Effect3DParamTable& table = m_params;
    std::lock_guard lock(table.Mutex());
    Effect3DParamTable::Set& set = table[effect];
    // Null when the set is too short, so that the effect is left unanimated.
    const auto param = [&](size_t index) -> EFFECT3D_PARAM* { return index < set.size() ? &set[index] : nullptr; };
    switch (effect) {
    case 18:
    case 19:
        if (EFFECT3D_PARAM* p = param(0)) {
            const float phase = Phase(m_counters[effect]++);
            p->value[0] = phase;
            p->value[1] = 1 - phase;
        }
        break;
    case 20:
        if (EFFECT3D_PARAM* p = param(0))
            p->value[0] = Phase(m_counters[effect]++) / 20 + 7.38f;
        break;
    case 21:
        if (EFFECT3D_PARAM* p = param(0))
            p->value[0] = (Phase(m_counters[effect]++) - 0.5f) / 5;
        break;
    case 22:
        if (set.size() >= 4) {
            // `max` serves as the remaining amount and halves each frame. At 45 after halving, k
            // is 1 and the four points are the picture's corners; as k nears 0 they draw in to
            // 0.1, 0.1 and its fellows. Once it is 0 the last values stay.
            set[0].max /= 2;
            if (set[0].max == 0)
                break;
            const float k = set[0].max / 45;
            const FloatPoint p1 = PointOf(0.1f - 0.1f * k, 0.1f - 0.1f * k);
            const FloatPoint p2 = PointOf(0.8f + 0.2f * k, 0.2f - 0.2f * k);
            const FloatPoint p3 = PointOf(0.2f - 0.2f * k, 0.9f + 0.1f * k);
            const FloatPoint p4 = PointOf(0.7f + 0.3f * k, 0.7f + 0.3f * k);
            set[0].value = {p1.x, p1.y, p2.x, p2.y};
            set[1].value = {p3.x, p3.y, p4.x, p4.y};
            set[2].value = Crossing(p1, p2, p3, p4);
            set[3].value = Crossing(p1, p3, p2, p4);
        }
        break;
    case 24:
        if (set.size() >= 4) {
            set[2].value[0] /= 2;
            set[3].value[0] = set[0].value[0] * std::numbers::pi_v<float>;
        }
        break;
    case 38:
    case 39:
    case 40:
        if (EFFECT3D_PARAM* p = param(1)) {
            const int64_t k = m_counters[effect]++;
            // Runs 0 to 359 and back, so call 359 and call 360 both give 359.
            const float hue = (k / 360) % 2 == 1 ? float(359 - k % 360) : float(k % 360);
            p->value = HueColour(hue);
        }
        break;
    case 41:
        if (EFFECT3D_PARAM* p = param(0)) {
            p->max /= 2;
            if (p->max != 0) {
                const float l = p->max / 45;
                p->value = {0.15f - 0.15f * l, 0.15f - 0.15f * l, 0.4f * l + 0.6f, 0.4f * l + 0.6f};
            }
        }
        break;
    case 42:
        if (set.size() >= 4) {
            const float s = set[1].value[0];
            set[2].value = HueTurn(set[0].value[0]);
            // The three weights add up to 1, so an `s` of 1 leaves none of them and 0 leaves them
            // whole.
            set[3].value = {(1 - s) * 0.213f, (1 - s) * 0.715f, (1 - s) * 0.072f, 1};
        }
        break;
    case 43:
        if (set.size() >= 2 && set[1].value[0] > 0) {
            // Calls for a full turn, at least 1 because it divides below. A rate of 25 and a value
            // of 90 make 100, so call 25 stands at 90 degrees.
            const int64_t period = std::max<int64_t>(int64_t(m_frameRate * 360 / set[1].value[0]), 1);
            const int64_t k = m_counters[effect]++;
            set[0].value = HueTurn(float(int((k % period) * 360 / period)));
        }
        break;
    default:
        break;
    }
}

void CShaderSceneEffect::Apply(gfx::Context& context, int effect, const gfx::Texture* second, const gfx::Texture& first,
                               bool alpha, int64_t clockMs)
{
    if (!m_program)
        return;
    context.Clear(0);

    // The clock and the count of calls are the process's, as every shader of the preview sees them.
    static std::atomic<int64_t> start = -1;
    static std::atomic<int64_t> calls = 0;
    // A clock that has gone back starts the count anew, which keeps `elapsed` from being negative.
    if (start < 0 || clockMs < start)
        start = clockMs;
    const int64_t elapsed = clockMs - start;
    // Takes effect from the next call; this one still uses the long time.
    if (elapsed > kClockPeriodMs)
        start = clockMs;
    const int64_t call = ++calls;

    std::array<std::array<float, 4>, kRegisters> registers{};
    if (effect >= 7 && effect <= 12) {
        registers[0] = {float(m_size.width()), float(m_size.height()), float(call), float(elapsed) / 1000 / 3};
        registers[1] = {1.0f / float(m_size.width()), 1.0f / float(m_size.height()), 0, 0};
    } else {
        // `Animate` takes and releases the table's lock itself, so it is called before the lock
        // below.
        Animate(effect);
        Effect3DParamTable& table = m_params;
        std::lock_guard lock(table.Mutex());
        for (const EFFECT3D_PARAM& param : table[effect]) {
            if (param.reg >= 0 && param.reg < kRegisters)
                registers[size_t(param.reg)] = param.value;
        }
    }
    context.SetConstants(registers);
    m_program->Use();
    m_program->Set("keepAlpha", {alpha ? 1.0f : 0.0f, 0, 0, 0});
    const gfx::Texture* textures[] = {&first, second};
    context.DrawCorners(m_program, textures, FullTargetCorners(context.TargetSize(), textures), gfx::Filter::Linear,
                        gfx::Blend::Opaque);
}

gfx::Corners FullTargetCorners(QSize target, std::span<const gfx::Texture* const> textures)
{
    // Pixel centres lie on whole numbers; the target's first row is the picture's bottom one.
    const float right = float(target.width()) - 0.5f;
    // A target 1080 high spans -0.5 to 1079.5, with the picture's top at the larger y.
    const float top = float(target.height()) - 0.5f;
    gfx::Corners corners{{{-0.5f, top}, {right, top}, {-0.5f, -0.5f}, {right, -0.5f}}};
    constexpr std::array<std::array<float, 2>, 4> kTopDown{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    for (size_t set = 0; set < corners[0].coordinates.size(); ++set) {
        // A missing texture counts as top-down.
        const bool bottomUp = set < textures.size() && textures[set] && textures[set]->IsBottomUp();
        for (size_t i = 0; i < corners.size(); ++i)
            corners[i].coordinates[set] = {kTopDown[i][0], bottomUp ? 1 - kTopDown[i][1] : kTopDown[i][1]};
    }
    return corners;
}
