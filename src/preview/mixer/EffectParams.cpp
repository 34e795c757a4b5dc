/*
 * Holds the default shader constants of the numbered effects and fills the table that the panel
 * and the renderer share. Building goes through one switch, which replaces a whole set at a time,
 * either for all numbers or for the three that picking restarts. Readers then fetch a set by
 * number and get a reference into the table. None of the methods takes the mutex, so the caller
 * has to hold it while building and for as long as it uses such a reference.
 */
#include "preview/mixer/EffectParams.h"

#include "util/ColorSpaces.h"
#include "util/Geometry.h"

#include <cmath>
#include <numbers>

namespace {

// The register comes first here but last in the struct, so the braces reorder the arguments.
EFFECT3D_PARAM Param(int reg, std::array<float, 4> value, float min, float max)
{
    return {value, min, max, reg};
}

// A scalar goes into the first component and leaves the other three at zero.
EFFECT3D_PARAM Param(int reg, float value, float min, float max)
{
    return Param(reg, {value, 0, 0, 0}, min, max);
}

std::array<float, 4> Intersection(FloatPoint p1, FloatPoint p2, FloatPoint p3, FloatPoint p4)
{
    LineIntersection crossing;
    IntersectLines(p1, p2, p3, p4, crossing);
    return {crossing.x, crossing.y, crossing.measure, crossing.determinant};
}

} // namespace

// The colour passes through bytes on its way, so each component moves in steps of 1/255.
std::array<float, 4> HueColour(float hue)
{
    const COLORREF colour = HSVToRGB(hue, 1.0f, 1.0f);
    return {float(RedOf(colour)) / 255, float(GreenOf(colour)) / 255, float(BlueOf(colour)) / 255, 1};
}

Effect3DParamTable& Effect3DParamTable::Instance()
{
    // Made at the first call, with empty sets: nothing is in the table until `BuildDefaults` has
    // run.
    static Effect3DParamTable table;
    return table;
}

Effect3DParamTable::Set& Effect3DParamTable::operator[](int effect)
{
    // The fallback set is one shared object, cleared again at every such call so that nothing a
    // caller put into it comes back.
    if (effect < 0 || effect >= kEffectCount) {
        m_none.clear();
        return m_none;
    }
    return m_sets[size_t(effect)];
}

void Effect3DParamTable::Clear()
{
    for (Set& set : m_sets)
        set.clear();
}

// Numbers without a case, which are 0 to 12, 36 and 37, end up with empty sets.
void Effect3DParamTable::BuildDefaults(QSize output)
{
    for (int effect = 0; effect < kEffectCount; ++effect)
        BuildSet(effect, output);
}

void Effect3DParamTable::RebuildPickedSets(QSize output)
{
    for (const int effect : {24, 22, 41})
        BuildSet(effect, output);
}

void Effect3DParamTable::BuildSet(int effect, QSize output)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    // An empty or invalid size counts as one pixel, which keeps the divisions in set 41 finite.
    const float width = float(std::max(output.width(), 1));
    const float height = float(std::max(output.height(), 1));
    // The index is not checked here; both callers pass numbers inside the table. Assigning to the
    // set replaces its elements, so pointers to single parameters do not survive a rebuild.
    Set& set = m_sets[size_t(effect)];
    switch (effect) {
    case 13:
        set = {Param(0, 60, 0, 360), Param(1, {1, 1, 0, 1}, 0, 0)};
        break;
    case 14:
        set = {Param(0, 1, 0, 1), Param(1, 1, 0, 1), Param(2, {1, 1, 0, 1}, 0, 0), Param(3, {0, 0, 0.5f, 1}, 0, 0)};
        break;
    case 15:
        set = {Param(0, 1.5f, 0, 2), Param(1, {800, 600, 0, 0}, 1, 1000)};
        break;
    case 16:
        set = {Param(0, 0.5f, 0, 1)};
        break;
    case 17:
        set = {Param(0, 0, -1, 1), Param(1, 1.5f, 0, 2)};
        break;
    case 18:
        set = {Param(0, {0.5f, 0.5f, 0, 0}, 0, 1), Param(1, 2.5f, 0, 20), Param(2, 0.025f, 0, 1),
               Param(3, 1.5f, 0.5f, 2)};
        break;
    case 19:
        set = {Param(0, {0.5f, 0.5f, 0, 0}, 0, 1), Param(1, 0.01f, 0, 1), Param(2, 60, 0, 100), Param(3, 0, -20, 20),
               Param(4, 1.5f, 0.5f, 2)};
        break;
    case 20:
        set = {Param(0, 7.38f, 0, 10), Param(1, 0, 0, 10), Param(2, 79.65f, 0, 250)};
        break;
    case 21:
        set = {Param(0, 0.1f, 0, 1)};
        break;
    case 22: {
        // Registers 2 and 3 are derived from the four corners in registers 0 and 1, paired once as
        // p1-p2 with p3-p4 and once as p1-p3 with p2-p4. Whoever moves a corner has to compute
        // both again.
        const FloatPoint p1{0.1f, 0.1f}, p2{0.8f, 0.2f}, p3{0.2f, 0.9f}, p4{0.7f, 0.7f};
        set = {Param(0, {p1.x, p1.y, p2.x, p2.y}, -2, 2), Param(1, {p3.x, p3.y, p4.x, p4.y}, -2, 2),
               Param(2, Intersection(p1, p2, p3, p4), -2, 2), Param(3, Intersection(p1, p3, p2, p4), -2, 2),
               Param(4, {0, 1, 0, 1}, -2, 2)};
        // The pulse's bound goes in last, over the set-up's range.
        set[0].max = 45;
        break;
    }
    case 23:
        set = {Param(0, 1, 0, 8), Param(1, 1, 0, 8), Param(2, 5, 0, 32), Param(3, {1, 1, 1, 0}, 0, 32)};
        break;
    case 24:
        set = {Param(0, 0.19449225f, 0, 1), Param(1, {1, 1, 1, 1}, 0, 1), Param(2, 0.78539819f, 0, 6.2831855f),
               Param(3, 0.61101544f, 0, 1)};
        break;
    case 25:
        set = {Param(0, 0.16f, 0, 0.5f), Param(1, 0, 0, 1)};
        break;
    case 26:
        set = {Param(0, 20, 0, 150), Param(1, 0.056f, 0, 0.5f)};
        break;
    case 27:
        set = {Param(0, 2.2f, 0, 20), Param(1, 0.5f, 0, 10), Param(2, {0, 0, 0, 1}, 0, 10), Param(3, 1, 0, 3)};
        break;
    case 28:
        set = {Param(0, 2, 0, 20), Param(1, 2, 0, 20), Param(2, 0, 0, 1), Param(3, 0, 0, 1)};
        break;
    case 29:
        set = {Param(0, 1, 0, 20), Param(1, 2, 0, 20), Param(2, 0, 0, 1), Param(3, 0, 0, 1)};
        break;
    case 30:
        set = {Param(0, {80, 60, 0, 0}, 20, 100), Param(1, 0, 0, 1)};
        break;
    case 31:
        set = {Param(0, {0.9f, 0.6f, 0, 0}, 0, 0.2f), Param(1, 0.11f, 0, 0.2f)};
        break;
    case 32:
        set = {Param(0, 0, 0, 360), Param(1, 0.004f, 0, 0.01f)};
        break;
    case 33:
        set = {Param(0, 1, 0, 1), Param(1, 0.5f, 0, 1), Param(2, 1, 0, 1), Param(3, 0.5f, 0, 1)};
        break;
    case 34:
        set = {Param(0, 0.6f, 0, 1), Param(1, 0.6f, 0, 1), Param(2, 0.26f, 0, 1), Param(3, {0.5f, 1, 0, 0}, -1, 1),
               Param(4, {800, 600, 0, 0}, 1, 1000)};
        break;
    case 35:
        set = {Param(0, {0.5f, 0.5f, 0, 0}, 0, 1), Param(1, 0.26f, 0, 1), Param(2, 2.5f, 1, 5),
               Param(3, 1.5f, 0.5f, 2)};
        break;
    case 38:
        set = {Param(0, 300, 0, 360), Param(1, {1, 0, 1, 1}, 0, 0)};
        break;
    case 39:
        set = {Param(0, 300, 0, 360), Param(1, {0, 1, 1, 1}, 0, 0)};
        break;
    case 40:
        set = {Param(0, 300, 0, 360), Param(1, {1, 1, 0, 1}, 0, 0)};
        break;
    case 41:
        // Register 1 holds eight and four pixels as shares of the output. At 800 by 600 that is
        // 0.01, 0.0133, 0.005 and 0.0067, so the set goes stale when the output size changes.
        set = {Param(0, {0.15f, 0.15f, 0.6f, 0.6f}, 0, 1),
               Param(1, {8 / width, 8 / height, 4 / width, 4 / height}, 0, 1),
               Param(2, {0.25f, 0.25f, 0.25f, 1}, 0, 1)};
        // Replaces the upper bound of 1 given above, so register 0 ends with a range of 0 to 45.
        set[0].max = 45;
        break;
    case 42: {
        // `h` and `s` repeat the defaults of registers 0 and 1, 60 degrees and 1, and have to
        // change with them. They give register 2 the values 0.5, 0.866, 0.167 and 0.5, and leave
        // the first three components of register 3 at zero.
        const float h = 60 * kPi / 180;
        const float s = 1;
        set = {Param(0, 60, 0, 360), Param(1, 1, 0, 2),
               Param(2, {std::cos(h), std::sin(h), (1 - std::cos(h)) / 3, std::sin(h) * std::sqrt(1.0f / 3)}, 0, 2),
               Param(3, {(1 - s) * 0.213f, (1 - s) * 0.715f, (1 - s) * 0.072f, 1}, 0, 1)};
        break;
    }
    case 43:
        set = {Param(0, {0, 0, 0, 0}, -1, 1), Param(1, 30, 1, 120)};
        break;
    case 44:
        set = {Param(0, 0, 0, 1),
               Param(1, {1, 1, 1, 1}, 0, 0),
               Param(2, 0.6f, -1, 1),
               Param(3, 1.6f, 0.5f, 2),
               Param(4, {0.5f, 0.5f, 0, 0}, 0, 1),
               Param(5, 1, 0, 1),
               Param(6, -1, -1, 1),
               Param(7, 0.25f, 0, 1)};
        break;
    case 45:
        set = {Param(0, 15, 3, 15)};
        break;
    default:
        set.clear();
        break;
    }
}
