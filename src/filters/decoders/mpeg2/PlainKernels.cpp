/*
 * Gives the portable set of block kernels: inverse transform, constant offset and motion
 * prediction, in scalar integer arithmetic. `PlainKernels` hands them out as a table of function
 * pointers to template instances, so that a choice such as adding or copying is made once and not
 * for each pixel. The transform works on coefficients held column by column and leaves the block
 * zeroed for the next one. The kernels keep no state of their own.
 */
#include "filters/decoders/mpeg2/Kernels.h"
#include "filters/decoders/mpeg2/Scans.h"

namespace mpeg2 {
namespace {

// 2048 x sqrt(2) x cos(k pi / 16)
constexpr int64_t kW1 = 2841;
constexpr int64_t kW2 = 2676;
constexpr int64_t kW3 = 2408;
constexpr int64_t kW4 = 2048;
constexpr int64_t kW5 = 1609;
constexpr int64_t kW6 = 1108;
constexpr int64_t kW7 = 565;
constexpr int64_t kHalfRoot2In256ths = 181;
constexpr int kRowShift = 8;
constexpr int kColumnShift = 17;

using Line = std::array<int64_t, kBlockSize>;

Line InverseTransform(const Line& x, int shift)
{
    // Every output contains `sum` or `difference` once, so adding the half there rounds all eight
    // shifts.
    const int64_t rounding = int64_t(1) << (shift - 1);
    const int64_t sum = kW4 * (x[0] + x[4]) + rounding;
    const int64_t difference = kW4 * (x[0] - x[4]) + rounding;
    const int64_t outer = kW2 * x[2] + kW6 * x[6];
    const int64_t inner = kW6 * x[2] - kW2 * x[6];
    const int64_t even[] = {sum + outer, difference + inner, difference - inner, sum - outer};

    const int64_t a = kW1 * x[1] + kW7 * x[7];
    const int64_t b = kW7 * x[1] - kW1 * x[7];
    const int64_t c = kW3 * x[3] + kW5 * x[5];
    const int64_t d = kW3 * x[5] - kW5 * x[3];
    // Multiplies by 181/256, about the square root of one half, and rounds to nearest.
    const auto rotate = [](int64_t value) { return (value * kHalfRoot2In256ths + 128) >> 8; };
    const int64_t odd[] = {a + c, rotate((a - c) + (b - d)), rotate((a - c) - (b - d)), b + d};

    Line out;
    for (int i = 0; i < kBlockSize / 2; ++i) {
        out[i] = (even[i] + odd[i]) >> shift;
        out[kBlockSize - 1 - i] = (even[i] - odd[i]) >> shift;
    }
    return out;
}

uint8_t Clip(int64_t value)
{
    return uint8_t(std::clamp<int64_t>(value, 0, 255));
}

// Rows first, then columns. The shifts divide by 2^25 in all and each pass has a gain of 2048,
// which leaves a lone DC coefficient at an eighth: 64 becomes 512 after the rows and 8 after the
// columns.
template <bool kAdd>
void Idct(Block& block, uint8_t* to, ptrdiff_t stride)
{
    Line columns[kBlockSize];
    for (int y = 0; y < kBlockSize; ++y) {
        Line row;
        for (int x = 0; x < kBlockSize; ++x)
            row[x] = block[BlockIndex(y, x)];
        row = InverseTransform(row, kRowShift);
        for (int x = 0; x < kBlockSize; ++x)
            columns[x][y] = row[x];
    }
    for (int x = 0; x < kBlockSize; ++x) {
        const Line column = InverseTransform(columns[x], kColumnShift);
        for (int y = 0; y < kBlockSize; ++y)
            to[y * stride + x] = Clip(column[y] + (kAdd ? to[y * stride + x] : 0));
    }
    block = {};
}

void AddConstant(int value, uint8_t* to, ptrdiff_t stride)
{
    for (int y = 0; y < kBlockSize; ++y) {
        for (int x = 0; x < kBlockSize; ++x)
            to[y * stride + x] = Clip(to[y * stride + x] + value);
    }
}

template <int kWidth, bool kAverage, int kRight, int kDown>
void Predict(uint8_t* to, const uint8_t* from, ptrdiff_t stride, int lines)
{
    for (int y = 0; y < lines; ++y) {
        const uint8_t* above = from + y * stride;
        const uint8_t* below = above + kDown * stride;
        uint8_t* line = to + y * stride;
        for (int x = 0; x < kWidth; ++x) {
            // With no half-pel step all four terms are one pixel and the result is that pixel;
            // with one step it is (a + b + 1) >> 1. A step reads one column or line beyond the
            // block.
            const int value = (above[x] + above[x + kRight] + below[x] + below[x + kRight] + 2) >> 2;
            line[x] = uint8_t(kAverage ? (value + line[x] + 1) >> 1 : value);
        }
    }
}

// Ordered with the horizontal half-pel in bit 0 of the index and the vertical one in bit 1.
template <int kWidth, bool kAverage>
constexpr Kernels::PredictAtPhase kPredict = {Predict<kWidth, kAverage, 0, 0>, Predict<kWidth, kAverage, 1, 0>,
                                              Predict<kWidth, kAverage, 0, 1>, Predict<kWidth, kAverage, 1, 1>};

} // namespace

const Kernels& PlainKernels()
{
    static constexpr Kernels kKernels{.idctCopy = Idct<false>,
                                      .idctAdd = Idct<true>,
                                      .addConstant = AddConstant,
                                      .luma = {kPredict<16, false>, kPredict<16, true>},
                                      .chroma = {kPredict<8, false>, kPredict<8, true>}};
    return kKernels;
}

} // namespace mpeg2
