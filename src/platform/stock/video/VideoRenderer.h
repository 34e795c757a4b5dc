/*
 * Joins the streaming side of a renderer, which the base class drives through the private
 * overrides, to the controls of a window and a presenter. Window calls go straight to the window
 * member, while the format, presenter and latest frame sit in guarded members that both sides use.
 * The mode and the presenter are to be set before connecting.
 */
#pragma once

#include "platform/base/Guarded.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/stock/video/MixerBitmap.h"
#include "platform/stock/video/VideoInterfaces.h"
#include "platform/stock/video/VideoWindow.h"

/// Shows pictures in a window, or in renderless mode hands them to a presenter. Either way it only passes on a
/// reference to the sample: a picture that nobody draws costs nothing.
class CVideoRenderer final : public CBaseVideoRenderer,
                             public IBasicVideo,
                             public IVideoWindow,
                             public IVMRFilterConfig9,
                             public IVMRSurfaceAllocatorNotify9,
                             public IVMRMixerBitmap9 {
public:
    explicit CVideoRenderer(const CLSID& clsid, IUnknown* outer = nullptr) : CBaseVideoRenderer(clsid, outer) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    Result<Bytes> GetCurrentImage() override;

    // Comes before the three calls below, which do nothing while there is no owner. A new owner
    // gets a new widget that fills it and is shown, so an earlier position or visibility has to be
    // set again.
    void SetOwner(QWidget* owner) override { m_window.SetOwner(owner); }
    void SetVisible(bool visible) override { m_window.SetVisible(visible); }
    void SetWindowPosition(const QRect& place) override { m_window.SetWindowPosition(place); }
    void SetDestinationPosition(const QRect& place) override { m_window.SetDestinationPosition(place); }
    REFERENCE_TIME GetShowingDelay() const override { return m_window.ShowingDelay(); }
    REFERENCE_TIME GetShowingDelayBound() const override { return m_window.ShowingDelayBound(); }
    // Holds for one picture: the next one shown uses up the time.
    void ShowNextPictureAt(REFERENCE_TIME seenAt) override { m_window.ShowNextAt(seenAt); }

    /// In windowed mode: the window blends it over what it shows.
    HRESULT SetAlphaBitmap(const VMR9AlphaBitmap& bitmap) override;

    HRESULT SetRenderingMode(VMR9Mode mode) override;
    VMR9Mode GetRenderingMode() const override { return m_mode; }
    void AdviseSurfaceAllocator(uintptr_t id, IVMRSurfaceAllocator9* allocator) override;

private:
    // Kept as one value, so that a call cannot pair one presenter's id with another's object.
    struct Presenter {
        uintptr_t id = 0;
        ComPtr<IVMRSurfaceAllocator9> object;
    };

    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    void BreakConnect() override;
    AllocatorProperties GetAllocatorRequirements() override;
    HRESULT DoRenderSample(IMediaSample& sample) override;
    REFERENCE_TIME RenderAhead() override;

    Result<QSize> Measure(QSize ffmpeg::PictureFormat::*measure) const;

    // Atomic because it is read without the state lock that SetRenderingMode holds.
    std::atomic<VMR9Mode> m_mode = VMR9Mode::Windowed;
    Guarded<Presenter> m_presenter;
    Guarded<std::optional<ffmpeg::PictureFormat>> m_format;
    // Holds on to its sample until the next picture or BreakConnect replaces it.
    Guarded<VideoFrame> m_latest;
    VideoWindow m_window;
};
