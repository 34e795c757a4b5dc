#pragma once

// The stages that resample one plane across or down, with a filter chosen for the rows, the kind and the processor.

#include "pixmap/PixCpu.h"
#include "pixmap/PixFilter.h"
#include "pixmap/PixPipeline.h"

#include <memory>
#include <vector>

/// What a filter request is keyed on, besides the row format and the processor.
struct PixResampleRequest {
    int kind = 0;        ///< 0 nearest, 1 linear, 2 cubic, 3 Lanczos-3.
    float parameter = 0; ///< The cubic A.
    bool noPrefilter = false;
};

/// The kernel is widened by the reduction unless no prefilter is wanted.
double PixKernelScale(float scale, bool noPrefilter);

/// The horizontal filter for the request, or none where no row of the selection serves it.
std::unique_ptr<PixRowFilter> PixSelectRowFilter(int rowKind, int32_t offset16, int32_t step16, double kernelScale,
                                                 const PixResampleRequest& request, PixCpuFlags flags);
/// The vertical filter, or none: then the nearest row is copied.
std::unique_ptr<PixColumnFilter> PixSelectColumnFilter(int rowKind, double kernelScale,
                                                       const PixResampleRequest& request, PixCpuFlags flags);

/// Scales one plane across. `offset` is the source position of the first output's centre, 0.5 the centre of the first
/// element; `scale` the source distance between outputs.
class PixResampleStage final : public PixRowStage {
public:
    PixResampleStage() = default;
    /// Throws `MyError` where no filter serves the request.
    void Init(PixRowInput source, int outWidth, float offset, float scale, const PixResampleRequest& request);

    void Start() override;
    const PixRegion& Region() const { return m_region; }
    const PixRowFilter* Filter() const { return m_filter.get(); }

protected:
    void ComputeRow(uint8_t* destination, int y) override;

private:
    int m_sourceWidth = 0;
    PixRegion m_region;
    std::unique_ptr<PixRowFilter> m_filter;
    PixWholeRow* m_wholeRow = nullptr;
    int m_taps = 1;
    int m_elementBytes = 1;
    std::unique_ptr<uint8_t, void (*)(void*)> m_scratch{nullptr, PixAlignedFree};
    size_t m_scratchBytes = 0;
};

/// Scales one plane down its rows.
class PixVerticalResampleStage final : public PixRowStage {
public:
    PixVerticalResampleStage() = default;
    void Init(PixRowInput source, int outHeight, float offset, float scale, const PixResampleRequest& request);

    const PixRegion& Region() const { return m_region; }
    const PixColumnFilter* Filter() const { return m_filter.get(); }

protected:
    void ComputeRow(uint8_t* destination, int y) override;

private:
    int m_sourceHeight = 0;
    PixRegion m_region;
    std::unique_ptr<PixColumnFilter> m_filter;
    int m_taps = 1;
    size_t m_rowBytes = 0;
    std::vector<const uint8_t*> m_rows;
};
