#pragma once

// A cellular fire: hot runs seeded along a row, spread by averaging, coloured through a palette and added onto a
// frame at a position that drifts every frame.

#include "content/frames/Frame.h"
#include "platform/base/Random.h"

#include <QPoint>

#include <cstdint>
#include <vector>

class CFireRoutine {
public:
    /// `paletteStyle` 0 to 5 orders the flame colours; the fire drifts by 2 pixels a frame along `angleDegrees`.
    CFireRoutine(int paletteStyle, double angleDegrees, int startX, int startY, int width, int height,
                 uint64_t seed = uint64_t(RandomInt30()));
    virtual ~CFireRoutine() = default;

    /// Advances the fire one step and adds it onto a frame of `outputHeight` rows.
    void Render(Frame frame, int outputHeight);

    int Width() const { return m_width; }
    int Rows() const { return m_rows; }
    int Drift() const { return m_drift; }
    /// Where it was lit: x from the left, y from the bottom row, before its drift.
    QPoint Start() const { return {m_startX, m_startY}; }
    const std::vector<uint32_t>& Palette() const { return m_palette; }
    const std::vector<uint8_t>& Heat() const { return m_heat; }
    /// 32-bit pixels, the fire's colours; its alpha bytes are 255 once rendered.
    const std::vector<uint8_t>& Picture() const { return m_picture; }
    /// Where the last render laid the picture, from the top.
    QPoint LastPosition() const { return m_lastPosition; }

private:
    void BuildPalette();
    /// Lays hot runs along the seed row.
    void Seed();
    /// Spreads the heat upwards by averaging.
    void Spread();
    /// Maps the heat through the palette into the picture.
    void Colour();
    uint8_t& Cell(int row, int x) { return m_heat[size_t(row) * size_t(m_width) + size_t(x)]; }

    RandomGenerator m_random;
    int m_black = 0;
    int m_width = 0;
    int m_rows = 0;
    int m_startX = 0, m_startY = 0;
    int m_seedRow = 2;
    int m_seedChance = 2;
    int m_longestRun = 1;
    int m_drift = 0;
    int m_style = 0;
    double m_angle = 0;
    std::vector<uint8_t> m_heat;
    std::vector<uint32_t> m_palette;
    std::vector<uint32_t> m_colours; ///< The palette as pixels of the picture.
    std::vector<uint8_t> m_before;   ///< The heat before a step.
    std::vector<uint8_t> m_picture;
    QPoint m_lastPosition;
};
