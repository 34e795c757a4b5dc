#include "content/frames/FireRoutine.h"

#include "content/frames/Drawing.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::array<uint32_t, 4> kKeyColours{0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}; // 0xRRGGBB

int Component(uint32_t colour, int shift)
{
    return int(colour >> shift & 0xFF);
}

/// Which byte of a palette entry (blue, green, red) goes to each colour byte of a pixel.
constexpr std::array<std::array<int, 3>, 6> kByteOrders{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

} // namespace

CFireRoutine::CFireRoutine(int paletteStyle, double angleDegrees, int startX, int startY, int width, int height,
                           uint32_t seed)
    : m_random(seed),
      m_width(std::max(1, width)),
      m_startX(startX),
      m_startY(startY),
      m_style(std::clamp(paletteStyle, 0, 5)),
      m_angle(angleDegrees)
{
    height = std::max(1, height);
    const int ratio = height / m_width;
    m_rows = (ratio >= 4 ? height : ratio == 3 ? int(height * 1.5) : height * 3) + 3;
    m_black = std::min(50, m_rows / 2);
    m_longestRun = std::max(1, std::min(35, m_width / 2));
    m_heat.assign(size_t(m_rows) * size_t(m_width), 0);
    m_picture.assign(size_t(m_rows) * size_t(m_width) * 4, 0);
    BuildPalette();
}

void CFireRoutine::BuildPalette()
{
    m_palette.assign(256, 0);
    const auto segment = [&](int from, int to, int startIndex, int span) {
        const uint32_t a = kKeyColours[size_t(from)], b = kKeyColours[size_t(to)];
        int n = 0;
        for (int shift : {0, 8, 16})
            n = std::max(n, std::abs(Component(b, shift) - Component(a, shift)));
        for (int i = 0; i < n; ++i) {
            uint32_t entry = 0;
            for (int shift : {0, 8, 16}) {
                const int start = Component(a, shift);
                entry |= uint32_t(start + i * (Component(b, shift) - start) / n) << shift;
            }
            m_palette[size_t(startIndex + i * span / n)] = entry;
        }
    };
    for (int s = 1; s <= 3; ++s)
        segment(s - 1, s, 85 * (s - 1), 85);
    for (int i = 0; i < m_black; ++i)
        m_palette[size_t(i)] = 0;
    segment(0, 1, 85 - m_black, 85 - m_black);
}

void CFireRoutine::Render(Frame frame, int outputHeight)
{
    const int width = m_width;
    // Seeding.
    uint8_t* seedRow = &Cell(m_seedRow, 0);
    std::fill(seedRow, seedRow + width, uint8_t(0));
    for (int x = 0; x < width; ++x) {
        if (int(m_random() % 32768) % 101 >= m_seedChance)
            continue;
        const int run = 1 + int(m_random() % 32768) % m_longestRun;
        for (int k = 0; k < run && x < width; ++k, ++x)
            seedRow[x] = 254;
    }
    // Spreading: one block of memory, so the cells beyond a row's ends are the neighbouring rows' end cells.
    const auto at = [&](int row, int x) -> int {
        const ptrdiff_t index = ptrdiff_t(row) * width + x;
        return index >= 0 && index < ptrdiff_t(m_heat.size()) ? m_heat[size_t(index)] : 0;
    };
    for (int x = 0; x < width; ++x)
        for (int j = m_seedRow; j <= m_rows - 2; ++j)
            Cell(j + 1, x) = uint8_t(
                (at(j - 1, x) + at(j, x - 2) + at(j, x + 2) + at(j, x - 1) + at(j, x + 1) + at(j, x) + at(j + 1, x)) /
                7);
    // Colouring.
    std::fill(m_picture.begin(), m_picture.end(), uint8_t(0));
    const std::array<int, 3>& order = kByteOrders[size_t(m_style)];
    const int fade = width / 8;
    for (int i = 0; i <= m_rows - 7; ++i) {
        uint8_t* out = &m_picture[size_t(i) * size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            const uint32_t entry = m_palette[Cell(i + 3, x)];
            const std::array<int, 3> bytes{Component(entry, 0), Component(entry, 8), Component(entry, 16)};
            for (int c = 0; c < 3; ++c) {
                int value = bytes[size_t(order[size_t(c)])];
                if (fade > 0 && x < fade)
                    value = value * x / fade;
                else if (fade > 0 && x >= width - fade)
                    value = value * (width - x) / fade;
                out[x * 4 + c] = uint8_t(value);
            }
        }
    }
    Frame picture{m_picture.data(), width, m_rows, width * 4};
    InvertAlphaRows(picture);
    const double radians = m_angle * 3.141592653589793 / 180;
    m_lastPosition = QPoint(m_startX + int(std::cos(radians) * m_drift),
                            outputHeight - m_startY - m_rows + int(std::sin(radians) * m_drift));
    if (frame.pixels)
        BlendFrameRect(frame, m_lastPosition, picture, QRect(0, 0, width, m_rows));
    m_drift += 2;
}
