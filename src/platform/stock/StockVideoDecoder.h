#pragma once

#include "platform/stock/PictureTimes.h"
#include "platform/stock/StockDecoder.h"
#include "platform/stock/ffmpeg/PictureFormat.h"

/// Decodes the video formats that have no decoder of their own, to any uncompressed layout. A new size or shape rides
/// on a sample; for a filter that refuses it, the pictures are scaled to the agreed size.
class CStockVideoDecoder final : public CStockDecoder {
public:
    CStockVideoDecoder();

private:
    bool IsForAnother(const CMediaType& type, AVCodecID codec) const override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT AlterQuality(const Quality& quality) override;

    bool Prepare(AVPacket& packet) override;
    HRESULT DeliverFrame(const AVFrame& frame) override;
    void ForgetStream() override;

    void AttachPalette(AVPacket& packet) const;
    void FollowFormatOf(const AVFrame& frame, IMediaSample& sample);

    ffmpeg::PictureFormat m_announced; ///< What the input's type says of the pictures.
    bool m_containerStatesAspect = false;
    ffmpeg::PictureFormat m_outputFormat;
    ffmpeg::PictureConverter m_converter;
    PictureTimes m_times;
    REFERENCE_TIME m_nextStart = 0;
    bool m_needsPalette = true;
    std::atomic<bool> m_late = false;
};
