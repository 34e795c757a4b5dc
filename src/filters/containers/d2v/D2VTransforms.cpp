#include "filters/containers/d2v/D2VTransforms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace d2v {
namespace {

// 2048 x sqrt(2) x cos(k pi / 16)
constexpr int kW1 = 2841;
constexpr int kW2 = 2676;
constexpr int kW3 = 2408;
constexpr int kW5 = 1609;
constexpr int kW6 = 1108;
constexpr int kW7 = 565;
constexpr int kHalfRoot2In256ths = 181;

/// How one pass of the fixed-point transform scales and rounds.
struct Pass {
    int dcShift; ///< Of the first coefficient, which carries the rounding.
    int dcRounding;
    int evenShift;       ///< Of the fifth coefficient.
    int productRounding; ///< Added to the rotations, which are then shifted by `productShift`.
    int productShift;
    int outputShift;
};

constexpr Pass kRowPass{11, 128, 11, 0, 0, 8};
constexpr Pass kColumnPass{8, 8192, 8, 4, 3, 14};

/// One pass over eight lines at once, each in a lane of `V` (an integer, or a vector of them).
template <class V>
void Butterflies(V (&x)[8], const Pass& pass)
{
    V x0 = (x[0] << pass.dcShift) + pass.dcRounding;
    V x1 = x[4] << pass.evenShift;
    V x2 = x[6];
    V x3 = x[2];
    V x4 = x[1];
    V x5 = x[7];
    V x6 = x[5];
    V x7 = x[3];

    V x8 = kW7 * (x4 + x5) + pass.productRounding;
    x4 = (x8 + (kW1 - kW7) * x4) >> pass.productShift;
    x5 = (x8 - (kW1 + kW7) * x5) >> pass.productShift;
    x8 = kW3 * (x6 + x7) + pass.productRounding;
    x6 = (x8 - (kW3 - kW5) * x6) >> pass.productShift;
    x7 = (x8 - (kW3 + kW5) * x7) >> pass.productShift;

    x8 = x0 + x1;
    x0 = x0 - x1;
    x1 = kW6 * (x3 + x2) + pass.productRounding;
    x2 = (x1 - (kW2 + kW6) * x2) >> pass.productShift;
    x3 = (x1 + (kW2 - kW6) * x3) >> pass.productShift;
    x1 = x4 + x6;
    x4 = x4 - x6;
    x6 = x5 + x7;
    x5 = x5 - x7;

    x7 = x8 + x3;
    x8 = x8 - x3;
    x3 = x0 + x2;
    x0 = x0 - x2;
    x2 = (kHalfRoot2In256ths * (x4 + x5) + 128) >> 8;
    x4 = (kHalfRoot2In256ths * (x4 - x5) + 128) >> 8;

    const int shift = pass.outputShift;
    x[0] = (x7 + x1) >> shift;
    x[1] = (x3 + x2) >> shift;
    x[2] = (x0 + x4) >> shift;
    x[3] = (x8 + x6) >> shift;
    x[4] = (x8 - x6) >> shift;
    x[5] = (x0 - x4) >> shift;
    x[6] = (x3 - x2) >> shift;
    x[7] = (x7 - x1) >> shift;
}

int16_t Saturate16(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, -32768, 32767));
}

int16_t ClampResidual(int64_t value)
{
    return int16_t(std::clamp<int64_t>(value, -256, 255));
}

// In 64 bits, so that no coefficient, however damaged the stream, overflows a lane.
using Lanes = int64_t __attribute__((vector_size(64)));

template <class Clamp>
void StoreLanes(const Lanes (&x)[8], Block& block, bool rows, Clamp clamp)
{
    for (int k = 0; k < 8; ++k) {
        for (int lane = 0; lane < 8; ++lane)
            block[size_t(rows ? lane * 8 + k : k * 8 + lane)] = clamp(x[k][lane]);
    }
}

struct Matrix {
    double c[8][8]; ///< c[u][x]
};

const Matrix& ReferenceMatrix()
{
    static const Matrix matrix = [] {
        Matrix m{};
        for (int u = 0; u < 8; ++u) {
            const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
            for (int x = 0; x < 8; ++x)
                m.c[u][x] = scale * std::cos((x + 0.5) * u * std::numbers::pi / 8);
        }
        return m;
    }();
    return matrix;
}

/// Blocks that the exact transforms leave alone: all zero, or only the last coefficient at 1, which mismatch control
/// of the encoder may have left.
bool IsEmpty(Block& block)
{
    const bool rest = std::all_of(block.begin(), block.end() - 1, [](int16_t v) { return v == 0; });
    if (rest && (block[63] == 0 || block[63] == 1)) {
        block[63] = 0;
        return true;
    }
    return false;
}

template <class T, class Round>
void SeparableTransform(Block& block, Round round)
{
    if (IsEmpty(block))
        return;
    const Matrix& m = ReferenceMatrix();
    T rows[8][8];
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            T sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += T(m.c[u][x]) * T(block[size_t(y * 8 + u)]);
            rows[y][x] = sum;
        }
    }
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            T sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += T(m.c[v][y]) * rows[v][x];
            block[size_t(y * 8 + x)] = ClampResidual(int64_t(std::clamp<T>(round(sum), -1024, 1023)));
        }
    }
}

} // namespace

bool IsIdct(int value)
{
    return value >= int(Idct::FixedPoint) && value <= int(Idct::Reference);
}

void FixedPointIdct(Block& block)
{
    for (int y = 0; y < 8; ++y) {
        int64_t x[8];
        for (int k = 0; k < 8; ++k)
            x[k] = block[size_t(y * 8 + k)];
        Butterflies(x, kRowPass);
        for (int k = 0; k < 8; ++k)
            block[size_t(y * 8 + k)] = Saturate16(x[k]);
    }
    for (int column = 0; column < 8; ++column) {
        int64_t x[8];
        for (int k = 0; k < 8; ++k)
            x[k] = block[size_t(k * 8 + column)];
        Butterflies(x, kColumnPass);
        for (int k = 0; k < 8; ++k)
            block[size_t(k * 8 + column)] = ClampResidual(x[k]);
    }
}

void FixedPointIdctVector(Block& block)
{
    Lanes x[8];
    // Rows: lane r holds row r, element k of each row in x[k].
    for (int k = 0; k < 8; ++k) {
        for (int lane = 0; lane < 8; ++lane)
            x[k][lane] = block[size_t(lane * 8 + k)];
    }
    Butterflies(x, kRowPass);
    StoreLanes(x, block, true, Saturate16);
    for (int k = 0; k < 8; ++k) {
        for (int lane = 0; lane < 8; ++lane)
            x[k][lane] = block[size_t(k * 8 + lane)];
    }
    Butterflies(x, kColumnPass);
    StoreLanes(x, block, false, ClampResidual);
}

void InverseTransform(Idct kind, Block& block)
{
    switch (kind) {
    case Idct::FixedPoint:
        FixedPointIdct(block);
        break;
    case Idct::FixedPointVector:
        FixedPointIdctVector(block);
        break;
    case Idct::Float:
        SeparableTransform<float>(block, [](float v) { return std::nearbyint(v); });
        break;
    case Idct::Reference:
        SeparableTransform<double>(block, [](double v) { return std::floor(v + 0.5); });
        break;
    }
}

PictureWriter::PictureWriter(const OutputGeometry& output, int codedWidth, int codedHeight)
    : m_output(output), m_codedWidth(codedWidth), m_codedHeight(codedHeight)
{
    if (m_output.luminance)
        m_filteredLuma.resize(size_t(codedWidth) * size_t(codedHeight));
    m_cb.resize(size_t(codedWidth / 2) * size_t(codedHeight));
    m_cr.resize(m_cb.size());
}

void PictureWriter::UpsampleChroma(const uint8_t* from, uint8_t* to, bool progressiveFrame) const
{
    const int width = m_codedWidth / 2;
    const int rows = m_codedHeight;
    const auto s = [&](int row, int x) { return int(from[std::clamp(row, 0, rows / 2 - 1) * width + x]); };
    for (int x = 0; x < width; ++x) {
        const auto d = [&](int row, int value) { to[row * width + x] = uint8_t(value); };
        if (progressiveFrame) {
            for (int k = 0; k < rows / 2; ++k) {
                d(2 * k, k == 0 ? s(0, x) : (s(k - 1, x) + 3 * s(k, x) + 2) >> 2);
                d(2 * k + 1, k == rows / 2 - 1 ? s(k, x) : (3 * s(k, x) + s(k + 1, x) + 2) >> 2);
            }
            continue;
        }
        const int groups = rows / 4;
        for (int j = 0; j < groups; ++j) {
            const bool first = j == 0;
            const bool last = j == groups - 1;
            d(4 * j, first ? s(0, x) : (s(2 * j - 2, x) + 7 * s(2 * j, x) + 4) >> 3);
            d(4 * j + 1,
              first ? (3 * s(0, x) + 5 * s(1, x) + 4) >> 3 : (3 * s(2 * j - 1, x) + 5 * s(2 * j + 1, x) + 4) >> 3);
            d(4 * j + 2, last ? s(2 * j, x) : (5 * s(2 * j, x) + 3 * s(2 * j + 2, x) + 4) >> 3);
            d(4 * j + 3,
              last ? (s(2 * j, x) + 7 * s(2 * j + 1, x) + 4) >> 3 : (7 * s(2 * j + 1, x) + s(2 * j + 3, x) + 4) >> 3);
        }
    }
}

void PictureWriter::Write(const PlanesView& planes, bool progressiveFrame, uint8_t* to, ptrdiff_t pitch)
{
    const Crops& crops = m_output.crops;
    const size_t lumaStart = size_t(m_codedWidth) * size_t(crops.top);
    const uint8_t* luma = planes.y;
    if (m_output.luminance) {
        const int gain = m_output.luminance->gain;
        const int offset = m_output.luminance->offset;
        const size_t count = size_t(m_codedWidth) * size_t(m_output.height);
        for (size_t i = lumaStart; i < lumaStart + count; ++i)
            m_filteredLuma[i] = uint8_t(std::clamp(offset + ((planes.y[i] * gain + 64) >> 7), 0, 255));
        luma = m_filteredLuma.data();
    }
    const uint8_t* cb = planes.cb;
    const uint8_t* cr = planes.cr;
    if (planes.chroma420) {
        UpsampleChroma(planes.cb, m_cb.data(), progressiveFrame);
        UpsampleChroma(planes.cr, m_cr.data(), progressiveFrame);
        cb = m_cb.data();
        cr = m_cr.data();
    }
    const int chromaWidth = m_codedWidth / 2;
    for (int row = 0; row < m_output.height; ++row) {
        const uint8_t* y = luma + size_t(row + crops.top) * size_t(m_codedWidth) + size_t(crops.left);
        const size_t chromaAt = size_t(row + crops.top) * size_t(chromaWidth) + size_t(crops.left / 2);
        const uint8_t* u = cb + chromaAt;
        const uint8_t* v = cr + chromaAt;
        uint8_t* out = to + row * pitch;
        for (int x = 0; x < m_output.width / 2; ++x) {
            out[4 * x] = y[2 * x];
            out[4 * x + 1] = u[x];
            out[4 * x + 2] = y[2 * x + 1];
            out[4 * x + 3] = v[x];
        }
    }
}

} // namespace d2v
