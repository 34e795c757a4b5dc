#pragma once

#include "engine/presenters/DX9AllocatorPresenter.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/MediaFoundation.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace DSObjects {

class RendererPinObserver;

inline constexpr CLSID CLSID_EVRAllocatorPresenter = "7612B889-E070-4BCC-B808-91CB794174AB"_guid;

/// The frame counts that a renderer reports.
struct IQualProp : virtual IUnknown {
    static constexpr IID kIid = "1BD0ECB0-F8E2-11CE-AAC6-0020AF0B99A3"_guid;

    virtual int FramesDroppedInRenderer() = 0;
    virtual int FramesDrawn() = 0;
    /// Frames a second × 100.
    virtual int AvgFrameRate() = 0;
    /// Milliseconds.
    virtual int Jitter() = 0;
    virtual int AvgSyncOffset() = 0;
    virtual int DevSyncOffset() = 0;
};

struct IMFRateSupport : virtual IUnknown {
    static constexpr IID kIid = "0A9CCDBC-D797-4563-9667-94EC5D79292D"_guid;

    virtual float GetSlowestRate(bool reverse, bool thin) = 0;
    virtual Result<float> GetFastestRate(bool reverse, bool thin) = 0;
    /// S_OK with `nearest` = `rate`, or MF_E_UNSUPPORTED_RATE with the fastest rate of that sign.
    virtual HRESULT IsRateSupported(bool thin, float rate, float* nearest) = 0;
};

/// The presenter of the enhanced renderer. The renderer's mixer writes each picture into one of its samples, each a
/// video surface; its render thread shows them against the renderer's clock with subtitles and the OSD.
///
/// Lock order: the allocator lock, then the state mutex. Nothing outside is called under the state mutex.
class CEVRAllocatorPresenter final : public CDX9AllocatorPresenter,
                                     public IMFGetService,
                                     public IMFTopologyServiceLookupClient,
                                     public IMFVideoPresenter,
                                     public IMFRateSupport,
                                     public IQualProp {
public:
    /// The render thread's states.
    enum class RenderState { Started, Stopped, Paused, Shutdown };
    /// The presenter itself, for its owner.
    static constexpr IID kIid = "5E9F1C3A-7B42-4D8E-A6C1-2F0B9D4E8A17"_guid;

    CEVRAllocatorPresenter(QWidget* window, HRESULT& result);
    ~CEVRAllocatorPresenter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    Result<ComPtr<IUnknown>> CreateRenderer() override;

    void* GetService(const GUID& service, const IID& iid) override;
    HRESULT InitServicePointers(IMFTopologyServiceLookup& lookup) override;
    HRESULT ReleaseServicePointers() override;

    HRESULT OnClockStart(REFERENCE_TIME systemTime, REFERENCE_TIME startOffset) override;
    HRESULT OnClockStop(REFERENCE_TIME systemTime) override;
    HRESULT OnClockPause(REFERENCE_TIME systemTime) override;
    HRESULT OnClockRestart(REFERENCE_TIME systemTime) override;
    HRESULT OnClockSetRate(REFERENCE_TIME, float) override { return E_NOTIMPL; }
    HRESULT ProcessMessage(MFVP_MESSAGE_TYPE message, uintptr_t param) override;
    Result<MFVideoType> GetCurrentMediaType() override;

    float GetSlowestRate(bool, bool) override { return 0; }
    Result<float> GetFastestRate(bool reverse, bool thin) override;
    HRESULT IsRateSupported(bool thin, float rate, float* nearest) override;

    int FramesDroppedInRenderer() override { return m_framesDropped; }
    int FramesDrawn() override { return m_framesDrawn; }
    int AvgFrameRate() override;
    int Jitter() override { return 0; }
    int AvgSyncOffset() override { return 0; }
    int DevSyncOffset() override { return 0; }

    /// The native size and the picture's shape, as the windowless controls give them.
    void GetNativeVideoSize(QSize* size, QSize* aspect);
    int SampleCount() const { return m_surfaceCount; }
    RenderState State() const { return m_renderState; }
    /// The time of the picture shown last, as the subtitles have it.
    REFERENCE_TIME PresentedTime() const { return m_presentedTime; }

    /// The mixer writes into a sample's surface through this. Under the allocator lock.
    HRESULT WriteSurface(uint32_t index, const VideoFrame& frame);

private:
    class Sample;

    void OnDeviceRecreated() override;

    HRESULT RenegotiateMediaType();
    HRESULT UseMediaType(const MFVideoType& type);
    HRESULT TakeFramesFromMixer();
    /// A free sample that the mixer may write into, or none. Under the state mutex.
    ComPtr<Sample> TakeFreeSample();
    void StartWorker();
    void StopWorker();
    void RenderThread();
    /// Shows the first scheduled sample and arms the next; false when there was none.
    bool PresentNext();
    void ScheduleNext(REFERENCE_TIME sampleTime);
    void FlushScheduled();
    /// Ends the stream once nothing is left to show. Under the state mutex.
    void CompleteIfDrained(std::unique_lock<std::mutex>& lock);
    float MaxRate(bool thin);
    void Notify(GraphEventCode code, int64_t param1 = 0);

    // The renderer's services, borrowed: the renderer takes them back through `ReleaseServicePointers` before it goes.
    IMFTransform* m_mixer = nullptr;
    IMediaEventSink* m_eventSink = nullptr;
    IMFClock* m_presentationClock = nullptr;
    std::shared_ptr<RendererPinObserver> m_pinObserver;

    /// One caller at a time takes the mixer's pictures, so that they are scheduled in their order. Taken before the
    /// allocator lock and the state mutex.
    std::mutex m_mixerOutputMutex;
    std::mutex m_stateMutex; ///< Guards the members down to the thread.
    std::condition_variable m_stateChanged;
    std::optional<MFVideoType> m_mediaType;
    std::atomic<RenderState> m_renderState = RenderState::Shutdown;
    bool m_quit = false;
    bool m_flush = false;
    bool m_present = false;
    /// Counts the cancelled steps: a present that a step asked for is withdrawn with it.
    uint64_t m_stepCancels = 0;
    std::optional<std::chrono::steady_clock::time_point> m_frameTimer;
    std::deque<ComPtr<Sample>> m_freeSamples;
    std::deque<ComPtr<Sample>> m_scheduledSamples;
    bool m_presenting = false;
    /// The sample whose picture the pane shows, and draws again at each repaint.
    std::optional<uint32_t> m_shownSample;
    /// The render thread waits for a picture to show.
    bool m_awaitingPicture = false;
    bool m_mixerOutputPending = false;
    bool m_endOfStream = false;
    int m_stepCount = 0;
    std::thread m_renderThread;

    std::atomic<int> m_framesDropped = 0;
    std::atomic<int> m_framesDrawn = 0;
    std::atomic<REFERENCE_TIME> m_presentedTime = 0;
};

/// E_FAIL for any class id but the EVR presenter's.
Result<ComPtr<ISubPicAllocatorPresenter>> CreateEVRAllocatorPresenter(const CLSID& clsid, QWidget* window);

} // namespace DSObjects
