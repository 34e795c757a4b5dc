#include "content/TransitionCanvas.h"

#include "pixmap/PixMemory.h"
#include "pixmap/PixRasterizer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLodBias = -0.5f;
constexpr int kMostLevels = 16;

} // namespace

void CTransitionCanvas::Setup(int mode, uint32_t background, uint8_t* target, int targetStride, int targetWidth,
                              int targetHeight, int sourceStride, int sourceWidth, int sourceHeight)
{
    m_mode = mode;
    m_background = background;
    m_target = {};
    m_target.data = target;
    m_target.pitch = targetStride;
    m_target.w = targetWidth;
    m_target.h = targetHeight;
    m_target.format = PixFormat::XRGB8888;
    m_sourceStride = sourceStride;
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
}

void CTransitionCanvas::Clear()
{
    if (!m_target.data)
        return;
    for (int y = 0; y < m_target.h; ++y)
        PixFill32(m_target.data + ptrdiff_t(y) * m_target.pitch, m_background, size_t(std::max(m_target.w, 0)));
}

void CTransitionCanvas::WipeStep(int mode, float depth, const float x[4], const float y[4], const uint8_t* picture)
{
    const float width = float(m_sourceWidth);
    if ((mode == 0 || mode == 1) && depth != 0) {
        const float visible = std::fabs(x[3] - x[2]) * width / depth;
        if (visible >= 1 && visible <= width - 1) {
            if (mode == 1)
                Draw(0, visible, x, y, picture);
            else
                Draw(width - visible, width, x, y, picture);
            return;
        }
    }
    Draw(0, width, x, y, picture);
}

void CTransitionCanvas::CopyStrip(int first, int count, const float x[4], const float y[4], const uint8_t* picture)
{
    const int from = std::clamp(first, 0, m_sourceWidth);
    const int to = std::clamp(first + std::max(count, 0), from, m_sourceWidth);
    if (to > from)
        Draw(float(from), float(to), x, y, picture);
}

void CTransitionCanvas::Free()
{
    m_chain = PixMipChain();
    m_target = {};
}

void CTransitionCanvas::Draw(float u0, float u1, const float x[4], const float y[4], const uint8_t* picture)
{
    if (!m_target.data || !picture || m_sourceWidth <= 0 || m_sourceHeight <= 0 || m_mode < 0 || m_mode > 3)
        return;
    PixImage source;
    source.data = const_cast<uint8_t*>(picture);
    source.pitch = m_sourceStride;
    source.w = m_sourceWidth;
    source.h = m_sourceHeight;
    source.format = PixFormat::XRGB8888;
    m_chain.Build(source, false, m_mode == 3, m_mode == 0 ? 1 : kMostLevels);

    const float h = float(m_sourceHeight);
    const PixTexturedPoint corners[4] = {
        {x[0], y[0], 0, u0, 0},
        {x[1], y[1], 0, u1, 0},
        {x[2], y[2], 0, u0, h},
        {x[3], y[3], 0, u1, h},
    };
    static constexpr int32_t kTriangles[6] = {0, 1, 3, 0, 3, 2};
    PixDrawTriangles(m_target, m_chain.Levels(), m_chain.Count(), corners, 4, kTriangles, 6, m_mode, kLodBias, nullptr);
}
