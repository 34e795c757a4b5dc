#pragma once

#include "filters/decoders/roq/RoQPictures.h"
#include "platform/graph/TransformFilter.h"

#include <optional>

/// Decodes the picture chunks of a RoQ splitter into YUV or RGB pictures.
class CRoQVideoDecoder final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "FBEFC5EC-ABA0-4E6C-ACA3-D05FDFEFB853"_guid;

    CRoQVideoDecoder() : CTransformFilter(kClsid) {}

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    /// Three planar kinds, YUY2, then five RGB kinds plain and again with bit fields.
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

    /// The newest picture in the output's type.
    HRESULT WritePicture(IMediaSample& output);

    std::mutex m_mutex; ///< Guards the members below.
    std::optional<roq::PictureDecoder> m_decoder;
    REFERENCE_TIME m_segmentStart = 0;
};

/// Decodes the sound chunks of a RoQ splitter into 16-bit PCM.
class CRoQAudioDecoder final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "226FAF85-E358-4502-8C98-F4224BE76953"_guid;

    CRoQAudioDecoder() : CTransformFilter(kClsid) {}

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;
};
