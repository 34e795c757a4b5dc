#pragma once

// Scaling of a rectangle of one image into a rectangle of another of the same format.

#include "pixmap/PixImage.h"
#include "pixmap/PixPipeline.h"

#include <memory>

/// A rectangle in pixel units, pixel k covering [k, k + 1).
struct PixRectF {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

/// The filters of a resampling: kinds 0 point, 1 linear, 2 cubic with the parameter A, 3 Lanczos-3.
struct PixResampleSpec {
    double a = -0.6;
    int horizontalKind = 2;
    int verticalKind = 2;
    uint8_t noPrefilter = 0;

    /// Pushes the horizontal stage, then the vertical one.
    void Push(PixPipelineBuilder& builder, int width, int height, float xOffset, float yOffset, float sx,
              float sy) const;
};

class PixResampler {
public:
    PixResampler() = default;

    void SetFilters(int horizontalKind, int verticalKind, bool noPrefilter);
    void SetSharpness(double a) { m_spec.a = a; }

    /// False for formats that differ or that are not "XRGB8888", "Y8" or one of the five planar YUV formats, for an
    /// empty rectangle, for a scale that 16.16 fixed point cannot hold, and for filters that the rows have none of.
    bool Init(const PixRectF& destinationRect, int destinationWidth, int destinationHeight, PixFormat destinationFormat,
              const PixRectF& sourceRect, int sourceWidth, int sourceHeight, PixFormat sourceFormat);
    /// The whole images.
    bool InitSimple(int destinationWidth, int destinationHeight, PixFormat destinationFormat, int sourceWidth,
                    int sourceHeight, PixFormat sourceFormat);
    /// Writes the destination rectangle of `Init`; nothing before a successful one.
    void Process(const PixImage& destination, const PixImage& source);
    void Shutdown();

    const PixRect& DestinationRect() const { return m_rect; }

private:
    PixResampleSpec m_spec;
    PixFormat m_format = PixFormat::Null;
    std::unique_ptr<PixBlitter> m_main;
    std::unique_ptr<PixBlitter> m_chroma;
    PixRect m_rect;
    PixRect m_chromaRect;
};
