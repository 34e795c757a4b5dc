#pragma once

// The older presenter family: a back buffer of the screen's size on the render device, the frame blitted or, as a
// texture, drawn on a quad, and subtitles over it. No shaders, resizer choice, statistics or OSD.

#include "engine/presenters/PresentedFrames.h"
#include "engine/presenters/PresenterWindow.h"
#include "engine/presenters/VMR9AllocatorPresenter.h"
#include "platform/gfx/Device.h"
#include "subtitles/subpic/SubPicAllocatorPresenter.h"

class CVideoRenderer;

namespace DSObjects {

class RendererPinObserver;

inline constexpr CLSID CLSID_VMR7AllocatorPresenter = "495CF191-810D-44C7-92C5-E7D46AE00F44"_guid;
inline constexpr CLSID CLSID_RM7AllocatorPresenter = "97B3462E-1752-4DFB-A038-271060BC7A94"_guid;
inline constexpr CLSID CLSID_QT7AllocatorPresenter = "36CC5A71-441C-462A-9D10-48A19485938D"_guid;

class CDX7AllocatorPresenter : public ISubPicAllocatorPresenterImpl, public IPresentedFrameTap {
public:
    /// `window` is the pane that shows the pictures; the result carries the first failure.
    CDX7AllocatorPresenter(QWidget* window, HRESULT& result);
    ~CDX7AllocatorPresenter() override;

    Result<ComPtr<IUnknown>> CreateRenderer() override { return Failure{E_NOTIMPL}; }
    bool Paint(bool all) override;
    /// A bitmap header and the video surface's pixels, rows bottom-up; E_FAIL without a surface.
    Result<std::vector<uint8_t>> GetDIB() override;
    void* NonDelegatingQueryInterface(const IID& iid) override;
    void SetFrameTap(ComPtr<IVMRSurfaceAllocator9> sink, uintptr_t id) override { m_frameTap.Set(std::move(sink), id); }

    /// The last picture presented into the pane, as it shows there.
    QImage Presented() const { return m_window.Presented(); }

protected:
    /// Where each shown picture goes besides the pane.
    PresentedFrameTap m_frameTap;

    virtual HRESULT CreateRenderDevice();
    virtual HRESULT AllocateVideoSurfaces();
    virtual void ReleaseVideoSurfaces();

    /// Draws a frame into the video surface, converting it to 32-bit RGB. Under the allocator lock.
    HRESULT LoadFrame(const gfx::Pixels& pixels);
    bool HasVideoSurface() const { return m_videoSurface != nullptr; }

private:
    HRESULT DrawFrame(gfx::Context& context, bool all, const QRect& window, const QRect& video, QImage& presented);

    PresenterWindow m_window;
    std::unique_ptr<gfx::Device> m_device;
    QSize m_screenSize;
    // Under the allocator lock; they live on the device's thread.
    std::unique_ptr<gfx::Texture> m_backBuffer;
    std::unique_ptr<gfx::Texture> m_upload;
    std::unique_ptr<gfx::Texture> m_videoSurface;
    /// Whether the video surface is also a texture, drawn on a quad, or a plain surface that is blitted.
    bool m_videoTexture = false;
};

/// Takes the pictures of the stock renderer in renderless mode, as the VMR-7 hands them over, and paints each.
class CVMR7AllocatorPresenter final : public CDX7AllocatorPresenter,
                                      public IVMRSurfaceAllocator9,
                                      public IVMRWindowlessControl9 {
public:
    static constexpr uintptr_t kUserId = 0x4D4452;

    CVMR7AllocatorPresenter(QWidget* window, HRESULT& result);

    void* NonDelegatingQueryInterface(const IID& iid) override;
    Result<ComPtr<IUnknown>> CreateRenderer() override;
    void SetTime(REFERENCE_TIME time) override;

    HRESULT InitializeDevice(uintptr_t id, const ffmpeg::PictureFormat& format) override;
    HRESULT TerminateDevice(uintptr_t id) override;
    HRESULT PresentImage(uintptr_t id, const VideoFrame& frame) override;

    /// The width corrected by the aspect ratio; the native size before any picture shape is known.
    HRESULT GetNativeVideoSize(QSize* size, QSize* aspect) override;
    HRESULT GetVideoPosition(QRect* source, QRect* destination) override;

private:
    std::atomic<bool> m_advised = false;
    std::atomic<bool> m_internalTimer = false;
    std::shared_ptr<RendererPinObserver> m_pinObserver;
};

/// E_FAIL for a class id it does not make (the RealMedia and QuickTime engines have no presenter here), and the
/// constructor's failure for one that could not be made.
Result<ComPtr<ISubPicAllocatorPresenter>> CreateD3D7AllocatorPresenter(const CLSID& clsid, QWidget* window);

} // namespace DSObjects
