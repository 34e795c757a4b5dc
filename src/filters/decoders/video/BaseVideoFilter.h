#pragma once

#include "filters/decoders/video/VideoOutput.h"
#include "platform/graph/TransformFilter.h"
#include "util/MediaTypes.h"

/// The base of the video decoders: offers the output formats, follows changes of picture size, and converts pictures
/// to the format agreed. A decoder implements `Transform`, and there calls `GetDeliveryBuffer` and `CopyBuffer`.
class CBaseVideoFilter : public CTransformFilter {
protected:
    CBaseVideoFilter(const CLSID& clsid, int bufferCount);

    /// Decodes one sample and delivers what comes of it. Runs under the receive lock, as must all the helpers below.
    virtual HRESULT Transform(IMediaSample& input) = 0;
    /// What is announced downstream for an input of the given size.
    virtual VideoFrameSize AdjustOutputSize(const VideoFrameSize& input) const { return input; }
    /// Whether the output types tell the renderer to deinterlace.
    virtual bool OutputInterlaced() const { return false; }
    virtual std::span<const VideoOutputFormat> GetOutputFormats() const { return kVideoOutputFormats; }

    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override { return {m_bufferCount, m_layout.ByteCount()}; }
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT Receive(IMediaSample& sample) override;

    /// A sample of the output type's length, for a picture of that size.
    Result<ComPtr<IMediaSample>> GetDeliveryBuffer(QSize size);
    /// Brings the output to that size and the current aspect. S_FALSE when there was nothing to change. When the next
    /// filter refuses the size, the old one stays.
    HRESULT RenegotiateOutputSize(QSize size);
    HRESULT CopyBuffer(IMediaSample& sample, const SourcePicture& picture) const;
    /// The shape of the whole picture, from the next sample on.
    void SetOutputAspect(QSize aspect);

    /// The size and aspect that the next sample is to have.
    const VideoFrameSize& CurrentSize() const { return m_current; }
    const VideoOutputLayout& OutputLayout() const { return m_layout; }
    bool IsBehindDvdNavigator();

private:
    class CBaseVideoInputPin;
    class CBaseVideoOutputPin;

    using CTransformFilter::Transform;

    HRESULT AcceptOutputType(const CMediaType& type) const;
    HRESULT ProposeOutputType(const CMediaType& type);

    const int m_bufferCount;
    VideoFrameSize m_current;
    VideoFrameSize m_agreed; ///< What the next filter was last told.
    VideoOutputLayout m_layout;
    bool m_typeRidesOnNextSample = false;
};
