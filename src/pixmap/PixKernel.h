#pragma once

// The continuous kernels that resampling draws its weights from, and the 256-phase tables built from them.

#include <cstdint>

/// A kernel widened by 1 / scale for reduction (scale 1 enlarges or keeps the size).
class PixFilterKernel {
public:
    virtual ~PixFilterKernel() = default;

    /// Always even.
    int Taps() const { return m_taps; }
    /// The weight at a distance in source samples.
    virtual double Value(double x) const = 0;
    /// The weights of the samples floor(p) - (taps / 2 - 1) onward, for a point `phase` right of floor(p).
    virtual void TapsForPhase(float* out, double phase) const;
    /// 256 phases of `Taps` weights, phase-major.
    void BuildTable(float* out) const;

protected:
    PixFilterKernel(double scale, double support);

    /// The weight at a distance already multiplied by the scale.
    virtual double ScaledValue(double a) const = 0;

    double m_scale;
    int m_taps;
};

class PixLinearKernel final : public PixFilterKernel {
public:
    explicit PixLinearKernel(double scale) : PixFilterKernel(scale, 1) {}
    double Value(double x) const override;

private:
    double ScaledValue(double a) const override;
};

/// Cubic convolution with the free parameter A.
class PixCubicKernel final : public PixFilterKernel {
public:
    PixCubicKernel(double scale, double a);
    double Value(double x) const override;

private:
    double ScaledValue(double a) const override;

    double m_inner[3];
    double m_outer[4];
};

class PixLanczos3Kernel final : public PixFilterKernel {
public:
    explicit PixLanczos3Kernel(double scale) : PixFilterKernel(scale, 3) {}
    double Value(double x) const override;
    void TapsForPhase(float* out, double phase) const override;

private:
    double ScaledValue(double a) const override;
};

/// 256 x taps weights in units of 1/16384, each phase summing to about 16384. Throws `MyMemoryError`.
void PixBuildFilterTable(int32_t* out, const PixFilterKernel& kernel);
/// 256 x taps weights, each phase summing to 1.
void PixBuildFloatFilterTable(float* out, const PixFilterKernel& kernel);
/// In place: each pair of weights (t0, t1) becomes two words holding t0 in the low and t1 in the high 16 bits.
void PixPackTapPairs(int32_t* table, int pairCount);
