#pragma once

#include "content/PipConfigs.h"
#include "filters/product/pip/CodeBook.h"
#include "platform/graph/TransformFilter.h"

#include <QImage>

#include <atomic>

struct IPIPTransformFilter : virtual IUnknown {
    static constexpr IID kIid = "DE2B8766-B336-4942-8D78-58F3F8206297"_guid;

    virtual QSize GetOutputSize() const = 0;
    virtual HRESULT SetOutputSize(QSize size) = 0;
    /// Keeps the record and reads its settings while it runs.
    virtual HRESULT SetSourceParam(SourceRecord record) = 0;
    /// A null path keeps the stored one; either way the next frame loads the mask again.
    virtual HRESULT SetMaskFile(const QString* path) = 0;
    /// Starts learning the empty scene again from the next frame.
    virtual HRESULT ResetBackground() = 0;
};

/// Turns a 32-bit picture into one with alpha: from a shape mask, or, while background removal is on, from a model of
/// the empty scene learnt over the first second. The output has the input's size.
class CPIPTransformFilter final : public CTransformFilter, public IPIPTransformFilter {
public:
    static constexpr CLSID kClsid = "75478C32-3EED-41DF-9627-FE964641028A"_guid;
    static constexpr char kName[] = "PIPTransformFilter Filter";

    /// `removal` is the switch of background removal: 0 off, 4 to 1 counting down, -1 on. The model learns for
    /// trunc(`learningRate`) frames.
    CPIPTransformFilter(const std::atomic<int>& removal, float learningRate);
    ~CPIPTransformFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    QSize GetOutputSize() const override;
    HRESULT SetOutputSize(QSize size) override;
    HRESULT SetSourceParam(SourceRecord record) override;
    HRESULT SetMaskFile(const QString* path) override;
    HRESULT ResetBackground() override;

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

    bool UsesDoubledPositions();
    PipSettings* Settings() const;
    /// Forgets the images of another size.
    void FollowSize(QSize size);
    void LoadMask();
    void RemoveBackground(ByteSpan frame);
    /// One model's share of a frame: learning, clearing and the difference, by the frame count.
    void RunModel(CodeBookModel& model, const cv::Mat& picture, int threshold, cv::Mat& mask);
    void WriteAlpha(MutableByteSpan output, int outputPitch, bool topDown);

    const std::atomic<int>& m_removal;
    const int m_learningFrames;

    /// Guards everything below, which streaming and the panel share.
    mutable CCritSec m_lock;
    QSize m_outputSize;
    SourceRecord m_record;
    QSize m_size;
    QImage m_mask;
    bool m_maskLoaded = false;

    bool m_haveModels = false;
    int64_t m_frames = 0;
    CodeBookModel m_colourModel;
    CodeBookModel m_edgeModel;
    cv::Mat m_frame;
    cv::Mat m_yCrCb;
    cv::Mat m_colourMask;
    cv::Mat m_edgeMask;
    cv::Mat m_smoothed;
    cv::Mat m_planes[3];
    cv::Mat m_laplacian;
};
