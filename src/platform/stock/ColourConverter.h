#pragma once

#include "platform/graph/TransformFilter.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

/// Converts between the uncompressed RGB and YUV layouts, and follows its input's size.
class CColourConverter final : public CTransformFilter {
public:
    CColourConverter();

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override { return {.bufferCount = 2}; }
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

    ffmpeg::PictureConverter m_converter;
};
