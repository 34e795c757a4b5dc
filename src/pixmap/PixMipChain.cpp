#include "pixmap/PixMipChain.h"

#include "pixmap/PixBlit.h"
#include "pixmap/PixResampler.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t* Row(const PixImage& image, int y)
{
    return reinterpret_cast<uint32_t*>(image.data + ptrdiff_t(y) * image.pitch);
}

void CopyColumn(const PixImage& image, int to, int from, int firstRow, int lastRow)
{
    for (int y = firstRow; y <= lastRow; ++y)
        Row(image, y)[to] = Row(image, y)[from];
}

void CopyRow(const PixImage& image, int to, int from)
{
    std::memcpy(Row(image, to), Row(image, from), size_t(image.w) * 4);
}

} // namespace

void PixPadBorder1(const PixImage& level, bool wrap)
{
    const int w = level.w;
    const int h = level.h;
    CopyColumn(level, 0, wrap ? w - 2 : 1, 1, h - 2);
    CopyColumn(level, w - 1, wrap ? 1 : w - 2, 1, h - 2);
    CopyRow(level, 0, wrap ? h - 2 : 1);
    CopyRow(level, h - 1, wrap ? 1 : h - 2);
}

void PixPadBorder2(const PixImage& level)
{
    const int w = level.w;
    const int h = level.h;
    for (int column : {0, 1})
        CopyColumn(level, column, 2, 1, h - 2);
    for (int column : {w - 2, w - 1})
        CopyColumn(level, column, w - 3, 1, h - 2);
    for (int row : {0, 1})
        CopyRow(level, row, 2);
    for (int row : {h - 2, h - 1})
        CopyRow(level, row, h - 3);
}

void PixMipChain::Build(const PixImage& source, bool wrap, bool bicubic, int maxLevels)
{
    m_levels.clear();
    m_pointers.clear();
    m_border = bicubic ? 2 : 1;
    const int b = m_border;
    int count = 0;
    for (int w = source.w, h = source.h; w > 1 || h > 1; w >>= 1, h >>= 1)
        count += count < maxLevels ? 1 : 0;
    // A picture of one pixel still has its level 0.
    count = std::max(count, 1);

    PixResampler resampler;
    resampler.SetFilters(1, 1, false);
    m_levels.reserve(size_t(count));
    float contentWidth = float(source.w);
    float contentHeight = float(source.h);
    for (int j = 0; j < count; ++j) {
        if (j > 0) {
            contentWidth = std::ceil(contentWidth / 2);
            contentHeight = std::ceil(contentHeight / 2);
        }
        const int width = int(contentWidth) + 2 * b;
        const int height = int(contentHeight) + 2 * b;
        PixBuffer& level = m_levels.emplace_back(width, height, PixFormat::XRGB8888);
        if (j == 0) {
            PixBlitClipped(level, b, b, source, 0, 0, source.w, source.h);
            if (b == 1)
                PixPadBorder1(level, wrap);
            else
                PixPadBorder2(level);
            continue;
        }
        const PixBuffer& previous = m_levels[size_t(j - 1)];
        const float fb = float(b);
        resampler.Init({0, 0, float(width), float(height)}, width, height, PixFormat::XRGB8888,
                       {-fb, -fb, 2.0f * float(width) - fb, 2.0f * float(height) - fb}, previous.w, previous.h,
                       PixFormat::XRGB8888);
        resampler.Process(level, previous);
    }
    for (const PixBuffer& level : m_levels)
        m_pointers.push_back(&level);
}
