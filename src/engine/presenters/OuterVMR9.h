#pragma once

#include "platform/base/Com.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/stock/video/MixerBitmap.h"
#include "platform/stock/video/MixerControl.h"

#include <memory>

class CVideoRenderer;

namespace DSObjects {

class CVMR9AllocatorPresenter;

/// What the renderer tells of the picture's shape and place, the rest being the presenter's business.
struct IBasicVideo2 : IBasicVideo {
    static constexpr IID kIid = "329BB360-F6EA-11D1-9038-00A0C9697298"_guid;

    virtual Result<QRect> GetSourcePosition() = 0;
    virtual Result<QRect> GetDestinationPosition() = 0;
};

/// A decoder that announces itself to the renderer.
struct IVMRffdshow9 : virtual IUnknown {
    static constexpr IID kIid = "A273C7F6-25D4-46B0-B2C8-4F7FADC44E37"_guid;

    virtual HRESULT support_ffdshow() = 0;
};

class CDX9AllocatorPresenter;

/// Hands the presenter a copy of the display's bitmap, which its next paint blends over every frame; without the
/// disable flag a bitmap must be given.
HRESULT SetPresenterMixerBitmap(CDX9AllocatorPresenter& presenter, const VMR9AlphaBitmap& bitmap);

/// The limits of the presenter's picture property `property` (one of the ProcAmp flags); false for another value.
bool ProcAmpControlRange(uint32_t property, VMR9ProcAmpControlRange& range);

/// The renderer that a graph gets for the VMR-9 presenter: the stock renderer, aggregated, with the sizes taken from
/// the presenter.
class COuterVMR9 final : public CUnknown,
                         public IBasicVideo2,
                         public IVMRffdshow9,
                         public IVMRMixerBitmap9,
                         public IVMRMixerControl9 {
public:
    /// Without the mixer there are no colour controls: the picture goes through as the decoder gave it.
    COuterVMR9(CVMR9AllocatorPresenter& presenter, bool mixerMode);
    ~COuterVMR9() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// The native size with the width of the aspect ratio; the native size while no ratio is known.
    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    /// The frame's copy of the picture on show, from the presenter's video surface.
    Result<Bytes> GetCurrentImage() override;
    Result<QRect> GetSourcePosition() override;
    Result<QRect> GetDestinationPosition() override;
    HRESULT support_ffdshow() override;
    /// The presenter keeps a copy of the bitmap's pixels, blended over every frame from its next paint.
    HRESULT SetAlphaBitmap(const VMR9AlphaBitmap& bitmap) override;
    /// The presenter applies the colour controls itself, in its last pass.
    HRESULT SetProcAmpControl(uint32_t stream, const VMR9ProcAmpControl& control) override;
    HRESULT GetProcAmpControlRange(uint32_t stream, VMR9ProcAmpControlRange& range) override;

    CVideoRenderer& Inner() { return *m_inner; }

private:
    /// The presenter holds the renderer through the graph; the renderer holds the presenter as its allocator.
    ComPtr<CVMR9AllocatorPresenter> m_presenter;
    std::unique_ptr<CVideoRenderer> m_inner;
    bool m_mixerMode;
};

} // namespace DSObjects
