#pragma once

#include "filters/decoders/video/BaseVideoFilter.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

/// Decodes the RealVideo frames that the RealMedia splitter joins, with libavcodec, into I420 pictures of the
/// stream's size: a field-coded picture is blended and a smaller one enlarged.
class CRealVideoDecoder final : public CBaseVideoFilter {
public:
    static constexpr CLSID kClsid = "238D0F23-5DC9-45A6-9BE2-666160C324DD"_guid;

    CRealVideoDecoder() : CBaseVideoFilter(kClsid, 1) {}

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT AlterQuality(const Quality& quality) override;
    HRESULT Transform(IMediaSample& input) override;

    HRESULT OpenDecoder(const CMediaType& type);
    HRESULT DeliverPicture(const AVFrame& frame, bool interlaced, bool discontinuity);

    // Under the receive lock, or while stopped
    ffmpeg::Owned<AVCodecContext> m_decoder;
    const ffmpeg::Owned<AVPacket> m_packet{av_packet_alloc()};
    const ffmpeg::Owned<AVFrame> m_frame{av_frame_alloc()};
    uint32_t m_codec = 0; ///< The stream's code, in file order.
    REFERENCE_TIME m_segmentStart = 0;
    uint32_t m_lastTime = UINT32_MAX; ///< Milliseconds.
    std::atomic<bool> m_dropFrames = false;
    Bytes m_bufferA;
    Bytes m_bufferB;
};
