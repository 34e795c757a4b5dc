#pragma once

#include <QSize>

#include <array>
#include <mutex>
#include <vector>

/// One shader constant of a 3D effect: the value that goes into register `reg`, and the range its slider spans.
struct EFFECT3D_PARAM {
    std::array<float, 4> value{};
    float min = 0;
    float max = 0;
    int reg = 0;
};

/// The constants of each of the 45 full-picture effects, by effect number (0 is none). The 3D effects panel fills and
/// edits it; the renderer sets the active effect's constants from it and animates some of them. Lock it with
/// `Mutex` around any use.
class Effect3DParamTable {
public:
    static constexpr int kEffectCount = 46;
    static constexpr size_t kMostParams = 8;
    using Set = std::vector<EFFECT3D_PARAM>;

    static Effect3DParamTable& Instance();

    /// Every set back to its defaults; set 41's offsets follow the output size.
    void BuildDefaults(QSize output);
    /// Only the sets that an effect's picking restarts: 22, 24 and 41.
    void RebuildPickedSets(QSize output);
    void Clear();

    std::mutex& Mutex() { return m_mutex; }
    /// Empty for numbers outside 0..45.
    Set& operator[](int effect);

private:
    void BuildSet(int effect, QSize output);

    std::mutex m_mutex;
    std::array<Set, kEffectCount> m_sets;
    Set m_none;
};

/// The red, green and blue of the hue at full saturation and value, each 0 to 1, and 1.
std::array<float, 4> HueColour(float hue);
