#pragma once

#include "platform/graph/TransformFilter.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

/// What the stock video and audio decoders share: feeding libavcodec, draining it at the end, and starting afresh
/// after a flush. Each input sample holds whole frames. Damaged ones are passed over.
class CStockDecoder : public CTransformFilter {
protected:
    CStockDecoder(const CLSID& clsid, const GUID& majorType);

    /// Whether a type is for another filter: uncompressed already, or of a format that has its own decoder.
    virtual bool IsForAnother(const CMediaType& type, AVCodecID codec) const = 0;
    /// Sees each packet before the decoder does. False keeps it from the decoder.
    virtual bool Prepare(AVPacket& packet) = 0;
    /// Anything but S_OK stops the stream.
    virtual HRESULT DeliverFrame(const AVFrame& frame) = 0;
    /// What follows has nothing to do with what went before.
    virtual void ForgetStream() = 0;

    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;

    AVCodecContext& Decoder() const { return *m_decoder; }
    /// How long a stretch of the media takes at the segment's rate.
    REFERENCE_TIME StreamDuration(REFERENCE_TIME duration) const;
    /// Sets the times and flags, and delivers.
    HRESULT Deliver(IMediaSample& sample, REFERENCE_TIME start, REFERENCE_TIME stop);

private:
    HRESULT CheckInputType(const CMediaType& type) final;
    HRESULT StartStreaming() final;
    HRESULT Receive(IMediaSample& sample) final;
    HRESULT EndOfStream() final;
    HRESULT EndFlush() final;

    /// Null drains the decoder.
    HRESULT Decode(const AVPacket* packet);
    void Reset();

    const GUID m_majorType;
    const ffmpeg::Owned<AVPacket> m_packet{av_packet_alloc()};
    const ffmpeg::Owned<AVFrame> m_frame{av_frame_alloc()};
    ffmpeg::Owned<AVCodecContext> m_decoder;
    bool m_fed = false;
    bool m_discontinuity = true;
};
