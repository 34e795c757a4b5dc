#include "content/TransitionCanvas.h"

#include "pixmap/PixMemory.h"
#include "pixmap/PixRasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr float kLodBias = -0.5f;
constexpr int kMostLevels = 16;

/// The homogeneous weights of the corners under the projective map of the picture's rectangle onto the quadrilateral,
/// the first corner's being 1: textured with them, the two triangles show the picture as a plane seen in perspective
/// instead of two flat halves. A quadrilateral that no such map reaches (one that is not convex) takes equal weights.
std::array<double, 4> ProjectiveWeights(const float x[4], const float y[4])
{
    // w1 P1 + w2 P2 - w3 P3 = P0, with P = (x, y, 1).
    const double m[3][3] = {{x[1], x[2], -double(x[3])}, {y[1], y[2], -double(y[3])}, {1, 1, -1}};
    const double r[3] = {x[0], y[0], 1};
    const auto determinant = [](const double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = determinant(m);
    std::array<double, 4> w = {1, 1, 1, 1};
    if (std::fabs(d) < 1e-12)
        return w;
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 3; ++k)
                replaced[row][k] = k == column ? r[row] : m[row][k];
        w[size_t(column) + 1] = determinant(replaced) / d;
    }
    if (!std::all_of(w.begin(), w.end(), [](double weight) { return weight > 1e-6 && std::isfinite(weight); }))
        return {1, 1, 1, 1};
    const double largest = *std::max_element(w.begin(), w.end());
    for (double& weight : w)
        weight /= largest;
    return w;
}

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
    m_chainMode = -1;
    m_target = {};
}

void CTransitionCanvas::Prepare(const PixImage& picture)
{
    // A transition redraws one picture at every step: its chain stays while level 0 still matches it pixel for pixel.
    if (m_chainMode == m_mode && m_chain.Count() > 0) {
        const PixBuffer& level = m_chain.Level(0);
        const int b = m_chain.Border();
        bool same = level.w == picture.w + 2 * b && level.h == picture.h + 2 * b;
        const size_t rowBytes = size_t(picture.w) * 4;
        for (int y = 0; same && y < picture.h; ++y)
            same = std::memcmp(level.data + ptrdiff_t(y + b) * level.pitch + b * 4,
                               picture.data + ptrdiff_t(y) * picture.pitch, rowBytes) == 0;
        if (same)
            return;
    }
    m_chainMode = -1;
    m_chain.Build(picture, false, m_mode == 3, m_mode == 0 ? 1 : kMostLevels);
    m_chainMode = m_mode;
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
    Prepare(source);

    // Each corner goes in as (x w, y w, w); the matrix makes the third coordinate the clip-space w.
    const std::array<double, 4> w = ProjectiveWeights(x, y);
    const float h = float(m_sourceHeight);
    const float u[4] = {u0, u1, u0, u1};
    const float v[4] = {0, 0, h, h};
    PixTexturedPoint corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = {float(x[i] * w[size_t(i)]), float(y[i] * w[size_t(i)]), float(w[size_t(i)]), u[i], v[i]};
    static constexpr float kDepthAsW[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    static constexpr int32_t kTriangles[6] = {0, 1, 3, 0, 3, 2};
    PixDrawTriangles(m_target, m_chain.Levels(), m_chain.Count(), corners, 4, kTriangles, 6, m_mode, kLodBias,
                     kDepthAsW);
}
