#pragma once

#include "filters/decoders/mpeg2/Records.h"

#include <cstddef>

namespace mpeg2 {

/// Coefficients, placed by `BlockIndex`.
struct alignas(16) Block : std::array<int16_t, kCoefficientCount> {};

/// The arithmetic on pixels. Predictions are the same in every set; transforms may differ by one level.
struct Kernels {
    /// Leaves the block zeroed.
    using Transform = void (*)(Block& block, uint8_t* to, ptrdiff_t stride);
    /// `lines` is even. Reads one more column and line of `from` for a half-pel position.
    using Predict = void (*)(uint8_t* to, const uint8_t* from, ptrdiff_t stride, int lines);
    /// By half-pel position: 1 for x, plus 2 for y.
    using PredictAtPhase = std::array<Predict, 4>;

    Transform idctCopy;
    Transform idctAdd;
    /// Adds one value to 8 x 8 pixels.
    void (*addConstant)(int value, uint8_t* to, ptrdiff_t stride);
    /// 16 and 8 pixels wide. The first of each pair writes the prediction, the second averages it into the target.
    PredictAtPhase luma[2];
    PredictAtPhase chroma[2];
};

const Kernels& PlainKernels();
/// The vector set, where the processor has one.
const Kernels& FastestKernels();

} // namespace mpeg2
