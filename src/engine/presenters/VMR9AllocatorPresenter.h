#pragma once

#include "engine/presenters/DX9AllocatorPresenter.h"
#include "engine/presenters/RendererPinHooks.h"
#include "platform/stock/video/VideoInterfaces.h"

namespace DSObjects {

/// The windowless control that the renderless renderer's presenter answers.
struct IVMRWindowlessControl9 : virtual IUnknown {
    static constexpr IID kIid = "8F537D09-F85E-4414-B23B-502E54C79927"_guid;

    /// The native size and the aspect ratio.
    virtual HRESULT GetNativeVideoSize(QSize* size, QSize* aspect) = 0;
    virtual HRESULT GetVideoPosition(QRect* source, QRect* destination) = 0;
};

/// Takes the pictures of the stock renderer in renderless mode into video surfaces on the render device, and paints
/// each with subtitles.
class CVMR9AllocatorPresenter final : public CDX9AllocatorPresenter,
                                      public IVMRSurfaceAllocator9,
                                      public IVMRWindowlessControl9 {
public:
    /// The identifier that the presenter gives the renderer.
    static constexpr uintptr_t kUserId = 0x4D4452;
    /// The frame duration of a stream that states none, in 100 ns.
    static constexpr REFERENCE_TIME kDefaultFrameDuration = 417166;

    CVMR9AllocatorPresenter(QWidget* window, HRESULT& result);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<ComPtr<IUnknown>> CreateRenderer() override;
    void SetTime(REFERENCE_TIME time) override;

    HRESULT InitializeDevice(uintptr_t id, const ffmpeg::PictureFormat& format) override;
    HRESULT TerminateDevice(uintptr_t id) override;
    HRESULT PresentImage(uintptr_t id, const VideoFrame& frame) override;

    HRESULT GetNativeVideoSize(QSize* size, QSize* aspect) override;
    HRESULT GetVideoPosition(QRect* source, QRect* destination) override;

    /// While Ctrl is held, the planar 4:2:0 pictures are turned away, so that the renderer takes another format.
    /// The probe says whether it is held, for every presenter; null gives the question back to the keyboard.
    static void SetControlKeyProbe(std::function<bool()> probe);

private:
    HRESULT CreateRenderDevice() override;
    void ReleaseVideoSurfaces() override;

    void FollowTime(const VideoFrame& frame);
    void FollowShape(const ffmpeg::PictureFormat& format);

    /// The renderer's notify sink; it holds the presenter, so it is kept by the renderer's id only.
    std::atomic<bool> m_advised = false;
    /// While set, the subtitles follow the times that the renderer's pin sees, not someone's SetTime.
    std::atomic<bool> m_internalTimer = false;
    std::shared_ptr<RendererPinObserver> m_pinObserver;
    QSize m_shownAspect;
};

} // namespace DSObjects
