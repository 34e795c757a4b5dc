#include "content/frames/FireRoutine.h"

#include "content/frames/Drawing.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <emmintrin.h>

namespace {

constexpr std::array<uint32_t, 4> kKeyColours{0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}; // 0xRRGGBB

int Component(uint32_t colour, int shift)
{
    return int(colour >> shift & 0xFF);
}

/// Which byte of a palette entry (blue, green, red) goes to each colour byte of a pixel.
constexpr std::array<std::array<int, 3>, 6> kByteOrders{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

/// 65536 / 7, rounded up: (s x this) >> 16 is s / 7 for every s below 13000.
constexpr short kSeventh = 9363;

/// A pixel of the picture whose colours add nothing.
constexpr uint32_t kOpaqueBlack = 0xFF000000;

} // namespace

CFireRoutine::CFireRoutine(int paletteStyle, double angleDegrees, int startX, int startY, int width, int height,
                           uint64_t seed)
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
    // The palette as the picture's pixels have it: its bytes in the style's order, and the alpha inverted from 0, so
    // that the blend adds the colours onto the frame.
    const std::array<int, 3>& order = kByteOrders[size_t(m_style)];
    m_colours.resize(m_palette.size());
    for (size_t i = 0; i < m_palette.size(); ++i) {
        const uint32_t entry = m_palette[i];
        m_colours[i] = kOpaqueBlack;
        for (int c = 0; c < 3; ++c)
            m_colours[i] |= uint32_t(Component(entry, 8 * order[size_t(c)])) << (8 * c);
    }
}

void CFireRoutine::Seed()
{
    uint8_t* seedRow = &Cell(m_seedRow, 0);
    std::fill(seedRow, seedRow + m_width, uint8_t(0));
    for (int x = 0; x < m_width; ++x) {
        if (m_random.Next() % 101 >= m_seedChance)
            continue;
        const int run = 1 + m_random.Next() % m_longestRun;
        for (int k = 0; k < run && x < m_width; ++k, ++x)
            seedRow[x] = 254;
    }
}

void CFireRoutine::Spread()
{
    // Column by column, each bottom-up: a cell takes the new values of the rows below it and of the columns to its
    // left, and the old ones of the columns to its right. Row by row gives the same cells when the right-hand
    // neighbours come from a copy taken before the pass, and lets each row go in one sweep.
    const int width = m_width;
    m_before = m_heat;
    const ptrdiff_t cells = ptrdiff_t(m_heat.size());
    // A neighbour of column x in row j, seen as the column-by-column pass sees it; beyond a row's ends lie the
    // neighbouring rows' end cells, and beyond the grid nothing.
    const auto neighbour = [&](int j, int x, int dx) -> int {
        const ptrdiff_t index = ptrdiff_t(j) * width + x + dx;
        if (index < 0 || index >= cells)
            return 0;
        const auto row = int(index / width);
        const auto column = int(index % width);
        const bool written = row > m_seedRow && (column < x || (column == x && row <= j));
        return written ? m_heat[size_t(index)] : m_before[size_t(index)];
    };
    const int edge = std::min(2, width);
    for (int j = m_seedRow; j <= m_rows - 2; ++j) {
        const uint8_t* below = &Cell(j - 1, 0);
        const uint8_t* row = &Cell(j, 0);
        const uint8_t* rowBefore = &m_before[size_t(j) * size_t(width)];
        uint8_t* above = &Cell(j + 1, 0);
        const auto cell = [&](int x) {
            return uint8_t((below[x] + neighbour(j, x, -2) + neighbour(j, x, 2) + neighbour(j, x, -1) +
                            neighbour(j, x, 1) + row[x] + above[x]) /
                           7);
        };
        for (int x = 0; x < edge; ++x)
            above[x] = cell(x);
        int x = edge;
        for (; x + 8 <= width - 2; x += 8) {
            const auto load = [](const uint8_t* cells) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells)), _mm_setzero_si128());
            };
            const __m128i sum =
                _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(load(below + x), load(row + x - 2)),
                                            _mm_add_epi16(load(rowBefore + x + 2), load(row + x - 1))),
                              _mm_add_epi16(_mm_add_epi16(load(rowBefore + x + 1), load(row + x)), load(above + x)));
            // Seven cells sum to less than 1786, for which this is the quotient by 7.
            const __m128i seventh = _mm_mulhi_epu16(sum, _mm_set1_epi16(kSeventh));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(above + x), _mm_packus_epi16(seventh, seventh));
        }
        for (; x < width - 2; ++x)
            above[x] = uint8_t(
                (below[x] + row[x - 2] + rowBefore[x + 2] + row[x - 1] + rowBefore[x + 1] + row[x] + above[x]) / 7);
        for (int x = std::max(edge, width - 2); x < width; ++x)
            above[x] = cell(x);
    }
}

void CFireRoutine::Colour()
{
    const int width = m_width;
    const int fade = width / 8;
    for (int i = 0; i <= m_rows - 7; ++i) {
        const uint8_t* heat = &Cell(i + 3, 0);
        auto* out = reinterpret_cast<uint32_t*>(&m_picture[size_t(i) * size_t(width) * 4]);
        for (int x = 0; x < width; ++x)
            out[x] = m_colours[heat[x]];
        if (fade <= 0)
            continue;
        // The edges fade in and out.
        const auto faded = [&](int x, int by) {
            auto* bytes = reinterpret_cast<uint8_t*>(out + x);
            for (int c = 0; c < 3; ++c)
                bytes[c] = uint8_t(bytes[c] * by / fade);
        };
        for (int x = 0; x < fade; ++x)
            faded(x, x);
        for (int x = width - fade; x < width; ++x)
            faded(x, width - x);
    }
    // The last rows stay dark, and add nothing.
    const auto dark = reinterpret_cast<uint32_t*>(&m_picture[size_t(std::max(0, m_rows - 6)) * size_t(width) * 4]);
    std::fill(dark, reinterpret_cast<uint32_t*>(m_picture.data() + m_picture.size()), kOpaqueBlack);
}

void CFireRoutine::Render(Frame frame, int outputHeight)
{
    Seed();
    Spread();
    Colour();
    const Frame picture{m_picture.data(), m_width, m_rows, m_width * 4};
    const double radians = m_angle * 3.141592653589793 / 180;
    m_lastPosition = QPoint(m_startX + int(std::cos(radians) * m_drift),
                            outputHeight - m_startY - m_rows + int(std::sin(radians) * m_drift));
    if (frame.pixels)
        BlendFrameRect(frame, m_lastPosition, picture, QRect(0, 0, m_width, m_rows));
    m_drift += 2;
}
