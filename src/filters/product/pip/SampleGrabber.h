#pragma once

#include "content/frames/FrameScaler.h"
#include "platform/graph/TransformFilter.h"

struct IQuelvoSampleGrabber : virtual IUnknown {
    static constexpr IID kIid = "E5536178-9AF0-4E5F-AA99-A79DAE711E3D"_guid;

    virtual QSize GetOutputSize() const = 0;
    virtual HRESULT SetOutputSize(QSize size) = 0;
    /// Where each frame goes, as 32-bit rows of `size` (kept when it is empty). With `endAfterEachFrame` the stream
    /// ends after every frame, so that a graph can stop after one.
    virtual HRESULT SetTarget(MutableByteSpan target, QSize size, bool endAfterEachFrame) = 0;
};

/// Converts each camera frame that passes into its owner's buffer, and hands on an output sample that carries only the
/// frame's times, for a renderer that ignores the picture.
class CQuelvoSampleGrabber final : public CTransformFilter, public IQuelvoSampleGrabber {
public:
    static constexpr CLSID kClsid = "9CBCDBD8-0F13-41E8-A5C3-BB007EBC0D90"_guid;
    static constexpr char kName[] = "QuelvoSampleGrabber Filter";

    /// Starts without a target, at `size`.
    explicit CQuelvoSampleGrabber(QSize size);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    QSize GetOutputSize() const override;
    HRESULT SetOutputSize(QSize size) override;
    HRESULT SetTarget(MutableByteSpan target, QSize size, bool endAfterEachFrame) override;
    /// The frames grabbed so far, converted or not.
    int64_t FrameCount() const;

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;
    HRESULT Receive(IMediaSample& sample) override;

    void Grab(const CMediaType& type, ByteSpan frame);

    /// Guards everything below; streaming and the owner share it.
    mutable CCritSec m_lock;
    QSize m_outputSize;
    MutableByteSpan m_target;
    QSize m_targetSize;
    bool m_endAfterEachFrame = false;
    int64_t m_frames = 0;
    CFrameScaler m_scaler;
};
