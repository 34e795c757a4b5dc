#pragma once

#include "filters/splitters/realmedia/RMFile.h"
#include "platform/graph/TransformFilter.h"
#include "platform/stock/ffmpeg/Ffmpeg.h"

/// Decodes the RealAudio streams of a RealMedia file into PCM. It gathers a block of packets, puts their frames back
/// in order (COOK and ATRC are interleaved, SIPR is scrambled), and decodes each frame with libavcodec.
class CRealAudioDecoder final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "941A4793-A705-4312-8DFC-C11CA05F397E"_guid;

    CRealAudioDecoder();

    /// How many bytes of packets make a block whose frames are put back in order: the height of the interleaving
    /// times the size of each packet of it, which the header calls the frame size.
    static size_t BlockSize(const rm::RealAudioHeader& header);
    /// The frames of a whole block, in the order in which they are decoded. `block` holds `BlockSize` bytes.
    static Bytes Regroup(const GUID& subtype, const rm::RealAudioHeader& header, ByteSpan block);

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Receive(IMediaSample& sample) override;

    HRESULT OpenDecoder(const CMediaType& type);
    /// The frames of a gathered block, once it is complete.
    std::optional<ByteSpan> Gather(ByteSpan data);
    HRESULT DecodeFrame(ByteSpan frame, REFERENCE_TIME& start);
    Result<ByteSpan> ToOutputFormat(const AVFrame& frame);
    int OutputBits() const;

    // Under the receive lock, or while stopped
    GUID m_subtype;
    rm::RealAudioHeader m_header;
    ffmpeg::Owned<AVCodecContext> m_decoder;
    const ffmpeg::Owned<AVPacket> m_packet{av_packet_alloc()};
    const ffmpeg::Owned<AVFrame> m_frame{av_frame_alloc()};
    ffmpeg::Owned<SwrContext> m_resampler;
    Bytes m_converted;
    Bytes m_decoded;
    Bytes m_buffer; ///< The block being gathered.
    Bytes m_frames; ///< The last block's frames.
    size_t m_fill = 0;
    REFERENCE_TIME m_bufferStart = 0;
    bool m_bufferDiscontinuity = false;
};
