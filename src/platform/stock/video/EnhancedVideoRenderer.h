#pragma once

#include "platform/base/Guarded.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/MediaFoundation.h"

/// The enhanced renderer: it hands its pictures to a presenter through its mixer, gives the presenter the graph's
/// clock, and tells it of streaming by messages and clock changes. The presenter schedules and draws the pictures;
/// the renderer only waits while the mixer still holds one.
///
/// Without a presenter it takes no connection. Lock order: the base's, then the mixer's mutex.
class CEnhancedVideoRenderer final : public CBaseVideoRenderer,
                                     public IBasicVideo,
                                     public IMFGetService,
                                     public IMFVideoRenderer,
                                     public IMFTopologyServiceLookup,
                                     public IMFTransform,
                                     public IMFClock,
                                     public IMediaEventSink {
public:
    explicit CEnhancedVideoRenderer(const CLSID& clsid, IUnknown* outer = nullptr);
    ~CEnhancedVideoRenderer() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    HRESULT Step(int frames) override;
    void CancelStep() override;

    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    /// The renderer keeps no picture: the presenter answers this.
    Result<Bytes> GetCurrentImage() override { return Failure{E_NOTIMPL}; }

    void* GetService(const GUID& service, const IID& iid) override;
    /// Only the renderer's own mixer is taken; the presenter is told its services at once.
    HRESULT InitializeRenderer(IMFTransform* mixer, IMFVideoPresenter* presenter) override;
    void* LookupService(const GUID& service, const IID& iid) override;

    Result<MFVideoType> GetOutputAvailableType(uint32_t stream, uint32_t index) override;
    HRESULT SetOutputType(uint32_t stream, const MFVideoType& type, bool testOnly) override;
    HRESULT ProcessOutput(uint32_t flags, IMFSample& sample) override;

    std::optional<REFERENCE_TIME> GetCorrelatedTime() override { return StreamTime(); }

    /// The presenter's events: EC_COMPLETE ends the stream, the others go to the graph.
    void Notify(GraphEvent event) override;

private:
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    void BreakConnect() override;
    AllocatorProperties GetAllocatorRequirements() override { return {.bufferCount = 3}; }
    HRESULT DoRenderSample(IMediaSample&) override { return S_OK; }
    HRESULT Receive(IMediaSample& sample) override;
    void OnEndOfStream() override;
    void OnInterrupt() override;
    void OnReset() override;

    void Message(MFVP_MESSAGE_TYPE message, uintptr_t param = 0);
    void ReleasePresenter();

    Guarded<ComPtr<IMFVideoPresenter>> m_presenter;
    Guarded<std::optional<ffmpeg::PictureFormat>> m_format;
    std::atomic<bool> m_outputTypeSet = false;

    std::mutex m_mixerMutex; ///< Guards the picture that waits in the mixer.
    std::condition_variable m_mixerChanged;
    VideoFrame m_pending;
};
